/*
 * Checks the way from a person's words to a repeat rule and back. RuleOfOptions builds a rule from
 * the texts and dates in RepeatOptions, EditedRule applies such options to a rule that exists
 * already, and RepeatWords says a rule in English. Results are flattened into one string, with
 * left-out dates added after the rule text and refusals written as "error: " and the message, so
 * tables can hold plain strings. The start date matters on the way: it supplies a month or day the
 * words leave open, and --until and --except may not lie before it.
 */
#include "events/repeat_words.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "events/repeat_rule.h"

namespace brimday {
namespace {

// Friday 8 January 2027.
DateValue Start() { return EncodeDate(2027, 1, 8); }

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for the calls that share it. The braces keep the line from being read as a
// function declaration.
const DateWords& English() {
  static const DateWords words{DateSettings()};
  return words;
}

// The rule text the options ask for ("-" for none, then " except <dates>"
// when it leaves dates out), or "error: <message>".
std::string Rule(RepeatOptions options, DateValue start = Start()) {
  try {
    const std::optional<RepeatRule> rule = RuleOfOptions(options, start, English());
    // No repeat at all is a result of its own, not an error: the optional is empty, and "-" keeps
    // it apart from any rule text.
    if (!rule) return "-";
    std::string out = RruleText(*rule);
    for (size_t i = 0; i < rule->exdates.size(); ++i) {
      // RruleText does not write the left-out dates, so without this loop a lost or misordered
      // date would go unseen. Two dates come out as " except 2027-01-22,2027-04-02", in the order
      // in which the rule holds them.
      out += (i == 0 ? " except " : ",") + WriteIsoDate(rule->exdates[i]);
    }
    return out;
  } catch (const Error& e) {
    // A refusal of the options must count as invalid input too; the message alone would not show a
    // wrong kind.
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind());
    return std::string("error: ") + e.what();
  }
}

RepeatOptions Every(const char* every, const char* on = nullptr) {
  RepeatOptions o;
  // A null pointer leaves the option unset, while "" sets it to an empty text. The difference
  // counts: no options at all mean no repeat, but an empty --every is refused with a message.
  if (every) o.every = every;
  if (on) o.on = on;
  return o;
}

// Weekdays come out from Monday to Sunday without repeats, whatever order they were typed in:
// "fri, mon, and fri" gives MO,FR. Positions in a month keep "last" as a negative number, so "2nd
// last friday" is -2FR. The "last weekday" needs BYSETPOS=-1 to pick one day out of MO to FR; in
// January 2027 that is Friday the 29th.
TEST(RepeatOptions, EveryAndOnReadAsRules) {
  static const struct {
    const char* every;  // nullptr: not given
    const char* on;
    const char* rule;
  } cases[] = {
      {"day", nullptr, "FREQ=DAILY"},
      {"10 days", nullptr, "FREQ=DAILY;INTERVAL=10"},
      {"week", nullptr, "FREQ=WEEKLY"},
      {"2 weeks", nullptr, "FREQ=WEEKLY;INTERVAL=2"},
      {" 2   Weeks ", nullptr, "FREQ=WEEKLY;INTERVAL=2"},
      {"other week", nullptr, "FREQ=WEEKLY;INTERVAL=2"},
      {"fortnight", nullptr, "FREQ=WEEKLY;INTERVAL=2"},
      {"month", nullptr, "FREQ=MONTHLY"},
      {"a month", nullptr, "FREQ=MONTHLY"},
      {"3 months", nullptr, "FREQ=MONTHLY;INTERVAL=3"},
      {"year", nullptr, "FREQ=YEARLY"},
      {"YEARLY", nullptr, "FREQ=YEARLY"},
      {"1 day", nullptr, "FREQ=DAILY"},
      {"999 years", nullptr, "FREQ=YEARLY;INTERVAL=999"},
      // Weekdays alone mean every week.
      {nullptr, "weekdays", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
      {nullptr, "weekends", "FREQ=WEEKLY;BYDAY=SA,SU"},
      {nullptr, "mon,wed,fri", "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
      {nullptr, "Monday and Thursday", "FREQ=WEEKLY;BYDAY=MO,TH"},
      {nullptr, "fri, mon, and fri", "FREQ=WEEKLY;BYDAY=MO,FR"},
      {nullptr, "sunday, monday", "FREQ=WEEKLY;BYDAY=MO,SU"},
      {nullptr, "tuesdays", "FREQ=WEEKLY;BYDAY=TU"},
      {"week", "on monday", "FREQ=WEEKLY;BYDAY=MO"},
      {"day", "weekdays", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
      {"2 weeks", "tue and thu", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH"},
      // The nth and last weekday, days of the month and working days.
      {"month", "last friday", "FREQ=MONTHLY;BYDAY=-1FR"},
      {"month", "2nd tuesday", "FREQ=MONTHLY;BYDAY=2TU"},
      {"month", "First Monday", "FREQ=MONTHLY;BYDAY=1MO"},
      {"month", "the last friday of the month", "FREQ=MONTHLY;BYDAY=-1FR"},
      {"month", "2nd last friday", "FREQ=MONTHLY;BYDAY=-2FR"},
      {"month", "second and fourth tuesday", "FREQ=MONTHLY;BYDAY=2TU,4TU"},
      {"month", "1st, 3rd and last monday", "FREQ=MONTHLY;BYDAY=1MO,3MO,-1MO"},
      {"month", "first and last day", "FREQ=MONTHLY;BYMONTHDAY=1,-1"},
      {"month", "1st and last weekday", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1"},
      {"month", "the 15th", "FREQ=MONTHLY;BYMONTHDAY=15"},
      {"month", "15", "FREQ=MONTHLY;BYMONTHDAY=15"},
      {"month", "the 1st and 15th", "FREQ=MONTHLY;BYMONTHDAY=1,15"},
      {"month", "last day", "FREQ=MONTHLY;BYMONTHDAY=-1"},
      {"month", "the last day of each month", "FREQ=MONTHLY;BYMONTHDAY=-1"},
      {"month", "last weekday", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"3 months", "first weekday", "FREQ=MONTHLY;INTERVAL=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1"},
      // Under --every year they fall in the month the event starts in.
      {"year", "4th thursday", "FREQ=YEARLY;BYMONTH=1;BYDAY=4TH"},
      {"year", "last day", "FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=-1"},
      {"2 years", "the 20th", "FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=20"},
  };
  // The start is left at its default, 8 January 2027, which is where BYMONTH=1 in the yearly rows
  // comes from.
  for (const auto& c : cases) {
    EXPECT_EQ(c.rule, Rule(Every(c.every, c.on)))
        << (c.every ? c.every : "-") << " / " << (c.on ? c.on : "-");
  }
  // With neither option given there is no rule, and that is not an error as long as no end or
  // left-out date is given either.
  EXPECT_EQ("-", Rule(RepeatOptions()));
}

TEST(RepeatOptions, EndsAndLeftOutDates) {
  // An end on a date becomes UNTIL, written without dashes and after the other parts.
  RepeatOptions until = Every("2 weeks");
  until.until = EncodeDate(2027, 6, 30);
  EXPECT_EQ("FREQ=WEEKLY;INTERVAL=2;UNTIL=20270630", Rule(until));
  // The end may fall on the start date itself. The bound is inclusive; one day earlier is refused
  // in the next test.
  RepeatOptions on_start = Every("week");
  on_start.until = Start();
  EXPECT_EQ("FREQ=WEEKLY;UNTIL=20270108", Rule(on_start));

  // The number of times is kept as typed text, so that words such as "ten" can reach the code that
  // reads it and be refused there with the text quoted.
  RepeatOptions times = Every(nullptr, "weekdays");
  times.times = "10";
  EXPECT_EQ("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10", Rule(times));

  RepeatOptions except = Every("week");
  // The dates are given out of order and one of them twice. The rule must hold them sorted and
  // once each, so three entries become two, January before April.
  except.except = {EncodeDate(2027, 4, 2), EncodeDate(2027, 1, 22), EncodeDate(2027, 4, 2)};
  EXPECT_EQ("FREQ=WEEKLY except 2027-01-22,2027-04-02", Rule(except));
}

// A refusal names the option and quotes the typed text unchanged, so the person can find it again.
// Where another option is the right one, the message says which: weekdays belong under --on, and a
// last Friday needs a month or year to be counted in.
TEST(RepeatOptions, RefusesWhatDoesNotMakeSense) {
  // Takes the options by value, changes that copy and returns it, so a row can set further fields
  // inside the table's initialiser. The lambdas passed in must capture nothing, or they would not
  // convert to the function pointer.
  auto with = [](RepeatOptions o, void (*add)(RepeatOptions&)) {
    add(o);
    return o;
  };
  static const struct {
    RepeatOptions options;
    // Dates in these messages are in the default short form, day first: 07/01/2027 is 7 January.
    const char* message;
  } cases[] = {
      {Every(nullptr, "last friday"), "--on 'last friday' needs --every month or year"},
      {Every("week", "last friday"), "--on 'last friday' needs --every month or year"},
      {Every("day", "the 15th"), "--on 'the 15th' needs --every month or year"},
      {Every(nullptr, "last day"), "--on 'last day' needs --every month or year"},
      {Every("month", "monday"), "--on 'monday' needs --every week (or no --every)"},
      {Every("2 days", "weekdays"), "--on 'weekdays' needs --every week (or no --every)"},
      {Every("year", "friday"), "--on 'friday' needs --every week (or no --every)"},
      {Every("month", "last friday and the 15th"),
       "--on 'last friday and the 15th' mixes kinds of days: give weekdays, nth weekdays or days "
       "of the month"},
      {Every("month", "the 32nd"), "--on 'the 32nd': a month has days 1 to 31"},
      {Every("month", "6th monday"), "--on '6th monday': a month has at most 5 of a weekday"},
      {Every("month", "every so often"),
       "--on 'every so often' is not a day: say 'monday', 'mon,wed,fri', 'weekdays', '2nd "
       "tuesday', 'last friday', 'the 15th' or 'last day'"},
      {Every("month", "mon,,fri"),
       "--on 'mon,,fri' is not a day: say 'monday', 'mon,wed,fri', 'weekdays', '2nd tuesday', "
       "'last friday', 'the 15th' or 'last day'"},
      {Every("month", "2nd and monday"),
       "--on '2nd and monday' is not a day: say 'monday', 'mon,wed,fri', 'weekdays', '2nd "
       "tuesday', 'last friday', 'the 15th' or 'last day'"},
      {Every("month", "last"),
       "--on 'last' is not a day: say 'monday', 'mon,wed,fri', 'weekdays', '2nd tuesday', 'last "
       "friday', 'the 15th' or 'last day'"},
      {Every("0 weeks"), "--every '0 weeks': the number must be 1 to 999"},
      {Every("1000 days"), "--every '1000 days': the number must be 1 to 999"},
      {Every("monday"), "--every 'monday' names days: say --on 'monday'"},
      {Every("weekday"), "--every 'weekday' names days: say --on 'weekday'"},
      {Every("2 fortnights and a bit"),
       "--every takes a number of days, weeks, months or years ('2 weeks', 'month'), not '2 "
       "fortnights and a bit'"},
      {Every(""),
       "--every takes a number of days, weeks, months or years ('2 weeks', 'month'), not ''"},
      {with(RepeatOptions(), [](RepeatOptions& o) { o.times = "3"; }),
       "--times needs --every or --on"},
      {with(RepeatOptions(), [](RepeatOptions& o) { o.until = EncodeDate(2027, 6, 30); }),
       "--until needs --every or --on"},
      {with(RepeatOptions(), [](RepeatOptions& o) { o.except = {EncodeDate(2027, 6, 30)}; }),
       "--except needs --every or --on"},
      {with(Every("week"),
            [](RepeatOptions& o) {
              // Either end would be accepted alone with --every week; it is the pair that is
              // refused, whatever the two values are.
              o.times = "3";
              o.until = EncodeDate(2027, 6, 30);
            }),
       "--times and --until cannot both be given"},
      {with(Every("week"), [](RepeatOptions& o) { o.times = "0"; }),
       "--times takes a whole number from 1 to 9999, not '0'"},
      {with(Every("week"), [](RepeatOptions& o) { o.times = "-3"; }),
       "--times takes a whole number from 1 to 9999, not '-3'"},
      {with(Every("week"), [](RepeatOptions& o) { o.times = "ten"; }),
       "--times takes a whole number from 1 to 9999, not 'ten'"},
      {with(Every("week"), [](RepeatOptions& o) { o.times = "10000"; }),
       "--times takes a whole number from 1 to 9999, not '10000'"},
      {with(Every("week"), [](RepeatOptions& o) { o.until = EncodeDate(2027, 1, 7); }),
       "--until 07/01/2027 is before the event's date 08/01/2027"},
      {with(Every("week"), [](RepeatOptions& o) { o.except = {EncodeDate(2027, 1, 1)}; }),
       "--except 01/01/2027 is before the event's date 08/01/2027"},
      {with(Every("week"),
            [](RepeatOptions& o) {
              // The left-out date, 5 March, is after the start and so passes that bound. It lies
              // past the end of 1 March, where the repeat has no day left to leave out.
              o.until = EncodeDate(2027, 3, 1);
              o.except = {EncodeDate(2027, 3, 5)};
            }),
       "--except 05/03/2027 is after --until 01/03/2027"},
  };
  for (const auto& c : cases) {
    // Rule uses the default start here, so the row with --until on 7 January misses it by exactly
    // one day.
    EXPECT_EQ(std::string("error: ") + c.message, Rule(c.options))
        << (c.options.every ? *c.options.every : "-") << " / "
        << (c.options.on ? *c.options.on : "-");
  }
}

// An option that is not given leaves its part of the rule alone. A new --every keeps the days only
// if the frequency stays the same: MO,TH survive "3 weeks" but not "month". A new --on keeps the
// interval if the days suit the frequency. Weekdays turn a monthly rule into a weekly one and drop
// its interval, yet "last friday" on a weekly rule is refused and changes nothing over to monthly.
TEST(RepeatOptions, EditChangesOnlyWhatTheOptionsName) {
  // A null text, {} for the end and an empty list stand for options not given, so a row shows just
  // what it changes.
  auto options = [](const char* every, const char* on, const char* times,
                    std::optional<DateValue> until, std::vector<DateValue> except) {
    RepeatOptions o = Every(every, on);
    if (times) o.times = times;
    o.until = until;
    o.except = std::move(except);
    return o;
  };
  const DateValue june30 = EncodeDate(2027, 6, 30);
  // This date is after the start but past 1 March, the end one of the rows already has. Its
  // refusal there shows that new dates are checked against the edited rule's end, even when that
  // end came from the old rule and not from the options.
  const DateValue april2 = EncodeDate(2027, 4, 2);
  static const struct {
    // The rule before the edit, as text. It carries no left-out dates; the loop below adds one.
    const char* current;
    RepeatOptions options;
    const char* edited;
  } cases[] = {
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5", RepeatOptions(),
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5 except 2027-01-22"},
      // An end replaces the other end.
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5", options(nullptr, nullptr, nullptr, june30, {}),
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;UNTIL=20270630 except 2027-01-22"},
      {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20270630", options(nullptr, nullptr, "3", {}, {}),
       "FREQ=MONTHLY;BYDAY=-1FR;COUNT=3 except 2027-01-22"},
      // The days stay with their frequency, and go with it.
      {"FREQ=WEEKLY;BYDAY=MO,TH", options("3 weeks", nullptr, nullptr, {}, {}),
       "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,TH except 2027-01-22"},
      {"FREQ=WEEKLY;BYDAY=MO,TH", options("month", nullptr, nullptr, {}, {}),
       "FREQ=MONTHLY except 2027-01-22"},
      {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", options(nullptr, "the 15th", nullptr, {}, {}),
       "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15 except 2027-01-22"},
      {"FREQ=YEARLY;BYMONTH=1;BYDAY=2FR", options(nullptr, "last day", nullptr, {}, {}),
       "FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=-1 except 2027-01-22"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", options(nullptr, "tue,thu", nullptr, {}, {}),
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH except 2027-01-22"},
      {"FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR", options(nullptr, "weekends", nullptr, {}, {}),
       "FREQ=WEEKLY;BYDAY=SA,SU except 2027-01-22"},
      {"FREQ=WEEKLY;BYDAY=MO", options(nullptr, "last friday", nullptr, {}, {}),
       "error: --on 'last friday' needs --every month or year"},
      // Left-out dates are added to those there were.
      {"FREQ=WEEKLY", options(nullptr, nullptr, nullptr, {}, {april2}),
       "FREQ=WEEKLY except 2027-01-22,2027-04-02"},
      {"FREQ=WEEKLY;UNTIL=20270301", options(nullptr, nullptr, nullptr, {}, {april2}),
       "error: --except 02/04/2027 is after --until 01/03/2027"},
      {"FREQ=WEEKLY", options(nullptr, nullptr, "2", june30, {}),
       "error: --times and --until cannot both be given"},
  };
  for (const auto& c : cases) {
    RepeatRule current = ReadRrule(c.current);
    // Each rule begins with one left-out date, so a successful edit also shows that the date is
    // kept, even where frequency and days change. It is after the start and before the earliest
    // end in the table, so it causes no refusal by itself.
    current.exdates = {EncodeDate(2027, 1, 22)};
    // Declared outside the try block so that both the result and a refusal can fill it, which
    // leaves one comparison for both.
    std::string edited;
    try {
      // Unlike RuleOfOptions this gives a rule directly, as there is always one to begin with;
      // empty options return it unchanged.
      const RepeatRule rule = EditedRule(current, c.options, Start(), English());
      edited = RruleText(rule);
      for (size_t i = 0; i < rule.exdates.size(); ++i) {
        edited += (i == 0 ? " except " : ",") + WriteIsoDate(rule.exdates[i]);
      }
    } catch (const Error& e) {
      edited = std::string("error: ") + e.what();
    }
    EXPECT_EQ(c.edited, edited) << c.current;
  }
}

// The words of a rule read from its text, for an event from start.
std::string Words(const std::string& rrule, DateValue start = Start(),
                  std::vector<DateValue> exdates = {}) {
  // The text cannot carry left-out dates, so they are put into the rule after it has been read.
  RepeatRule rule = ReadRrule(rrule);
  rule.exdates = std::move(exdates);
  return RepeatWords(rule, start, ShortDateFormatter(DateSettings()));
}

// Days are said in calendar order, not in the rule's: TH,MO becomes "Monday and Thursday", and
// 15,1 becomes "the 1st and 15th". Rules that mean the same share their words, as BYDAY=TH with
// BYSETPOS=3 is the 3rd Thursday, and every Friday of every month is "every Friday". A combination
// without words of its own falls back to the frequency and "by its own rule", so that nothing
// untrue is said.
TEST(RepeatWords, SaysEachRule) {
  // Saturday 2 March 2027.
  const DateValue march2 = EncodeDate(2027, 3, 2);
  static const struct {
    const char* rule;
    // The start fills in what a yearly rule leaves open. From 2 March, FREQ=YEARLY gives "2 March"
    // and BYMONTH=6 gives "2 June", taking only the day from the start. A rule that names both
    // month and day does not depend on it.
    DateValue start;
    const char* words;
  } cases[] = {
      {"FREQ=DAILY", Start(), "every day"},
      {"FREQ=DAILY;INTERVAL=10", Start(), "every 10 days"},
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", Start(), "every weekday"},
      {"FREQ=DAILY;BYMONTH=1", Start(), "every day, by its own rule"},
      {"FREQ=WEEKLY", Start(), "every week"},
      {"FREQ=WEEKLY;INTERVAL=2", Start(), "every 2 weeks"},
      {"FREQ=WEEKLY;BYDAY=FR", Start(), "every Friday"},
      {"FREQ=WEEKLY;BYDAY=TH,MO", Start(), "every week on Monday and Thursday"},
      {"FREQ=WEEKLY;BYDAY=SU,MO,WE", Start(), "every week on Monday, Wednesday and Sunday"},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH", Start(),
       "every week on Monday, Tuesday, Wednesday and Thursday"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU", Start(), "every 2 weeks on Tuesday"},
      {"FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,TH", Start(), "every 3 weeks on Tuesday and Thursday"},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", Start(), "every weekday"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR", Start(), "every 2 weeks on weekdays"},
      {"FREQ=WEEKLY;BYDAY=SA,SU", Start(), "every weekend"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,SA", Start(), "every 2 weeks at the weekend"},
      {"FREQ=MONTHLY", Start(), "every month"},
      {"FREQ=MONTHLY;INTERVAL=3", Start(), "every 3 months"},
      {"FREQ=MONTHLY;BYDAY=-1FR", Start(), "the last Friday of each month"},
      {"FREQ=MONTHLY;BYDAY=2TU", Start(), "the 2nd Tuesday of each month"},
      {"FREQ=MONTHLY;BYDAY=1MO", Start(), "the 1st Monday of each month"},
      {"FREQ=MONTHLY;BYDAY=-2FR", Start(), "the 2nd last Friday of each month"},
      {"FREQ=MONTHLY;BYDAY=2TU,4TU", Start(), "the 2nd and 4th Tuesday of each month"},
      {"FREQ=MONTHLY;BYDAY=1MO,3TH", Start(), "the 1st Monday and 3rd Thursday of each month"},
      {"FREQ=MONTHLY;INTERVAL=2;BYDAY=3WE", Start(), "the 3rd Wednesday of every 2 months"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", Start(), "the 15th of each month"},
      {"FREQ=MONTHLY;BYMONTHDAY=15,1", Start(), "the 1st and 15th of each month"},
      {"FREQ=MONTHLY;BYMONTHDAY=22,-1", Start(), "the 22nd and last day of each month"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", Start(), "the last day of each month"},
      {"FREQ=MONTHLY;BYMONTHDAY=-3", Start(), "the 3rd last day of each month"},
      {"FREQ=MONTHLY;INTERVAL=6;BYMONTHDAY=11", Start(), "the 11th of every 6 months"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", Start(), "the last weekday of each month"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1", Start(), "the 1st weekday of each month"},
      {"FREQ=MONTHLY;BYDAY=TH;BYSETPOS=3", Start(), "the 3rd Thursday of each month"},
      {"FREQ=MONTHLY;BYDAY=FR", Start(), "every Friday"},
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", Start(), "every month, by its own rule"},
      {"FREQ=MONTHLY;BYMONTH=1,6", Start(), "every month, by its own rule"},
      {"FREQ=YEARLY", march2, "every year on 2 March"},
      {"FREQ=YEARLY;INTERVAL=4", march2, "every 4 years on 2 March"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=2", Start(), "every year on 2 March"},
      {"FREQ=YEARLY;BYMONTH=6", march2, "every year on 2 June"},
      {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", Start(), "the 4th Thursday of November each year"},
      {"FREQ=YEARLY;INTERVAL=2;BYMONTH=11;BYDAY=4TH", Start(),
       "the 4th Thursday of November every 2 years"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", Start(), "the last day of February each year"},
      {"FREQ=YEARLY;BYMONTH=10;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", Start(),
       "the last weekday of October each year"},
      {"FREQ=YEARLY;BYDAY=1MO", Start(), "the 1st Monday of each year"},
      // Days of the month without a month fall in every month of the year.
      {"FREQ=YEARLY;BYMONTHDAY=15", Start(), "every year, by its own rule"},
      {"FREQ=YEARLY;BYDAY=MO", Start(), "every year, by its own rule"},
      {"FREQ=YEARLY;BYMONTH=1,7", Start(), "every year, by its own rule"},
      {"FREQ=YEARLY;INTERVAL=2;BYMONTHDAY=1", Start(), "every 2 years, by its own rule"},
      // The ends.
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=10", Start(), "every 2 weeks, 10 times"},
      {"FREQ=DAILY;COUNT=1", Start(), "every day, once"},
      {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20270630", Start(),
       "the last Friday of each month, until 30/06/2027"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.words, Words(c.rule, c.start)) << c.rule;
}

TEST(RepeatWords, SaysLeftOutDatesAndTheLocalesDates) {
  // Left-out dates are counted, not listed. One date needs the singular, and the rows above never
  // have any, so both forms are checked here.
  EXPECT_EQ("every week (except 1 date)", Words("FREQ=WEEKLY", Start(), {Start() + 7}));
  // The order is fixed: the repeat, then its end after a comma, then the left-out dates in
  // brackets.
  EXPECT_EQ("every 2 weeks, until 30/06/2027 (except 2 dates)",
            Words("FREQ=WEEKLY;INTERVAL=2;UNTIL=20270630", Start(), {Start() + 14, Start() + 28}));
  DateSettings us;
  // Only the date format changes. The same end, 30 June 2027, turns from 30/06/2027 into
  // 06/30/2027, which shows that the words use the formatter they are given and no fixed form.
  us.short_format = "%m/%d/%Y";
  const RepeatRule rule = ReadRrule("FREQ=MONTHLY;UNTIL=20270630");
  EXPECT_EQ("every month, until 06/30/2027", RepeatWords(rule, Start(), ShortDateFormatter(us)));
}

TEST(RepeatWords, ARuleOutOfItsRangesIsSaidByItsFrequency) {
  RepeatRule out_of_range = ReadRrule("FREQ=WEEKLY;BYDAY=MO");
  // Reading BYDAY=MO gives a weekday in range, so the field is overwritten afterwards. Weekdays
  // count from Sunday as 0, which makes 6 the highest, and 9 has no name to look up. The words
  // must then fall back to the frequency without throwing.
  out_of_range.weekdays[0].weekday = 9;
  EXPECT_EQ("every week, by its own rule",
            RepeatWords(out_of_range, Start(), ShortDateFormatter(DateSettings())));
}

// Joins the two halves tested apart above: the rule goes straight from RuleOfOptions to
// RepeatWords, without passing through rule text. "4th thursday" under --every year comes back as
// "of January", the month of the start.
TEST(RepeatWords, SaysWhatTheOptionsAskFor) {
  // A person's words read and said back name the same repeat.
  static const struct {
    const char* every;
    const char* on;
    const char* words;
  } cases[] = {
      {"2 weeks", nullptr, "every 2 weeks"},
      {"month", "last friday", "the last Friday of each month"},
      {nullptr, "weekdays", "every weekday"},
      {nullptr, "monday and thursday", "every week on Monday and Thursday"},
      {"year", "4th thursday", "the 4th Thursday of January each year"},
      {"month", "last day", "the last day of each month"},
  };
  for (const auto& c : cases) {
    const std::optional<RepeatRule> rule = RuleOfOptions(Every(c.every, c.on), Start(), English());
    // An empty optional must not be dereferenced below. ASSERT ends the whole test at this point,
    // so the rows after a failing one are not run.
    ASSERT_TRUE(rule);
    EXPECT_EQ(c.words, RepeatWords(*rule, Start(), ShortDateFormatter(DateSettings())))
        << (c.every ? c.every : "-") << " / " << (c.on ? c.on : "-");
  }
}

}  // namespace
}  // namespace brimday
