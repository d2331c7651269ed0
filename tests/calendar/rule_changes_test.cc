// Rule-events added, changed and removed with their records, on a real
// event file and sidecar in a temporary folder: what each change leaves in
// both files, a rule a record can say kept a plain record, and a change
// ended before its sidecar write repaired by the step.

#include "calendar/rule_changes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_step.h"
#include "eventfile/error.h"
#include "events/event_index.h"
#include "tests/calendar/calendar_test_util.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

DateValue Day(const char* iso) { return *ReadIsoDate(iso); }

RepeatRule Every(RepeatFrequency frequency, int interval) {
  RepeatRule rule;
  rule.frequency = frequency;
  rule.interval = interval;
  return rule;
}

// The last Friday of each month.
RepeatRule LastFriday() {
  RepeatRule rule = Every(RepeatFrequency::kMonthly, 1);
  rule.weekdays = {{-1, 5}};
  return rule;
}

class RuleChangesTest : public ::testing::Test {
 protected:
  // "18/01/2027 3 once Bins" for each record, joined by "|".
  std::string Records() const { return test::RecordsOf(path_); }
  // "08/01/2027 RRULE 22/01/2027 Bins" for each series: its start, its
  // rule, its record's date and message; "no sidecar" without one.
  std::string Series() const {
    struct stat st;
    if (::stat(sidecar_.c_str(), &st) != 0) return "no sidecar";
    std::string out;
    for (const RuleSeries& s : ReadSidecar(sidecar_)) {
      if (!out.empty()) out += "|";
      const icaltimetype start = icalcomponent_get_dtstart(s.master.get());
      icalproperty* rrule = icalcomponent_get_first_property(s.master.get(), ICAL_RRULE_PROPERTY);
      out += WriteDate(EncodeDate(start.year, start.month, start.day), DateSettings()) + " " +
             (rrule ? icalproperty_get_value_as_string(rrule) : "-") + " " +
             WriteDate(s.record.due_date, DateSettings()) + " " + s.record.message;
    }
    return out;
  }
  RuleChangeResult Add(const char* date, std::optional<RepeatRule> rule, const char* message,
                       int warn = 0) {
    RuleEventFields fields;
    fields.date = Day(date);
    fields.warn_days = warn;
    fields.message = message;
    fields.rule = std::move(rule);
    return AddRuleEvent(path_, fields, DateSettings(), today_, {});
  }

  test::TempDir dir_;
  std::string path_ = dir_.File("Events.Dat");
  std::string sidecar_ = path_ + ".ics";
  DateValue today_ = Day("2027-01-05");
};

TEST_F(RuleChangesTest, AddStartsOnTheRulesFirstDayAndRecordsTheNextFromToday) {
  static const struct {
    const char* date;
    RepeatRule rule;
    const char* first;
    const char* due;
    const char* rrule;
  } cases[] = {
      // Friday 8 January: every other Friday from it.
      {"2027-01-08", Every(RepeatFrequency::kWeekly, 2), "08/01/2027", "08/01/2027",
       "FREQ=WEEKLY;INTERVAL=2"},
      // Wednesday 6 January: the first last Friday on or after it is the 29th.
      {"2027-01-06", LastFriday(), "29/01/2027", "29/01/2027", "FREQ=MONTHLY;BYDAY=-1FR"},
      // Begun in the past: the record is the next day from today on.
      {"2026-12-01", Every(RepeatFrequency::kDaily, 3), "01/12/2026", "06/01/2027",
       "FREQ=DAILY;INTERVAL=3"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    path_ = dir.File("Events.Dat");
    sidecar_ = path_ + ".ics";
    const RuleChangeResult r = Add(c.date, c.rule, "Bins");
    EXPECT_TRUE(r.series) << c.rrule;
    EXPECT_EQ(c.first, WriteDate(r.first, DateSettings())) << c.rrule;
    EXPECT_EQ(std::string(c.due) + " 0 once Bins", Records()) << c.rrule;
    EXPECT_EQ(std::string(c.first) + " " + c.rrule + " " + c.due + " Bins", Series()) << c.rrule;
  }
}

TEST_F(RuleChangesTest, ARuleARecordCanSayStaysAPlainRecordWithNoSidecar) {
  const RuleChangeResult r = Add("2027-01-08", Every(RepeatFrequency::kWeekly, 1), "Bins");
  EXPECT_FALSE(r.series);
  EXPECT_EQ(EventKind::kWeekly, r.kind);
  EXPECT_EQ("08/01/2027 0 weekly Bins", Records());
  EXPECT_EQ("no sidecar", Series());
}

TEST_F(RuleChangesTest, RefusesARuleWithNoDayLeftAndWritesNothing) {
  RepeatRule ended = Every(RepeatFrequency::kWeekly, 2);
  ended.until = Day("2027-01-01");
  try {
    Add("2026-12-01", ended, "Bins");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind());
    EXPECT_STREQ("the repeat falls on no day on or after 05/01/2027", e.what());
  }
  struct stat st;
  EXPECT_NE(0, ::stat(path_.c_str(), &st)) << "no empty event file left";
  EXPECT_EQ("no sidecar", Series());
}

TEST_F(RuleChangesTest, EditChangesTheSeriesAndItsRecordTogether) {
  Add("2027-01-01", std::nullopt, "Dentist");
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), "Bins", 1);
  RuleEventChange change;
  change.message = "Green bin";
  change.set_repeat = true;
  change.rule = Every(RepeatFrequency::kWeekly, 3);
  const RuleChangeResult r = EditRuleEvent(path_, 2, change, DateSettings(), today_);
  EXPECT_EQ(2, r.number);
  EXPECT_EQ("01/01/2027 0 once Dentist|08/01/2027 1 once Green bin", Records());
  EXPECT_EQ("08/01/2027 FREQ=WEEKLY;INTERVAL=3 08/01/2027 Green bin", Series());

  const RuleEvent e = RuleEventAt(path_, 2, DateSettings(), today_);
  EXPECT_TRUE(e.series);
  ASSERT_TRUE(e.rule);
  EXPECT_EQ(3, e.rule->interval);
  EXPECT_EQ(Day("2027-01-08"), e.start);
}

// The acknowledged line goes with the record in the change's one save: as
// given, else kept where the date stays and cleared where it moves.
TEST_F(RuleChangesTest, TheAcknowledgedLineIsWrittenWithTheRecord) {
  const auto acknowledged = [this] {
    WorkingCopy copy;
    ReadEventFile(path_, copy);
    return ReadEvents(copy, DateSettings(), 2027).at(0).flags.acknowledged;
  };
  RuleEventFields fields;
  fields.date = Day("2027-01-08");
  fields.message = "Bins";
  fields.rule = Every(RepeatFrequency::kWeekly, 2);
  fields.acknowledged = true;
  AddRuleEvent(path_, fields, DateSettings(), today_, {});
  EXPECT_TRUE(acknowledged());

  RuleEventChange message;
  message.message = "Green bin";
  EditRuleEvent(path_, 1, message, DateSettings(), today_);
  EXPECT_TRUE(acknowledged()) << "the date stays";

  RuleEventChange moved;
  moved.date = Day("2027-01-09");
  EditRuleEvent(path_, 1, moved, DateSettings(), today_);
  EXPECT_FALSE(acknowledged()) << "the date moves";

  RuleEventChange acknowledge;
  acknowledge.acknowledged = true;
  EditRuleEvent(path_, 1, acknowledge, DateSettings(), today_);
  EXPECT_TRUE(acknowledged()) << "as given";
}

TEST_F(RuleChangesTest, EditMovesBetweenAPlainRecordAndASeries) {
  Add("2027-01-08", std::nullopt, "Bins");
  RuleEventChange to_series;
  to_series.set_repeat = true;
  to_series.rule = LastFriday();
  EditRuleEvent(path_, 1, to_series, DateSettings(), today_);
  EXPECT_EQ("29/01/2027 0 once Bins", Records());
  EXPECT_EQ("29/01/2027 FREQ=MONTHLY;BYDAY=-1FR 29/01/2027 Bins", Series());

  // Monthly from the 29th passes February over, as no record can: a series.
  RuleEventChange to_monthly;
  to_monthly.set_repeat = true;
  to_monthly.rule = Every(RepeatFrequency::kMonthly, 1);
  EXPECT_TRUE(EditRuleEvent(path_, 1, to_monthly, DateSettings(), today_).series);
  EXPECT_EQ("29/01/2027 FREQ=MONTHLY 29/01/2027 Bins", Series());

  RuleEventChange to_weekly;
  to_weekly.set_repeat = true;
  to_weekly.rule = Every(RepeatFrequency::kWeekly, 1);
  const RuleChangeResult r = EditRuleEvent(path_, 1, to_weekly, DateSettings(), today_);
  EXPECT_FALSE(r.series);
  EXPECT_EQ("29/01/2027 0 weekly Bins", Records());
  EXPECT_EQ("no sidecar", Series()) << "the last series gone, the sidecar goes";
}

TEST_F(RuleChangesTest, RemoveTakesTheSeriesWithItsRecord) {
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), "Bins");
  Add("2027-01-06", LastFriday(), "Rent");
  EXPECT_TRUE(RemoveRuleEvent(path_, 1, DateSettings(), today_));
  EXPECT_EQ("29/01/2027 0 once Rent", Records());
  EXPECT_EQ("29/01/2027 FREQ=MONTHLY;BYDAY=-1FR 29/01/2027 Rent", Series());
  try {
    RemoveRuleEvent(path_, 2, DateSettings(), today_);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(("there is no event 2; " + path_ + " holds 1 event").c_str(), e.what());
  }
}

TEST_F(RuleChangesTest, TwoSeriesOfEqualRecordsEachKeepTheirOwn) {
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), "Bins");
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 3), "Bins");
  EXPECT_TRUE(RemoveRuleEvent(path_, 2, DateSettings(), today_));
  EXPECT_EQ("08/01/2027 FREQ=WEEKLY;INTERVAL=2 08/01/2027 Bins", Series());
}

// list reads a sidecar as Brimday writes it by a lean pass of its own, and
// any other (escapes, quoted parameters) by the sidecar's reader: both give
// each series its start and its rule, folded lines and overrides included.
TEST_F(RuleChangesTest, EverySeriesIsListedWithItsRuleHoweverItsSidecarIsWritten) {
  const std::string long_message(90, 'x');  // folded at 75 octets
  static const char* const messages[] = {"Bins", "Bins, the green one; then \\ the blue"};
  for (const char* message : messages) {
    test::TempDir dir;
    path_ = dir.File("Events.Dat");
    sidecar_ = path_ + ".ics";
    Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), message);
    Add("2027-01-06", LastFriday(), long_message.c_str());
    Add("2027-01-07", std::nullopt, "Dentist");
    const std::vector<RuleEvent> events = RuleEventsOf(path_, DateSettings(), today_);
    ASSERT_EQ(2u, events.size()) << message;
    EXPECT_EQ(1, events[0].number) << message;
    EXPECT_EQ(message, events[0].record.message);
    EXPECT_EQ(Day("2027-01-08"), events[0].start) << message;
    ASSERT_TRUE(events[0].rule) << message;
    EXPECT_EQ(2, events[0].rule->interval) << message;
    EXPECT_EQ(2, events[1].number) << message;
    EXPECT_EQ(long_message, events[1].record.message) << message;
    ASSERT_TRUE(events[1].rule) << message;
    EXPECT_EQ(LastFriday(), *events[1].rule) << message;
    EXPECT_EQ(Day("2027-01-29"), events[1].start) << message;
  }
  // A moved day: the rule alone no longer says the series.
  path_ = dir_.File("Events.Dat");
  sidecar_ = path_ + ".ics";
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), "Bins");
  Add("2027-01-06", LastFriday(), "Rent");
  std::string text = test::ReadBytes(sidecar_);
  const size_t end = text.find("END:VCALENDAR");
  const std::string uid = RuleEventsOf(path_, DateSettings(), today_)[0].uid;
  text.insert(end, "BEGIN:VEVENT\r\nUID:" + uid +
                       "\r\nRECURRENCE-ID;VALUE=DATE:20270122\r\nDTSTART;VALUE=DATE:20270123\r\n"
                       "SUMMARY:x\r\nEND:VEVENT\r\n");
  test::WriteBytes(sidecar_, text);
  const std::vector<RuleEvent> events = RuleEventsOf(path_, DateSettings(), today_);
  ASSERT_EQ(2u, events.size());
  EXPECT_FALSE(events[0].rule);
  EXPECT_TRUE(events[1].rule);
}

// A change ended after the event file's write and before the sidecar's:
// the next step finds the record gone before its day and drops the series,
// so no series outlives its record and none is doubled.
TEST_F(RuleChangesTest, ARemovalEndedBeforeTheSidecarIsFinishedByTheStep) {
  Add("2027-01-08", Every(RepeatFrequency::kWeekly, 2), "Bins");
  RuleChangeOptions options;
  int writes = 0;
  options.before_write = [&writes] {
    if (++writes == 2) throw Error("ended here");
  };
  EXPECT_THROW(RemoveRuleEvent(path_, 1, DateSettings(), today_, options), Error);
  EXPECT_EQ("", Records());
  EXPECT_NE("no sidecar", Series());
  StepRuleEvents(path_, DateSettings(), today_);
  EXPECT_EQ("no sidecar", Series());
}

}  // namespace
}  // namespace brimday
