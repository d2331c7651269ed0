/*
 * Checks repeat rules as text, as fields and as plain event kinds. A rule text goes through
 * ReadRrule into a RepeatRule, and RruleText writes that back in one fixed form, so a single
 * string comparison covers reader and writer at once. Reread folds a refusal into the same string,
 * which lets accepted and refused texts be checked alike. Fields are also looked at directly,
 * because a mistake shared by reader and writer would cancel out in a round trip. The last test
 * joins a rule with a start date to see when a plain event kind says the same.
 */
#include "events/repeat_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"

namespace brimday {
namespace {

// The rule text read back in the fixed form, or "error: <message>".
std::string Reread(const std::string& text) {
  try {
    return RruleText(ReadRrule(text));
  } catch (const Error& e) {
    // The kind is checked here for the tables that go through this helper, so a refusal of another
    // kind fails even when its message is right. The loop still goes on, and text names the case.
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << text;
    return std::string("error: ") + e.what();
  }
}

TEST(RepeatRule, RuleTextRoundTrips) {
  // Each text is in the fixed form: it reads and writes back the same.
  static const char* const cases[] = {
      "FREQ=DAILY",
      "FREQ=DAILY;INTERVAL=10",
      "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
      "FREQ=WEEKLY",
      "FREQ=WEEKLY;INTERVAL=2",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU",
      "FREQ=WEEKLY;BYDAY=SA,SU;WKST=SU",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=SU;COUNT=8",
      "FREQ=MONTHLY",
      "FREQ=MONTHLY;INTERVAL=3",
      "FREQ=MONTHLY;BYDAY=-1FR",
      "FREQ=MONTHLY;BYDAY=2TU,4TU",
      "FREQ=MONTHLY;BYDAY=1MO;UNTIL=20270630",
      "FREQ=MONTHLY;BYMONTHDAY=-1",
      "FREQ=MONTHLY;BYMONTHDAY=1,15",
      "FREQ=MONTHLY;BYMONTHDAY=-2;COUNT=10",
      "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
      "FREQ=MONTHLY;BYMONTHDAY=13;BYDAY=FR",
      "FREQ=YEARLY",
      "FREQ=YEARLY;INTERVAL=4",
      "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=2",
      "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
      "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1",
      "FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO;UNTIL=20301231",
      "FREQ=YEARLY;BYDAY=20MO",
      "FREQ=YEARLY;BYMONTH=1,7;BYMONTHDAY=1",
  };
  // The same string is input and expected result, so a part that is dropped, moved or spelled
  // differently on the way shows up as a difference.
  for (const char* text : cases) EXPECT_EQ(text, Reread(text)) << text;
}

// The fixed form puts FREQ first and the end last, writes capitals, and leaves out what adds
// nothing: INTERVAL=1, WKST=MO and a plus sign. "BYDAY=-1fr;Freq=Monthly" therefore becomes
// "FREQ=MONTHLY;BYDAY=-1FR". One semicolon at the end is accepted, while an empty part in the
// middle is refused in a later test.
TEST(RepeatRule, ReadsPartsInAnyOrderAndCase) {
  static const struct {
    const char* text;
    const char* fixed;
  } cases[] = {
      {"freq=weekly;interval=2;byday=mo,tu", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU"},
      {"BYDAY=-1fr;Freq=Monthly", "FREQ=MONTHLY;BYDAY=-1FR"},
      {"UNTIL=20270630;BYMONTHDAY=15;FREQ=MONTHLY", "FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20270630"},
      {"FREQ=WEEKLY;INTERVAL=1", "FREQ=WEEKLY"},
      {"FREQ=WEEKLY;WKST=MO", "FREQ=WEEKLY"},
      {"FREQ=MONTHLY;BYDAY=+2TU", "FREQ=MONTHLY;BYDAY=2TU"},
      {"FREQ=WEEKLY;", "FREQ=WEEKLY"},
      // Only the date of a DATE-TIME end is kept: the events are whole days.
      {"FREQ=DAILY;UNTIL=20270630T235959Z", "FREQ=DAILY;UNTIL=20270630"},
      {"FREQ=DAILY;UNTIL=20270630T090000", "FREQ=DAILY;UNTIL=20270630"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fixed, Reread(c.text)) << c.text;
}

TEST(RepeatRule, ReadsEveryField) {
  // This rule ends by COUNT. The end on a date needs a second text at the bottom of the test,
  // since COUNT and UNTIL in one rule are refused.
  const RepeatRule rule =
      ReadRrule("FREQ=YEARLY;INTERVAL=2;BYMONTH=11;BYDAY=4TH,-1FR;BYSETPOS=1;WKST=SU;COUNT=5");
  EXPECT_EQ(RepeatFrequency::kYearly, rule.frequency);
  EXPECT_EQ(2, rule.interval);
  EXPECT_EQ((std::vector<int>{11}), rule.months);
  // The subscripts below need two entries. ASSERT leaves the test here if the size is wrong,
  // before they could read past the end.
  ASSERT_EQ(2u, rule.weekdays.size());
  // The first number is the position and the second the weekday: 4TH is {4, 4} and -1FR is {-1,
  // 5}. With SU read as 0 for the week start, days count from Sunday. The extra parentheses keep
  // the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ((RuleWeekday{4, 4}), rule.weekdays[0]);
  EXPECT_EQ((RuleWeekday{-1, 5}), rule.weekdays[1]);
  EXPECT_EQ((std::vector<int>{1}), rule.set_positions);
  EXPECT_EQ(0, rule.week_start);
  EXPECT_EQ(5, rule.count);
  EXPECT_FALSE(rule.until);
  EXPECT_TRUE(rule.exdates.empty());
  EXPECT_EQ(EncodeDate(2027, 6, 30), ReadRrule("FREQ=DAILY;UNTIL=20270630").until);
}

// Refusals come in three sorts: a part that cannot be kept, a part that is malformed or out of
// range, and parts that read well alone but not together. The first two quote the part at fault;
// when FREQ comes twice, that is the second one. An empty text counts as one empty part, so it is
// not reported as lacking FREQ.
TEST(RepeatRule, ReportsWhatItCannotKeepOrRead) {
  static const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"FREQ=DAILY;BYHOUR=9", "the repeat rule's part 'BYHOUR=9' is not one Brimday can keep"},
      {"FREQ=DAILY;BYMINUTE=30",
       "the repeat rule's part 'BYMINUTE=30' is not one Brimday can keep"},
      {"FREQ=HOURLY", "the repeat rule's part 'FREQ=HOURLY' is not one Brimday can keep"},
      {"FREQ=YEARLY;BYWEEKNO=20",
       "the repeat rule's part 'BYWEEKNO=20' is not one Brimday can keep"},
      {"FREQ=YEARLY;BYYEARDAY=100",
       "the repeat rule's part 'BYYEARDAY=100' is not one Brimday can keep"},
      {"RSCALE=HEBREW;FREQ=YEARLY",
       "the repeat rule's part 'RSCALE=HEBREW' is not one Brimday can keep"},
      {"FREQ=WEEKLY;X-NAME=1", "the repeat rule's part 'X-NAME=1' is not one Brimday can keep"},
      {"FREQ=FORTNIGHTLY", "the repeat rule's part 'FREQ=FORTNIGHTLY' is not valid"},
      {"FREQ=WEEKLY;INTERVAL=0", "the repeat rule's part 'INTERVAL=0' is not valid"},
      {"FREQ=WEEKLY;INTERVAL=-2", "the repeat rule's part 'INTERVAL=-2' is not valid"},
      {"FREQ=WEEKLY;INTERVAL=two", "the repeat rule's part 'INTERVAL=two' is not valid"},
      {"FREQ=WEEKLY;COUNT=0", "the repeat rule's part 'COUNT=0' is not valid"},
      {"FREQ=WEEKLY;BYDAY=XX", "the repeat rule's part 'BYDAY=XX' is not valid"},
      {"FREQ=WEEKLY;BYDAY=MO,", "the repeat rule's part 'BYDAY=MO,' is not valid"},
      {"FREQ=MONTHLY;BYDAY=0MO", "the repeat rule's part 'BYDAY=0MO' is not valid"},
      {"FREQ=MONTHLY;BYMONTHDAY=32", "the repeat rule's part 'BYMONTHDAY=32' is not valid"},
      {"FREQ=MONTHLY;BYMONTHDAY=0", "the repeat rule's part 'BYMONTHDAY=0' is not valid"},
      {"FREQ=YEARLY;BYMONTH=13", "the repeat rule's part 'BYMONTH=13' is not valid"},
      {"FREQ=YEARLY;BYMONTH=-1", "the repeat rule's part 'BYMONTH=-1' is not valid"},
      {"FREQ=DAILY;UNTIL=20270230", "the repeat rule's part 'UNTIL=20270230' is not valid"},
      {"FREQ=DAILY;UNTIL=2027-06-30", "the repeat rule's part 'UNTIL=2027-06-30' is not valid"},
      {"FREQ=WEEKLY;FREQ=DAILY", "the repeat rule's part 'FREQ=DAILY' is not valid"},
      {"FREQ=WEEKLY;;COUNT=2", "the repeat rule's part '' is not valid"},
      {"FREQ=WEEKLY;COUNT", "the repeat rule's part 'COUNT' is not valid"},
      {"INTERVAL=2", "the repeat rule 'INTERVAL=2' says no FREQ"},
      {"", "the repeat rule's part '' is not valid"},
      {"FREQ=DAILY;COUNT=3;UNTIL=20270630",
       "a repeat cannot end both after a number of times and on a date"},
      {"FREQ=WEEKLY;BYDAY=1MO",
       "only a monthly or yearly repeat can fall on the nth or last weekday"},
      {"FREQ=MONTHLY;BYDAY=6MO", "a repeat's nth weekday must be between the 5th last and the 5th"},
      {"FREQ=YEARLY;BYDAY=54MO",
       "a repeat's nth weekday must be between the 53rd last and the 53rd"},
      {"FREQ=WEEKLY;BYMONTHDAY=1", "a weekly repeat cannot fall on a day of the month"},
      {"FREQ=MONTHLY;BYSETPOS=1", "a repeat can only choose among the days of its other parts"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string("error: ") + c.message, Reread(c.text)) << c.text;
}

// A part that only restates the start does not stop a rule from being plain: BYDAY=FR adds nothing
// to a weekly rule from a Friday. BYDAY=3FR does, although 15 January 2027 is a third Friday,
// because the next one is 19 February and not the 15th.
TEST(RepeatRule, PlainKindOnlyWhenTheRecordRepeatsTheSame) {
  // Friday 15 January 2027, Sunday 31 January 2027, Tuesday 29 February 2028.
  const DateValue fri15 = EncodeDate(2027, 1, 15);
  // A monthly rule skips months without a 31st, while a monthly event is moved to the shorter
  // month's last day, so the two part ways in February. The yearly rule from the same date has no
  // such gap.
  const DateValue sun31 = EncodeDate(2027, 1, 31);
  // A yearly rule from 29 February falls in leap years only, whereas a yearly event lands on 28
  // February in a common year.
  const DateValue leap = EncodeDate(2028, 2, 29);
  static const struct {
    const char* rule;
    DateValue start;
    const char* kind;  // "-" when the rule needs keeping beside the file
  } cases[] = {
      {"FREQ=WEEKLY", fri15, "weekly"},
      {"FREQ=WEEKLY;BYDAY=FR", fri15, "weekly"},
      {"FREQ=WEEKLY;BYDAY=FR;WKST=SU", fri15, "weekly"},
      {"FREQ=WEEKLY;BYDAY=MO", fri15, "-"},
      {"FREQ=WEEKLY;BYDAY=FR,SA", fri15, "-"},
      {"FREQ=WEEKLY;INTERVAL=2", fri15, "-"},
      {"FREQ=WEEKLY;COUNT=3", fri15, "-"},
      {"FREQ=WEEKLY;UNTIL=20270630", fri15, "-"},
      {"FREQ=DAILY", fri15, "-"},
      {"FREQ=MONTHLY", fri15, "monthly"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", fri15, "monthly"},
      {"FREQ=MONTHLY;BYMONTHDAY=16", fri15, "-"},
      {"FREQ=MONTHLY;BYDAY=3FR", fri15, "-"},
      {"FREQ=MONTHLY", sun31, "-"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", sun31, "-"},
      {"FREQ=MONTHLY;INTERVAL=3", fri15, "-"},
      {"FREQ=YEARLY", fri15, "yearly"},
      {"FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=15", fri15, "yearly"},
      {"FREQ=YEARLY;BYMONTH=1", fri15, "yearly"},
      {"FREQ=YEARLY;BYMONTH=2", fri15, "-"},
      {"FREQ=YEARLY;BYMONTH=1,7", fri15, "-"},
      {"FREQ=YEARLY", sun31, "yearly"},
      {"FREQ=YEARLY", leap, "-"},
      {"FREQ=YEARLY;BYMONTH=1;BYDAY=3FR", fri15, "-"},
  };
  for (const auto& c : cases) {
    const std::optional<EventKind> kind = PlainKindOf(ReadRrule(c.rule), c.start);
    // The last arm gives "once", which is in no row of the table, so such a result fails the case
    // instead of passing for "no plain kind".
    const char* said = !kind                          ? "-"
                       : *kind == EventKind::kWeekly  ? "weekly"
                       : *kind == EventKind::kMonthly ? "monthly"
                       : *kind == EventKind::kYearly  ? "yearly"
                                                      : "once";
    EXPECT_STREQ(c.kind, said) << c.rule << " from " << WriteIsoDate(c.start);
  }
  // The rule text has no place for left-out dates, so one is added by hand. It alone must rule out
  // the plain kind, as FREQ=WEEKLY from this Friday is "weekly" in the table above.
  RepeatRule weekly_but_one_left_out = ReadRrule("FREQ=WEEKLY");
  weekly_but_one_left_out.exdates.push_back(fri15 + 7);
  EXPECT_FALSE(PlainKindOf(weekly_but_one_left_out, fri15));
}

}  // namespace
}  // namespace brimday
