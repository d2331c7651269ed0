// A rule as the window's More... dialog makes it: the dates its preview
// shows, and the rule read back from the series it is saved as.

#include "calendar/rule_dates.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <string>
#include <vector>

#include "calendar/ical_day.h"
#include "calendar/repeat_sidecar.h"
#include "events/repeat_rule.h"

namespace brimday {
namespace {

std::string Dates(const std::vector<DateValue>& dates) {
  std::string text;
  for (DateValue date : dates) text += (text.empty() ? "" : " ") + WriteIsoDate(date);
  return text;
}

TEST(NextRuleDates, GivesTheDaysTheRuleFallsOnFromStart) {
  static const struct {
    const char* rrule;
    std::vector<DateValue> exdates;
    DateValue start;
    int n;
    const char* dates;
  } cases[] = {
      {"FREQ=WEEKLY;INTERVAL=2", {}, EncodeDate(2027, 1, 8), 3, "2027-01-08 2027-01-22 2027-02-05"},
      // A start that is no occurrence of its own rule is not shown.
      {"FREQ=MONTHLY;BYDAY=-1FR",
       {},
       EncodeDate(2027, 1, 8),
       3,
       "2027-01-29 2027-02-26 2027-03-26"},
      {"FREQ=MONTHLY;BYMONTHDAY=31",
       {},
       EncodeDate(2027, 1, 31),
       3,
       "2027-01-31 2027-03-31 2027-05-31"},
      {"FREQ=YEARLY", {}, EncodeDate(2028, 2, 29), 2, "2028-02-29 2032-02-29"},
      {"FREQ=DAILY;COUNT=2", {}, EncodeDate(2027, 1, 8), 3, "2027-01-08 2027-01-09"},
      {"FREQ=WEEKLY;UNTIL=20270115",
       {},
       EncodeDate(2027, 1, 1),
       5,
       "2027-01-01 2027-01-08 2027-01-15"},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
       {EncodeDate(2027, 1, 11)},
       EncodeDate(2027, 1, 8),
       3,
       "2027-01-08 2027-01-12 2027-01-13"},
      {"FREQ=WEEKLY", {}, EncodeDate(2027, 1, 8), 0, ""},
      // A COUNT counts from the first day the rule falls on, where the add
      // moves the series' start: not from a start it does not fall on.
      {"FREQ=MONTHLY;BYDAY=-1FR;COUNT=3",
       {},
       EncodeDate(2027, 1, 8),
       5,
       "2027-01-29 2027-02-26 2027-03-26"},
      {"FREQ=WEEKLY;BYDAY=FR;COUNT=2", {}, EncodeDate(2027, 1, 6), 5, "2027-01-08 2027-01-15"},
      {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=2",
       {},
       EncodeDate(2027, 2, 1),
       5,
       "2027-03-31 2027-05-31"},
  };
  for (const auto& c : cases) {
    RepeatRule rule = ReadRrule(c.rrule);
    rule.exdates = c.exdates;
    EXPECT_EQ(c.dates, Dates(NextRuleDates(rule, c.start, c.n))) << c.rrule;
  }
}

TEST(RuleOfSeries, ReadsBackTheRuleItWasMadeOf) {
  static const char* const rules[] = {"FREQ=WEEKLY;INTERVAL=2;COUNT=10",
                                      "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20270630",
                                      "FREQ=WEEKLY;BYDAY=MO,TH", "FREQ=YEARLY;INTERVAL=3"};
  for (const char* text : rules) {
    RepeatRule rule = ReadRrule(text);
    rule.exdates = {EncodeDate(2027, 4, 2)};
    RuleSeries series;
    series.master = RuleVevent(rule, EncodeDate(2027, 1, 8));
    EXPECT_EQ(std::optional<RepeatRule>(rule), RuleOfSeries(series)) << text;
    EXPECT_EQ(std::optional<DateValue>(EncodeDate(2027, 1, 8)), SeriesStart(series)) << text;
  }
}

TEST(RuleOfSeries, NoneForARuleNoRepeatRuleSays) {
  RuleSeries series;
  series.master = RuleVevent(ReadRrule("FREQ=WEEKLY"), EncodeDate(2027, 1, 8));
  icalcomponent* master = series.master.get();
  icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
  icalcomponent_remove_property(master, rrule);
  icalproperty_free(rrule);
  EXPECT_EQ(std::nullopt, RuleOfSeries(series));  // no rule at all
  icalcomponent_add_property(master,
                             icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=HOURLY")));
  EXPECT_EQ(std::nullopt, RuleOfSeries(series));
  icalcomponent_add_property(master,
                             icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=DAILY")));
  EXPECT_EQ(std::nullopt, RuleOfSeries(series));  // two rules
}

// A rule that dropped them would offer, and on saving write, a series that
// falls on other days than it does.
TEST(RuleOfSeries, NoneForASeriesWithExtraOrOverriddenDays) {
  RuleSeries extra;
  extra.master = RuleVevent(ReadRrule("FREQ=WEEKLY"), EncodeDate(2027, 1, 8));
  icaldatetimeperiodtype rdate{};
  rdate.time = IcalDay(EncodeDate(2027, 1, 10));
  rdate.period = icalperiodtype_null_period();
  icalcomponent_add_property(extra.master.get(), icalproperty_new_rdate(rdate));
  EXPECT_EQ(std::nullopt, RuleOfSeries(extra));

  RuleSeries overridden;
  overridden.master = RuleVevent(ReadRrule("FREQ=WEEKLY"), EncodeDate(2027, 1, 8));
  IcalComponentPtr moved(icalcomponent_new_vevent());
  icalcomponent_set_recurrenceid(moved.get(), IcalDay(EncodeDate(2027, 1, 15)));
  icalcomponent_set_dtstart(moved.get(), IcalDay(EncodeDate(2027, 1, 16)));
  overridden.overrides.push_back(std::move(moved));
  EXPECT_EQ(std::nullopt, RuleOfSeries(overridden));
}

// icaltime_null_date()'s time of day is -1, which libical's iterator takes
// for a time before the start.
TEST(IcalDay, IsAWholeDayAtNoTimeThatLibicalSteps) {
  const icaltimetype day = IcalDay(EncodeDate(2028, 2, 28));
  EXPECT_EQ(1, day.is_date);
  EXPECT_EQ(2028, day.year);
  EXPECT_EQ(2, day.month);
  EXPECT_EQ(28, day.day);
  EXPECT_EQ(0, day.hour);
  EXPECT_EQ(0, day.minute);
  EXPECT_EQ(0, day.second);
  const icalrecurrencetype rule = icalrecurrencetype_from_string("FREQ=DAILY;COUNT=3");
  icalrecur_iterator* it = icalrecur_iterator_new(rule, day);
  ASSERT_NE(nullptr, it);
  std::vector<std::string> days;
  for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
       t = icalrecur_iterator_next(it)) {
    days.push_back(icaltime_as_ical_string(t));
  }
  icalrecur_iterator_free(it);
  EXPECT_EQ((std::vector<std::string>{"20280228", "20280229", "20280301"}), days);
}

}  // namespace
}  // namespace brimday
