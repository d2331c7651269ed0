// Reading iCalendar files: the fixtures in the shapes common producers
// write, and each rule for what is kept, how, and what is skipped and why.

#include <gtest/gtest.h>

#include <cstring>

#include "calendar/calendar_import.h"
#include "calendar/ics_file.h"
#include "calendar/repeat_sidecar.h"
#include "eventfile/error.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using test::FixtureOptions;
using test::Rows;

// The name given here is the one that RefusesWhatIsNoCalendar expects in its messages. Unless a
// test passes its own options, today is 15 June 2025 and an event without a usable alarm gets 0
// warning days.
std::vector<ImportItem> Read(const std::string& text, ImportOptions options = FixtureOptions()) {
  return ReadIcs(text, "test.ics", options);
}

// One VEVENT in a calendar, its lines given (CRLF added).
std::string Calendar(const std::vector<std::string>& event_lines, const char* kind = "VEVENT") {
  // UID and DTSTAMP come with the frame, because RFC 5545 asks for them in every event and to-do;
  // a case lists only the lines it is about.
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:" +
                     std::string(kind) + "\r\nUID:1@test\r\nDTSTAMP:20250101T000000Z\r\n";
  // An entry may hold several lines with CRLF between them, as the alarm test does; only its last
  // line ending is added here.
  for (const std::string& line : event_lines) text += line + "\r\n";
  return text + "END:" + kind + "\r\nEND:VCALENDAR\r\n";
}

TEST(ReadIcs, DesktopCalendarWithTimeZonesAndAlarms) {
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::vector<std::string> expected = {
      // Timed in Berlin; of the alarms 15 minutes and 2 days before, the
      // earliest whole-day one counts.
      "add 2025-07-03 once warn 2 | Dentist | at 09:30, reminded 2 days before",
      "add 2025-06-16 weekly warn 0 | Team meeting | next after 06/01/2025; at 10:00, alarm 15 "
      "minutes before, reminded on its day",
      "add 2025-06-26 every 2 weeks on Thursday warn 0 | Sprint review | next after 09/01/2025; "
      "at 14:00, reminded on its day",
      "add 2025-06-27 the last Friday of each month warn 0 | Book club | next after 31/01/2025; "
      "at 19:00, reminded on its day",
      // Acknowledged in February for the occurrence then, not for the next.
      "add 2026-03-02 yearly warn 7 | Mum's birthday | next after 02/03/1950",
      "skip 2018-10-05 | Italian course | ended 2019",
      "add 2025-06-15 every week, 10 times warn 0 | Evening class | next after 01/06/2025; at "
      "18:00, reminded on its day",
      "skip 2024-11-20 | Concert | in the past",
      // 20:00 in New York is 02:00 the next day in Berlin.
      "add 2025-07-01 once warn 1 | Call New York office | at 02:00, reminded 1 day before",
      "add 2025-07-31 once warn 7 | Tax return | ",
      "skip - | Clear the attic | a to-do without a due date",
      "skip 2025-06-20 | Renew passport | done",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("desktop-calendar.ics"))));
}

// A holiday calendar as a calendar service publishes it. Read as a reader
// that keeps no series (the sync's) reads it, as every import read it
// before: most holidays skipped for their rule. Read by an import: each a
// series at its next day, but the one that ended.
TEST(ReadIcs, AHolidayCalendarWithNthWeekdayRules) {
  test::TimeZoneGuard zone("UTC");
  const std::string text = test::Fixture("us-holidays.ics");
  ImportOptions records_only = FixtureOptions();
  records_only.keep_series = false;
  const std::vector<ImportItem> before = ReadIcs(text, "us-holidays.ics", records_only);
  EXPECT_EQ(
      "would add 5, already there 0, skipped 13 (a repeat rule Brimday cannot keep: 11; ended "
      "2019; one changed occurrence of a series)",
      ImportSummary(before, true));
  const std::vector<std::string> expected = {
      "add 2026-01-01 yearly warn 0 | New Year's Day | next after 01/01/2020",
      "add 2026-01-19 the 3rd Monday of January each year warn 0 | Martin Luther King Jr. Day | "
      "next after 20/01/2020",
      "add 2026-02-16 the 3rd Monday of February each year warn 0 | Presidents' Day | next after "
      "17/02/2020",
      "add 2026-03-08 the 2nd Sunday of March each year warn 0 | Daylight Saving Time starts | "
      "next after 08/03/2020",
      "add 2026-05-10 the 2nd Sunday of May each year warn 0 | Mother's Day | next after "
      "10/05/2020",
      // 2026 left out.
      "add 2027-05-31 the last Monday of May each year (except 1 date) warn 0 | Memorial Day | "
      "next after 25/05/2020",
      // Today's own.
      "add 2025-06-15 the 3rd Sunday of June each year warn 0 | Father's Day | next after "
      "21/06/2020",
      "add 2025-06-19 yearly warn 0 | Juneteenth | next after 19/06/2021",
      "add 2025-07-04 yearly warn 0 | Independence Day | next after 04/07/2020",
      // Moved from 1 to 2 September this year, and named as the move says.
      "add 2025-09-02 the 1st Monday of September each year warn 0 | Labor Day (observed) | "
      "next after 07/09/2020",
      "add 2025-10-13 the 2nd Monday of October each year warn 0 | Columbus Day | next after "
      "12/10/2020",
      "add 2026-11-03 every 2 years, by its own rule warn 0 | Election Day | next after "
      "03/11/2020",
      "add 2025-11-11 yearly warn 0 | Veterans Day | next after 11/11/2020",
      "add 2025-11-27 the 4th Thursday of November each year warn 2 | Thanksgiving Day | next "
      "after 26/11/2020",
      "add 2025-12-25 yearly warn 0 | Christmas Day | next after 25/12/2020",
      "add 2029-01-20 every 4 years on 20 January warn 0 | Inauguration Day | next after "
      "20/01/2021",
      "skip 2020-04-15 | Tax Day | ended 2019",
  };
  const std::vector<ImportItem> after = Read(text);
  EXPECT_EQ(expected, Rows(after));
  EXPECT_EQ("would add 16, already there 0, skipped 1 (ended 2019)", ImportSummary(after, true));
}

// A timed series becomes a whole-day one, as every timed entry becomes its
// day: its start, left-out days, occurrences and end are the days they fall
// on here, its end (DTEND) goes; the rest of it stays as it was.
TEST(ReadIcs, ATimedSeriesIsKeptByItsDays) {
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\n"
      "DTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
      "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
      "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
      "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
      // 20:00 in New York is 02:00 the next day in Berlin: Fridays here.
      "BEGIN:VEVENT\r\nUID:call@test\r\nDTSTAMP:20250101T000000Z\r\n"
      "DTSTART;TZID=America/New_York:20250605T200000\r\n"
      "DTEND;TZID=America/New_York:20250605T210000\r\n"
      "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20250904T235959Z\r\n"
      "EXDATE;TZID=America/New_York:20250619T200000\r\n"
      "LOCATION:Office\r\nSUMMARY:Call New York\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:call@test\r\nDTSTAMP:20250101T000000Z\r\n"
      "RECURRENCE-ID;TZID=America/New_York:20250703T200000\r\n"
      "DTSTART;TZID=America/New_York:20250707T200000\r\n"
      "SUMMARY:Call New York\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::vector<ImportItem> items = Read(text);
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(
      "add 2025-07-08 every 2 weeks, until 05/09/2025 (except 1 date) warn 0 | Call New York | "
      "next after 06/06/2025; at 02:00, reminded on its day",
      test::Row(items[0]));
  ASSERT_NE(nullptr, items[0].series);
  const std::string series = SeriesText(*items[0].series);
  for (const char* line : {"DTSTART;VALUE=DATE:20250606\r\n", "EXDATE;VALUE=DATE:20250620\r\n",
                           "RRULE:FREQ=WEEKLY;UNTIL=20250905;INTERVAL=2\r\n",
                           "RECURRENCE-ID;VALUE=DATE:20250704\r\n",
                           "DTSTART;VALUE=DATE:20250708\r\n", "LOCATION:Office\r\n"}) {
    EXPECT_NE(std::string::npos, series.find(line)) << line << series;
  }
  EXPECT_EQ(std::string::npos, series.find("DTEND")) << series;
  EXPECT_EQ(std::string::npos, series.find("TZID")) << series;
}

TEST(ReadIcs, ARowNamesTheTimeAndTheAlarmItDrops) {
  // The event file holds days: a time of day and an alarm hours before go,
  // and the row says so with how the event is reminded instead.
  test::TimeZoneGuard zone("UTC");
  const std::vector<std::string> expected = {
      "add 2025-07-20 once warn 0 | Late call | at 23:30, alarm 30 minutes before, reminded on "
      "its day",
      "add 2025-07-25 once warn 0 | Dentist | at 09:00, alarm 1 day 12 hours before, reminded "
      "on its day",
      "add 2025-07-10 once warn 2 | Rent | ",
      // Of a whole day: on the day before at 09:00.
      "add 2025-07-12 once warn 1 | Party | alarm 15 hours before, reminded 1 day before",
      "add 2025-07-31 once warn 3 | Tax return | at 17:00, reminded 3 days before",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("timed-entries.ics"))));
  // The time where the day is read: 23:30 in UTC is the next day in Berlin.
  test::TimeZoneGuard berlin("Europe/Berlin");
  EXPECT_EQ(
      "add 2025-07-21 once warn 0 | Late call | at 01:30, alarm 30 minutes before, "
      "reminded on its day",
      Rows(Read(test::Fixture("timed-entries.ics")))[0]);
}

TEST(ReadIcs, WebCalendarWithLongFoldedLines) {
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::vector<std::string> expected = {
      "add 2026-06-12 yearly warn 0 | Wedding anniversary | next after 12/06/2010",
      // Escaped comma; the 30-minute alarm is no whole day.
      "add 2025-06-20 once warn 0 | Lunch, with Sam | at 12:00, alarm 30 minutes before, reminded "
      "on its day",
      "add 2025-07-01 monthly warn 3 | Pay the rent | next after 01/01/2024",
      // Left out on a day already past: the series goes on as the check's.
      "add 2025-06-16 weekly warn 0 | Yoga | next after 05/05/2025; at 07:30, reminded on its day",
      // Folded at 75 octets inside "ü" and "ä".
      "add 2025-07-01 once warn 0 | Geburtstagsfeier von Jürgen im Garten hinter dem Haus am "
      "See, mit Grillen, Kuchen und Musik bis spät in die Nacht | ",
      // libical drops the white space that ends a line.
      "skip 2025-08-01 | " + [] {
        std::string title;
        for (int i = 0; i < 17; ++i) title += "Very long title ";
        title.pop_back();
        return title;
      }() + " | the message is 271 bytes long",
      "add 2025-06-15 every day warn 0 | Vitamins | next after 01/01/2025; at 07:00, reminded on "
      "its day",
      "skip 2025-07-10 | Garden party | cancelled",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("web-calendar.ics"))));
}

TEST(ReadIcs, RepeatRulesKeptOrSkippedWithTheReason) {
  // Today is Sunday 15 June 2025; the start is Monday 2 June 2025.
  static const struct {
    const char* rule;
    const char* row;
  } cases[] = {
      {"FREQ=WEEKLY", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;BYDAY=MO;WKST=SU", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYMONTHDAY=2", "add 2025-07-02 monthly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=2", "add 2026-06-02 yearly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;INTERVAL=1", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;INTERVAL=2", "add 2025-06-16 every 2 weeks warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;INTERVAL=3", "add 2025-09-02 every 3 months warn 0 | Event | next after 02/06/2025"},
      {"FREQ=YEARLY;INTERVAL=4", "add 2029-06-02 every 4 years on 2 June warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYDAY=-1FR", "add 2025-06-27 the last Friday of each month warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYDAY=1MO", "add 2025-07-07 the 1st Monday of each month warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;BYDAY=MO,TH", "add 2025-06-16 every week on Monday and Thursday warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;BYDAY=TU", "add 2025-06-17 every Tuesday warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", "add 2025-06-30 the last day of each month warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYMONTHDAY=2,16", "add 2025-06-16 the 2nd and 16th of each month warn 0 | Event | next after 02/06/2025"},
      {"FREQ=YEARLY;BYMONTH=6,12", "add 2025-12-02 every year, by its own rule warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYSETPOS=1;BYDAY=MO,TU", "add 2025-07-01 every month, by its own rule warn 0 | Event | next after 02/06/2025"},
      {"FREQ=YEARLY;BYYEARDAY=153", "add 2026-06-02 on day 153 of the year warn 0 | Event | next after 02/06/2025"},
      {"FREQ=DAILY", "add 2025-06-15 every day warn 0 | Event | next after 02/06/2025"},
      {"FREQ=HOURLY", "skip 2025-06-02 | Event | several times a day"},
      {"FREQ=DAILY;BYHOUR=8,20", "skip 2025-06-02 | Event | several times a day"},
      // An end that changes what the check would do is no weekly event but
      // a series...
      {"FREQ=WEEKLY;COUNT=4", "add 2025-06-16 every week, 4 times warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;UNTIL=20250630", "add 2025-06-16 every week, until 30/06/2025 warn 0 | Event | next after 02/06/2025"},
      // ... but with one occurrence left a one-off event does the same.
      {"FREQ=WEEKLY;COUNT=3", "add 2025-06-16 once warn 0 | Event | the last of its series"},
      {"FREQ=WEEKLY;UNTIL=20250620", "add 2025-06-16 once warn 0 | Event | the last of its series"},
      {"FREQ=WEEKLY;COUNT=2", "skip 2025-06-02 | Event | ended 2025"},
      {"FREQ=YEARLY;UNTIL=20190101", "skip 2025-06-02 | Event | ended 2019"},
      {"FREQ=MONTHLY;COUNT=300", "add 2025-07-02 every month, 300 times warn 0 | Event | next after 02/06/2025"},
  };
  for (const auto& c : cases) {
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250602", std::string("RRULE:") + c.rule,
                                      "SUMMARY:Event"}));
    ASSERT_EQ(1u, items.size()) << c.rule;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.rule;
  }
}

// How each rule Brimday cannot keep is named: as what it does.
TEST(ReadIcs, ARuleThatCannotBeKeptIsNamedAsWhatItDoes) {
  // Today is Sunday 15 June 2025; the start is Monday 2 June 2025.
  static const struct {
    const char* rule;
    const char* reason;
  } cases[] = {
      {"FREQ=DAILY", "every day"},
      {"FREQ=DAILY;INTERVAL=2", "every 2 days"},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "on weekdays"},
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "on weekdays"},
      {"FREQ=WEEKLY;BYDAY=SA,SU", "at weekends"},
      {"FREQ=WEEKLY;BYDAY=TU,TH,SA", "on Tuesday, Thursday and Saturday"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", "every 2 weeks"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", "on Tuesday and Thursday every 2 weeks"},
      {"FREQ=MONTHLY;BYDAY=TH;BYSETPOS=3", "the third Thursday"},
      {"FREQ=MONTHLY;BYDAY=TH", "every Thursday"},
      {"FREQ=MONTHLY;INTERVAL=3;BYDAY=-2FR", "the second to last Friday every 3 months"},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", "the first Monday and the third Monday"},
      {"FREQ=MONTHLY;BYMONTHDAY=-3", "day 3 from the end of the month"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", "on day 15 of the month"},
      {"FREQ=YEARLY;BYDAY=20MO", "the 20th Monday of the year"},
      {"FREQ=YEARLY;BYDAY=-1SU", "the last Sunday of the year"},
      {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "the fourth Thursday of November"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", "on day 15 of March"},
      {"FREQ=YEARLY;BYWEEKNO=20", "in week 20 of the year"},
      {"FREQ=MINUTELY;INTERVAL=30", "several times a day"},
      {"FREQ=DAILY;BYHOUR=8,20", "several times a day"},
      // A series that has ended says so before anything else.
      {"FREQ=DAILY;UNTIL=20050301", "ended 2005"},
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=1", "ended 2025"},
      {"FREQ=MONTHLY;BYDAY=TH;BYSETPOS=3;UNTIL=20240101", "ended 2024"},
      {"FREQ=DAILY;COUNT=20", "every day"},
  };
  // As a reader that keeps no series reads it (the sync's).
  ImportOptions records_only = FixtureOptions();
  records_only.keep_series = false;
  for (const auto& c : cases) {
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250602", std::string("RRULE:") + c.rule,
                                      "SUMMARY:Event"}),
                            records_only);
    ASSERT_EQ(1u, items.size()) << c.rule;
    EXPECT_EQ(std::string("skip 2025-06-02 | Event | ") + c.reason, test::Row(items[0])) << c.rule;
  }
}

// A rule that cannot be read is never taken for no rule at all: the event
// is skipped, quoting it.
TEST(ReadIcs, ARuleThatCannotBeReadSkipsItsEvent) {
  static const char* const rules[] = {"FREQ=FORTNIGHTLY", "FREQ=WEEKLY;BYDAY=XX",
                                      "FREQ=WEEKLY;COUNT=abc", "FREQ=MONTHLY;BYMONTHDAY=40",
                                      "W1 XX #0", "Q1 #0"};
  for (const char* rule : rules) {
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250702", std::string("RRULE:") + rule,
                                      "SUMMARY:Event"}));
    ASSERT_EQ(1u, items.size()) << rule;
    EXPECT_EQ(std::string("skip 2025-07-02 | Event | a repeat rule that cannot be read: ") + rule,
              test::Row(items[0]))
        << rule;
  }
  // One unreadable rule beside a readable one is still two rules.
  const auto two = Read(Calendar({"DTSTART;VALUE=DATE:20250702", "RRULE:FREQ=WEEKLY",
                                  "RRULE:FREQ=FORTNIGHTLY", "SUMMARY:Event"}));
  EXPECT_EQ("skip 2025-07-02 | Event | several repeat rules", test::Row(two.at(0)));
}

// vCalendar 1.0 rules: those Brimday can keep are kept as their RFC 5545
// rule would be (#N a count, #0 for ever, an end date, #2 without either);
// the others are named.
TEST(ReadIcs, VcalendarRulesAsTheRulesTheyMean) {
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::vector<std::string> expected = {
      "add 2025-06-16 weekly warn 0 | Weekly review | next after 03/06/2024; at 09:00, reminded "
      "on its day",
      "add 2025-06-15 monthly warn 0 | Pay the rent | next after 15/03/2024",
      "add 2026-03-20 yearly warn 0 | Spring cleaning | next after 20/03/2010",
      "skip 2025-06-10 | Vitamins | every day",
      "skip 2025-06-02 | Evening class | ends 30/06/2025",
      "add 2025-06-16 once warn 0 | Short course | the last of its series; at 18:00, reminded on "
      "its day",
      "skip 2005-01-14 | Board meeting | ended 2009",
      "skip 2025-06-03 | Choir | on Tuesday and Thursday every 2 weeks",
      "skip 2025-06-03 | Gym | on Tuesday and Thursday",
      "skip 2025-06-01 | Odd rule | a repeat rule that cannot be read: Q1 #0",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("organizer-1.0.vcs"))));
  static const struct {
    const char* rule;
    const char* row;
  } cases[] = {
      // No count nor end date: twice.
      {"W1 MO", "skip 2025-06-02 | Event | ended 2025"},
      {"W1", "skip 2025-06-02 | Event | ended 2025"},
      {"W1 #4", "skip 2025-06-02 | Event | ends 23/06/2025"},
      {"W1 MO 20250620", "add 2025-06-16 once warn 0 | Event | the last of its series"},
      {"MD1 2 #0", "add 2025-07-02 monthly warn 0 | Event | next after 02/06/2025"},
      {"MD1 LD #0", "skip 2025-06-02 | Event | the last day of the month"},
      {"MP1 1+ MO #0", "skip 2025-06-02 | Event | the first Monday"},
      {"YD1 153 #0", "skip 2025-06-02 | Event | on day 153 of the year"},
      {"D2 #0", "skip 2025-06-02 | Event | every 2 days"},
      {"YM1 6 #0", "add 2026-06-02 yearly warn 0 | Event | next after 02/06/2025"},
  };
  for (const auto& c : cases) {
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250602", std::string("RRULE:") + c.rule,
                                      "SUMMARY:Event"}));
    ASSERT_EQ(1u, items.size()) << c.rule;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.rule;
  }
}

TEST(ReadIcs, MalformedRulesAndAJournalEntry) {
  const std::vector<std::string> expected = {
      "skip 2025-06-02 | Cleaning rota | a repeat rule that cannot be read: FREQ=FORTNIGHTLY",
      "skip 2025-06-02 | Piano lesson | a repeat rule that cannot be read: FREQ=WEEKLY;BYDAY=XX",
      "skip 2025-06-02 | Physio | a repeat rule that cannot be read: FREQ=WEEKLY;COUNT=abc",
      "skip 2025-06-02 | Meter reading | a repeat rule that cannot be read: "
      "FREQ=MONTHLY;BYMONTHDAY=40",
      "skip 2025-06-02 | Old organizer rule | the first Monday",
      "skip 2025-06-01 | Notes from the meeting | a journal entry",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("malformed-rules.ics"))));
}

TEST(ReadIcs, WhatElseIsSkipped) {
  static const struct {
    std::vector<std::string> lines;
    const char* row;
  } cases[] = {
      {{"DTSTART;VALUE=DATE:20250614", "SUMMARY:Event"}, "skip 2025-06-14 | Event | in the past"},
      {{"DTSTART;VALUE=DATE:20250615", "SUMMARY:Event"}, "add 2025-06-15 once warn 0 | Event | "},
      {{"DTSTART;VALUE=DATE:20250701"}, "skip 2025-07-01 |  | no summary"},
      {{"SUMMARY:Event"}, "skip - | Event | no start date"},
      {{"DTSTART;VALUE=DATE:20250701", "SUMMARY:Two\\nlines"},
       "skip 2025-07-01 | Two\nlines | the message holds a line break"},
      {{"DTSTART;VALUE=DATE:20250701", "SUMMARY:Bell\x07"},
       "skip 2025-07-01 | Bell\x07 | the message holds a control character (0x07)"},
      {{"DTSTART;VALUE=DATE:20250701", "SUMMARY:********************"},
       "skip 2025-07-01 | ******************** | the message cannot be the separator line of "
       "twenty asterisks"},
      {{"DTSTART;VALUE=DATE:20250701", "RECURRENCE-ID;VALUE=DATE:20250701", "SUMMARY:Event"},
       "skip 2025-07-01 | Event | one changed occurrence of a series"},
      {{"DTSTART;VALUE=DATE:20250701", "RDATE;VALUE=DATE:20250801", "SUMMARY:Event"},
       "add 2025-07-01 on a list of dates warn 0 | Event | "},
      {{"DTSTART;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY", "EXDATE;VALUE=DATE:20250623",
        "SUMMARY:Event"},
       "add 2025-06-16 every week (except 1 date) warn 0 | Event | next after 02/06/2025"},
      // Over before today: nothing to remind of.
      {{"DTSTART;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY;UNTIL=20250630", "EXDATE;VALUE=DATE:20250616",
        "EXDATE;VALUE=DATE:20250623", "EXDATE;VALUE=DATE:20250630", "SUMMARY:Event"},
       "skip 2025-06-02 | Event | no occurrence today or later"},
      {{"DTSTART;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY", "RRULE:FREQ=MONTHLY",
        "SUMMARY:Event"},
       "skip 2025-06-02 | Event | several repeat rules"},
      {{"DTSTART;VALUE=DATE:20250701", "STATUS:CANCELLED", "SUMMARY:Event"},
       "skip 2025-07-01 | Event | cancelled"},
  };
  for (const auto& c : cases) {
    const auto items = Read(Calendar(c.lines));
    ASSERT_EQ(1u, items.size()) << c.row;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.row;
  }
}

TEST(ReadIcs, WarningDaysAndAcknowledgementFromTheAlarms) {
  test::TimeZoneGuard zone("UTC");
  static const struct {
    std::vector<std::string> alarms;  // TRIGGER and ACKNOWLEDGED lines, one alarm each
    const char* row;
  } cases[] = {
      {{}, "add 2025-07-10 once warn 4 | Event | "},  // --warn 4
      {{"TRIGGER:-P3D"}, "add 2025-07-10 once warn 3 | Event | "},
      {{"TRIGGER;RELATED=START:-P2W"}, "add 2025-07-10 once warn 14 | Event | "},
      {{"TRIGGER:-PT48H"}, "add 2025-07-10 once warn 2 | Event | "},
      {{"TRIGGER:PT0S"}, "add 2025-07-10 once warn 0 | Event | "},
      // An alarm falls on a day: its event starts at the first moment of its
      // own (Google's and Apple's "a day before at 9:00").
      {{"TRIGGER:-PT15M"},
       "add 2025-07-10 once warn 1 | Event | alarm 15 minutes before, reminded 1 day before"},
      {{"TRIGGER:-PT15H"},
       "add 2025-07-10 once warn 1 | Event | alarm 15 hours before, reminded 1 day before"},
      {{"TRIGGER:-P0DT15H0M0S"},
       "add 2025-07-10 once warn 1 | Event | alarm 15 hours before, reminded 1 day before"},
      {{"TRIGGER:-P2DT15H"},
       "add 2025-07-10 once warn 3 | Event | alarm 2 days 15 hours before, reminded 3 days before"},
      {{"TRIGGER:-PT24H"}, "add 2025-07-10 once warn 1 | Event | "},
      {{"TRIGGER:-PT0M"}, "add 2025-07-10 once warn 0 | Event | "},
      {{"TRIGGER:PT9H"}, "add 2025-07-10 once warn 0 | Event | "},
      {{"TRIGGER:PT23H59M59S"}, "add 2025-07-10 once warn 0 | Event | "},
      {{"TRIGGER:PT24H"}, "add 2025-07-10 once warn 4 | Event | "},
      // After the start is no warning; more than the most a person gives is
      // no event Brimday keeps.
      {{"TRIGGER:P1D"}, "add 2025-07-10 once warn 4 | Event | "},
      {{"TRIGGER:-P366D"}, "add 2025-07-10 once warn 366 | Event | "},
      {{"TRIGGER:-P367D"}, "skip 2025-07-10 | Event | an alarm more than 366 days before"},
      {{"TRIGGER;RELATED=END:-P5D"}, "add 2025-07-10 once warn 4 | Event | "},
      {{"TRIGGER;VALUE=DATE-TIME:20250701T090000Z"}, "add 2025-07-10 once warn 4 | Event | "},
      {{"TRIGGER:-P1D", "TRIGGER:-P6D", "TRIGGER:-PT1H"}, "add 2025-07-10 once warn 6 | Event | "},
      // Acknowledged on or after the day this occurrence's reminders start.
      {{"TRIGGER:-P3D\r\nACKNOWLEDGED:20250707T000000Z"},
       "add 2025-07-10 once warn 3 ack | Event | "},
      {{"TRIGGER:-P3D\r\nACKNOWLEDGED:20250706T235959Z"}, "add 2025-07-10 once warn 3 | Event | "},
      // Only the alarm that gives the warning days counts.
      {{"TRIGGER:-P1D\r\nACKNOWLEDGED:20250709T000000Z", "TRIGGER:-P3D"},
       "add 2025-07-10 once warn 3 | Event | "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {"DTSTART;VALUE=DATE:20250710", "SUMMARY:Event"};
    for (const std::string& alarm : c.alarms) {
      lines.push_back("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n" + alarm +
                      "\r\nEND:VALARM");
    }
    ImportOptions options = FixtureOptions();
    options.warn_days = 4;
    const auto items = Read(Calendar(lines), options);
    ASSERT_EQ(1u, items.size()) << c.row;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.row;
  }
}

TEST(ReadIcs, WarningDaysOfATimedStartOnlyFromWholeDays) {
  test::TimeZoneGuard zone("UTC");
  static const struct {
    const char* trigger;
    const char* row;
  } cases[] = {
      // The row names the time of day it drops, and an alarm at a time.
      {"-P2D", "add 2025-07-10 once warn 2 | Event | at 10:00, reminded 2 days before"},
      {"-PT48H", "add 2025-07-10 once warn 2 | Event | at 10:00, reminded 2 days before"},
      {"PT0S", "add 2025-07-10 once warn 0 | Event | at 10:00, reminded on its day"},
      // Of a time of day: the event's default.
      {"-PT15H",
       "add 2025-07-10 once warn 4 | Event | at 10:00, alarm 15 hours before, reminded 4 days "
       "before"},
      {"-P1DT1H",
       "add 2025-07-10 once warn 4 | Event | at 10:00, alarm 1 day 1 hour before, reminded 4 "
       "days before"},
  };
  for (const auto& c : cases) {
    ImportOptions options = FixtureOptions();
    options.warn_days = 4;
    const auto items =
        Read(Calendar({"DTSTART:20250710T100000Z", "SUMMARY:Event",
                       std::string("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:") +
                           c.trigger + "\r\nEND:VALARM"}),
             options);
    ASSERT_EQ(1u, items.size()) << c.trigger;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.trigger;
  }
}

TEST(ReadIcs, GoogleAlarmsOnWholeDays) {
  test::TimeZoneGuard zone("Europe/Berlin");
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-07-20 once warn 1 | Flight to Lisbon | alarm 15 hours before, reminded 1 "
                "day before",
                "add 2025-07-21 once warn 1 | Hotel check-in | alarm 15 hours before, reminded 1 "
                "day before",
                "add 2025-07-22 once warn 1 | Museum tickets | ",
                "add 2025-07-23 once warn 0 | Fly home | ",
                "add 2025-08-01 once warn 3 | Rent due | alarm 2 days 15 hours before, reminded 3 "
                "days before",
            }),
            Rows(Read(test::Fixture("google-all-day-alarms.ics"))));
}

TEST(ReadIcs, TimedStartsBecomeTheirLocalDate) {
  // The row names the local time it drops.
  static const struct {
    const char* zone;
    const char* start;
    const char* date;
    const char* time;
  } cases[] = {
      {"Europe/Berlin", "DTSTART:20250630T230000Z", "2025-07-01", "01:00"},
      {"America/New_York", "DTSTART:20250701T030000Z", "2025-06-30", "23:00"},
      {"America/New_York", "DTSTART;TZID=Europe/Berlin:20250701T080000", "2025-07-01", "02:00"},
      {"America/New_York", "DTSTART;TZID=Europe/Berlin:20250701T050000", "2025-06-30", "23:00"},
      // Floating, and a zone no one knows: the date as written.
      {"Asia/Tokyo", "DTSTART:20250701T230000", "2025-07-01", "23:00"},
      {"Asia/Tokyo", "DTSTART;TZID=Nowhere/Special:20250701T230000", "2025-07-01", "23:00"},
  };
  for (const auto& c : cases) {
    test::TimeZoneGuard zone(c.zone);
    const auto items = Read(Calendar({c.start, "SUMMARY:Event"}));
    ASSERT_EQ(1u, items.size()) << c.start;
    EXPECT_EQ(std::string("add ") + c.date + " once warn 0 | Event | at " + c.time +
                  ", reminded on its day",
              test::Row(items[0]))
        << c.zone << " " << c.start;
  }
}

TEST(ReadIcs, ExportsInUtf16AndWithAByteOrderMark) {
  // Outlook's "Unicode" export: UTF-16LE with its mark, a character beyond
  // the Basic Multilingual Plane written as a surrogate pair.
  EXPECT_EQ((std::vector<std::string>{
                "add 2028-08-01 once warn 0 | Zahnarzt \xE2\x80\x93 Dr. \xC3\x96zt\xC3\xBCrk | ",
                "add 2028-12-24 once warn 0 | Heiligabend \xF0\x9F\x8E\x84 | ",
            }),
            Rows(Read(test::Fixture("calendar-utf16le.ics"))));
  EXPECT_EQ((std::vector<std::string>{"add 2028-07-01 once warn 0 | R\xC3\xA9union d'\xC3\xA9quipe | "}),
            Rows(Read(test::Fixture("calendar-bom.ics"))));
  // UTF-16BE, without a mark, and U+0000 in UTF-16 is still a zero byte.
  std::string be;
  for (const char c : Calendar({"DTSTART;VALUE=DATE:20250701", "SUMMARY:Big"})) {
    be += '\0';
    be += c;
  }
  EXPECT_EQ((std::vector<std::string>{"add 2025-07-01 once warn 0 | Big | "}), Rows(Read(be)));
  try {
    Read(be + std::string("\0\0", 2));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ("test.ics holds a zero byte; it is not an iCalendar file", e.what());
  }
}

TEST(ReadIcs, OneCharacterSetForTheWholeFile) {
  // A stray byte in UTF-8 text is replaced, and the rest stays UTF-8.
  EXPECT_EQ((std::vector<std::string>{
                "add 2028-07-14 once warn 0 | \xE6\xB5\xB7\xE3\x81\xAE\xE6\x97\xA5 "
                "(2005\xE5\xB9\xB4\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE7\xA5\x9D\xE6\x97\xA5) | ",
                "add 2028-09-15 once warn 0 | \xE6\x95\xAC\xE8\x80\x81\xE3\x81\xAE\xE6\x97\xA5 "
                "\xEF\xBF\xBD \xE7\xA5\x9D\xE6\x97\xA5 | ",
                "add 2028-11-03 once warn 0 | \xE6\x96\x87\xE5\x8C\x96\xE3\x81\xAE\xE6\x97\xA5 | ",
            }),
            Rows(Read(test::Fixture("stray-byte.ics"))));
  // A file in Windows-1252 throughout is read as that, even a summary whose
  // bytes alone would pass for UTF-8 ("\xC3\xA9" is "\xC3\x83\xC2\xA9").
  const std::vector<ImportItem> items =
      Read("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
           "BEGIN:VEVENT\r\nUID:1@test\r\nDTSTART;VALUE=DATE:20250701\r\n"
           "SUMMARY:Caf\xE9 \x80 5\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:2@test\r\nDTSTART;VALUE=DATE:20250702\r\n"
           "SUMMARY:\xC3\xA9 M\xFCller \xDF\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-07-01 once warn 0 | Caf\xC3\xA9 \xE2\x82\xAC 5 | ",
                "add 2025-07-02 once warn 0 | \xC3\x83\xC2\xA9 M\xC3\xBCller \xC3\x9F | ",
            }),
            Rows(items));
}

TEST(ReadIcs, RefusesWhatIsNoCalendar) {
  static const struct {
    // A std::string rather than a C string, because one text holds a zero byte. Its length of 35
    // is given for the same reason: 17 bytes for the first line, 3 for the zero and its CRLF, 15
    // for the last. Without it the text would end at the zero.
    std::string text;
    const char* message;
  } cases[] = {
      {"", "test.ics holds no calendar (BEGIN:VCALENDAR); is it an iCalendar file?"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nEND:VCARD\r\n",
       "test.ics holds no calendar (BEGIN:VCALENDAR); is it an iCalendar file?"},
      {std::string("BEGIN:VCALENDAR\r\n\0\r\nEND:VCALENDAR\r\n", 35),
       "test.ics holds a zero byte; it is not an iCalendar file"},
  };
  for (const auto& c : cases) {
    try {
      Read(c.text);
      // Reached only when nothing was thrown; without it, text that is wrongly accepted would pass
      // the test unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(c.message, e.what());
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind());
    }
  }
}

TEST(ReadIcs, EveryCalendarOfTheTextAndNothingElse) {
  const std::string one = Calendar({"DTSTART;VALUE=DATE:20250701", "SUMMARY:One"});
  // A to-do with a start but no DUE: the start must not stand in for the missing date, so the row
  // shows "-".
  const std::string two = Calendar({"DTSTART;VALUE=DATE:20250702", "SUMMARY:Two"}, "VTODO");
  // A VTODO's DTSTART is not its due date.
  const std::string todo = Calendar({"DTSTART;VALUE=DATE:20250701", "DUE;VALUE=DATE:20250703",
                                     "SUMMARY:Three"}, "VTODO");
  // The three texts joined make three calendars in a row, and a reader that stopped after the
  // first would return one row. They share the UID 1@test, yet three items come back, so nothing
  // is merged by UID. The parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ((std::vector<std::string>{"add 2025-07-01 once warn 0 | One | ",
                                      "skip - | Two | a to-do without a due date",
                                      "add 2025-07-03 once warn 0 | Three | "}),
            Rows(Read(one + two + todo)));
}

}  // namespace
}  // namespace brimday

namespace brimday {
namespace {

TEST(ReadIcs, NamesFoldedAnywhere) {
  // Mozilla Calendar 1.0 and KOrganizer 3.1 fold inside a property's name.
  EXPECT_EQ((std::vector<std::string>{
                "add 2026-01-01 yearly warn 0 | New Year's Day | next after 01/01/2025",
                "add 2025-12-25 once warn 0 | Christmas Day | ",
                "skip 2025-10-31 | Reformation Day | cancelled",
            }),
            Rows(Read(test::Fixture("folded-names.ics"))));
}

TEST(ReadIcs, AppleSummariesEndingInALineBreak) {
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-08-12 once warn 0 | Anniversary | ",
                "add 2025-09-03 once warn 0 | Pick up the keys | ",
                // A break inside is still one no event can hold.
                "skip 2025-09-10 | Call the bank\nabout the loan | the message holds a line break",
            }),
            Rows(Read(test::Fixture("apple-summaries.ics"))));
}

TEST(ReadIcs, TrailingBreaksAndSpacesOfASummaryGo) {
  static const struct {
    const char* summary;  // as written, escaped
    const char* row;
  } cases[] = {
      {"SUMMARY:Anniversary\\n", "add 2025-07-01 once warn 0 | Anniversary | "},
      {"SUMMARY:Keys \\n\\n", "add 2025-07-01 once warn 0 | Keys | "},
      {"SUMMARY:Keys\\N \\n", "add 2025-07-01 once warn 0 | Keys | "},
      {"SUMMARY:\\n", "skip 2025-07-01 |  | no summary"},
      {"SUMMARY:\\nKeys", "skip 2025-07-01 | \nKeys | the message holds a line break"},
  };
  for (const auto& c : cases) {
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250701", c.summary}));
    ASSERT_EQ(1u, items.size()) << c.summary;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.summary;
  }
}

TEST(ReadIcs, ACalendarCutShortKeepsEveryWholeEntry) {
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-07-04 once warn 0 | Independence Day | ",
                "add 2025-09-01 yearly warn 0 | Anna's birthday | ",
                "note - |  | the file ends early",
            }),
            Rows(Read(test::Fixture("cut-after-event.ics"))));
  // Its last entry cut: skipped, named by what there is of it.
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-07-04 once warn 0 | Independence Day | ",
                "skip 2025-09-01 | Anna's birthday | the file ends early",
            }),
            Rows(Read(test::Fixture("cut-inside-event.ics"))));
}

TEST(ReadIcs, WhereverTheTextEndsEarly) {
  const std::string whole =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
      "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250701\r\nSUMMARY:One\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=Europe/Berlin:20250702T090000\r\nSUMMARY:Two\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const std::string one = "add 2025-07-01 once warn 0 | One | ";
  const std::string two = "add 2025-07-02 once warn 1 | Two | at 10:00, reminded 1 day before";
  static const struct {
    const char* cut_after;  // the text ends right after this
    std::vector<std::string> rows;
  } cases[] = {
      {"END:VEVENT\r\nEND:VCAL", {one, two, "note - |  | the file ends early"}},
      {"END:VALARM\r\nEND:VEVENT\r\n", {one, two, "note - |  | the file ends early"}},
      {"END:VALARM\r\nEND:VEV", {one, "skip 2025-07-02 | Two | the file ends early"}},
      {"TRIGGER:-P", {one, "skip 2025-07-02 | Two | the file ends early"}},
      {"SUMMARY:Tw", {one, "skip 2025-07-02 | Tw | the file ends early"}},
      {"SUMMARY:One\r\nEND:VEVENT\r\n", {one, "note - |  | the file ends early"}},
      {"SUMMARY:One\r\n", {"skip 2025-07-01 | One | the file ends early"}},
      {"TZOFFSETTO:+0100\r\n", {"note - |  | the file ends early"}},
  };
  test::TimeZoneGuard zone("Europe/Berlin");
  for (const auto& c : cases) {
    const size_t at = whole.find(c.cut_after);
    ASSERT_NE(std::string::npos, at) << c.cut_after;
    EXPECT_EQ(c.rows, Rows(Read(whole.substr(0, at + std::strlen(c.cut_after))))) << c.cut_after;
  }
}

TEST(ReadIcs, ASeriesWithOccurrencesChangedAheadIsKeptWithItsChanges) {
  EXPECT_EQ((std::vector<std::string>{
                // Cancelled on 24 June and moved on 1 July, both to come: a
                // series, its changes part of it.
                "add 2025-06-17 every week warn 0 | Choir | next after 07/01/2025",
                // Changed in March and May only: the series goes on as the check's.
                "add 2025-07-10 monthly warn 0 | Book club | next after 10/01/2025",
                "skip 2025-03-12 | Book club | one changed occurrence of a series",
                "skip 2025-05-10 | Book club | one changed occurrence of a series",
            }),
            Rows(Read(test::Fixture("changed-occurrences.ics"))));
}

TEST(ReadIcs, WhichChangedOccurrencesMakeASeries) {
  // Today is 15 June 2025; the series is weekly on Mondays from 2 June.
  static const struct {
    std::vector<std::string> change;  // the changed occurrence's lines
    std::vector<std::string> rows;    // what the series and its change become
  } cases[] = {
      {{"RECURRENCE-ID;VALUE=DATE:20250616", "DTSTART;VALUE=DATE:20250616"},
       {"add 2025-06-16 every week warn 0 | Event | next after 02/06/2025"}},
      {{"RECURRENCE-ID;VALUE=DATE:20250616", "DTSTART;VALUE=DATE:20250618"},
       {"add 2025-06-18 every week warn 0 | Event | next after 02/06/2025"}},
      {{"RECURRENCE-ID;VALUE=DATE:20250616", "DTSTART;VALUE=DATE:20250616", "STATUS:CANCELLED"},
       {"add 2025-06-23 every week warn 0 | Event | next after 02/06/2025"}},
      // A past occurrence moved to today or later.
      {{"RECURRENCE-ID;VALUE=DATE:20250609", "DTSTART;VALUE=DATE:20250615"},
       {"add 2025-06-15 every week warn 0 | Event | next after 02/06/2025"}},
      // One changing all after it: no series follows that.
      {{"RECURRENCE-ID;RANGE=THISANDFUTURE;VALUE=DATE:20250609", "DTSTART;VALUE=DATE:20250610"},
       {"skip 2025-06-02 | Event | changes its occurrences from 09/06/2025",
        "skip 2025-06-10 | Event | one changed occurrence of a series"}},
      // Timed, in UTC.
      {{"RECURRENCE-ID:20250616T090000Z", "DTSTART:20250617T100000Z"},
       {"add 2025-06-17 every week warn 0 | Event | next after 02/06/2025"}},
      // Past only: the check's own weekly event.
      {{"RECURRENCE-ID;VALUE=DATE:20250609", "DTSTART;VALUE=DATE:20250610"},
       {"add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025",
        "skip 2025-06-10 | Event | one changed occurrence of a series"}},
      {{"RECURRENCE-ID;VALUE=DATE:20250609", "DTSTART;VALUE=DATE:20250609", "STATUS:CANCELLED"},
       {"add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025",
        "skip 2025-06-09 | Event | one changed occurrence of a series"}},
  };
  test::TimeZoneGuard zone("UTC");
  for (const auto& c : cases) {
    std::string text = Calendar({"DTSTART;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY", "SUMMARY:Event"});
    std::string change = "BEGIN:VEVENT\r\nUID:1@test\r\nSUMMARY:Event\r\n";
    for (const std::string& line : c.change) change += line + "\r\n";
    text.insert(text.find("END:VCALENDAR"), change + "END:VEVENT\r\n");
    const auto items = Read(text);
    EXPECT_EQ(c.rows, Rows(items)) << c.change[0];
    if (items[0].series != nullptr) {
      EXPECT_EQ(1u, items[0].series->overrides.size()) << c.change[0];
    }
    // A change of another series changes nothing.
    const std::string other = [&] {
      std::string t = text;
      const size_t at = t.rfind("UID:1@test");
      return t.replace(at, 10, "UID:2@test");
    }();
    EXPECT_EQ("add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025",
              test::Row(Read(other)[0]))
        << c.change[0];
  }
}

TEST(ReadIcs, FoldsInsideTheLinesThatFrameAnEntry) {
  static const struct {
    const char* begin;
    const char* end;
  } cases[] = {
      {"BEGI\r\n N:VEVENT", "END:VEVENT"},
      {"BEGIN:VEVENT", "END:VEV\r\n ENT"},
      {"BEGIN:\r\n\tVEVENT", "E\r\n ND\r\n :VEVENT"},
  };
  for (const auto& c : cases) {
    // A second event framed as usual: the reader splits the text, and a
    // frame it misread would lose both.
    const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + c.begin +
                             "\r\nDTSTA\r\n RT;VALUE=DATE:20250701\r\nSUMMARY:One\r\n" + c.end +
                             "\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250702\r\nSUMMARY:Two\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ((std::vector<std::string>{"add 2025-07-01 once warn 0 | One | ",
                                        "add 2025-07-02 once warn 0 | Two | "}),
              Rows(Read(text)))
        << c.begin << " " << c.end;
  }
}

}  // namespace
}  // namespace brimday
