// Reading iCalendar files: the fixtures in the shapes common producers
// write, and each rule for what is kept, how, and what is skipped and why.

#include <gtest/gtest.h>

#include "calendar/ics_file.h"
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
  // The expected dates of timed events hold for this zone only: the New York call would keep its
  // own date if read there.
  test::TimeZoneGuard zone("Europe/Berlin");
  // An added series shows its next occurrence, with the original start in the note; a skipped one
  // shows its start. The team meeting began on Monday 6 January, and the first Monday from Sunday
  // 15 June on is the 16th. The birthday of 2 March has passed this year, so it moves to 2026.
  const std::vector<std::string> expected = {
      // Timed in Berlin; of the alarms 15 minutes and 2 days before, the
      // earliest whole-day one counts.
      "add 2025-07-03 once warn 2 | Dentist | ",
      "add 2025-06-16 weekly warn 0 | Team meeting | next after 06/01/2025",
      "skip 2025-01-09 | Sprint review | every 2 weeks",
      "skip 2025-01-31 | Book club | the last Friday",
      // Acknowledged in February for the occurrence then, not for the next.
      "add 2026-03-02 yearly warn 7 | Mum's birthday | next after 02/03/1950",
      "skip 2018-10-05 | Italian course | ended 2019",
      "skip 2025-06-01 | Evening class | ends 03/08/2025",
      "skip 2024-11-20 | Concert | in the past",
      // 20:00 in New York is 02:00 the next day in Berlin.
      "add 2025-07-01 once warn 1 | Call New York office | ",
      "add 2025-07-31 once warn 7 | Tax return | ",
      "skip - | Clear the attic | a to-do without a due date",
      "skip 2025-06-20 | Renew passport | done",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("desktop-calendar.ics"))));
}

TEST(ReadIcs, WebCalendarWithLongFoldedLines) {
  test::TimeZoneGuard zone("Europe/Berlin");
  // The anniversary of 12 June passed three days before today, so its next date is in 2026; the
  // rent, due on the 1st of each month, comes next on 1 July.
  const std::vector<std::string> expected = {
      "add 2026-06-12 yearly warn 0 | Wedding anniversary | next after 12/06/2010",
      // Escaped comma; the 30-minute alarm is no whole day.
      "add 2025-06-20 once warn 0 | Lunch, with Sam | ",
      "add 2025-07-01 monthly warn 3 | Pay the rent | next after 01/01/2024",
      // Left out on a day already past: the series goes on as the check's.
      "add 2025-06-16 weekly warn 0 | Yoga | next after 05/05/2025",
      // Folded at 75 octets inside "ü" and "ä".
      "add 2025-07-01 once warn 0 | Geburtstagsfeier von Jürgen im Garten hinter dem Haus am "
      "See, mit Grillen, Kuchen und Musik bis spät in die Nacht | ",
      // libical drops the white space that ends a line.
      "skip 2025-08-01 | " + [] {
        std::string title;
        // The piece is 16 bytes long, so 17 of them make 272; without the final space 271 remain,
        // the number the reason names.
        for (int i = 0; i < 17; ++i) title += "Very long title ";
        title.pop_back();
        return title;
      }() + " | the message is 271 bytes long",
      "skip 2025-01-01 | Vitamins | every day",
      "skip 2025-07-10 | Garden party | cancelled",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("web-calendar.ics"))));
}

TEST(ReadIcs, RepeatRulesKeptOrSkippedWithTheReason) {
  // Today is Sunday 15 June 2025; the start is Monday 2 June 2025.
  static const struct {
    // The value after "RRULE:". A BY part that only repeats what the start says, such as BYDAY=MO
    // or BYMONTHDAY=2 for Monday 2 June, leaves a plain series that can be kept. BYDAY=1MO also
    // fits the start, but the first Monday falls on a different day from month to month.
    // BYYEARDAY=153 is 2 June as well, yet that part is not taken at all.
    const char* rule;
    // What an end does depends on the occurrences left from today on. The weekly series falls on
    // 2, 9, 16 and 23 June. COUNT=4 leaves two, so it is skipped; COUNT=3 leaves the 16th alone,
    // which becomes a single event; COUNT=2 leaves none and has ended. For COUNT=300 the last date
    // lies 299 months after June 2025, in May 2050.
    const char* row;
  } cases[] = {
      {"FREQ=WEEKLY", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;BYDAY=MO;WKST=SU", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=MONTHLY;BYMONTHDAY=2", "add 2025-07-02 monthly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=2", "add 2026-06-02 yearly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;INTERVAL=1", "add 2025-06-16 weekly warn 0 | Event | next after 02/06/2025"},
      {"FREQ=WEEKLY;INTERVAL=2", "skip 2025-06-02 | Event | every 2 weeks"},
      {"FREQ=MONTHLY;INTERVAL=3", "skip 2025-06-02 | Event | every 3 months"},
      {"FREQ=YEARLY;INTERVAL=4", "skip 2025-06-02 | Event | every 4 years"},
      {"FREQ=MONTHLY;BYDAY=-1FR", "skip 2025-06-02 | Event | the last Friday"},
      {"FREQ=MONTHLY;BYDAY=1MO", "skip 2025-06-02 | Event | the first Monday"},
      {"FREQ=WEEKLY;BYDAY=MO,TH", "skip 2025-06-02 | Event | on several days of the week"},
      {"FREQ=WEEKLY;BYDAY=TU", "skip 2025-06-02 | Event | every Tuesday"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", "skip 2025-06-02 | Event | the last day of the month"},
      {"FREQ=MONTHLY;BYMONTHDAY=2,16", "skip 2025-06-02 | Event | on several days of the month"},
      {"FREQ=YEARLY;BYMONTH=6,12", "skip 2025-06-02 | Event | in some months only"},
      {"FREQ=MONTHLY;BYSETPOS=1;BYDAY=MO,TU", "skip 2025-06-02 | Event | on several days of the week"},
      {"FREQ=YEARLY;BYYEARDAY=153", "skip 2025-06-02 | Event | a repeat rule Brimday cannot keep"},
      {"FREQ=DAILY", "skip 2025-06-02 | Event | every day"},
      {"FREQ=HOURLY", "skip 2025-06-02 | Event | several times a day"},
      // An end that changes what the check would do is no weekly event...
      {"FREQ=WEEKLY;COUNT=4", "skip 2025-06-02 | Event | ends 23/06/2025"},
      {"FREQ=WEEKLY;UNTIL=20250630", "skip 2025-06-02 | Event | ends 30/06/2025"},
      // ... but with one occurrence left a one-off event does the same.
      {"FREQ=WEEKLY;COUNT=3", "add 2025-06-16 once warn 0 | Event | the last of its series"},
      {"FREQ=WEEKLY;UNTIL=20250620", "add 2025-06-16 once warn 0 | Event | the last of its series"},
      {"FREQ=WEEKLY;COUNT=2", "skip 2025-06-02 | Event | ended 2025"},
      {"FREQ=YEARLY;UNTIL=20190101", "skip 2025-06-02 | Event | ended 2019"},
      {"FREQ=MONTHLY;COUNT=300", "skip 2025-06-02 | Event | ends 02/05/2050"},
  };
  for (const auto& c : cases) {
    // The start is an all-day date, so no time zone has to be fixed for this test.
    const auto items = Read(Calendar({"DTSTART;VALUE=DATE:20250602", std::string("RRULE:") + c.rule,
                                      "SUMMARY:Event"}));
    // Guards the index below, and checks that a series gives one item, not one for each
    // occurrence.
    ASSERT_EQ(1u, items.size()) << c.rule;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.rule;
  }
}

TEST(ReadIcs, WhatElseIsSkipped) {
  static const struct {
    // Each case has one thing wrong, apart from the second: an event due today is still added,
    // while one due the day before is in the past.
    std::vector<std::string> lines;
    // The row keeps the date and message that could be read, even a message that is itself the
    // reason, with its line break or control character left as it is. The EXDATE case is skipped
    // because 23 June is an occurrence still to come; the Yoga series of the web calendar, whose
    // left-out day is past, is kept.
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
       "skip 2025-07-01 | Event | on a list of dates"},
      {{"DTSTART;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY", "EXDATE;VALUE=DATE:20250623",
        "SUMMARY:Event"},
       "skip 2025-06-02 | Event | leaves out 23/06/2025"},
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
  // With UTC as the local zone, the day of an ACKNOWLEDGED time is the same in both, so the cases
  // one second apart fall on either side of midnight as written.
  test::TimeZoneGuard zone("UTC");
  static const struct {
    std::vector<std::string> alarms;  // TRIGGER and ACKNOWLEDGED lines, one alarm each
    // An alarm counts when it lies a whole number of days before the start, or right at it: -PT48H
    // gives 2 and PT0S gives 0. One of 15 minutes, one after the start, one tied to the end and
    // one at a fixed time are passed over. Of several that count the earliest wins, so 1 day, 6
    // days and 1 hour give 6. For 3 days before 10 July the reminders start on 7 July, and an
    // acknowledgement counts from that midnight on.
    const char* row;
  } cases[] = {
      {{}, "add 2025-07-10 once warn 4 | Event | "},  // --warn 4
      {{"TRIGGER:-P3D"}, "add 2025-07-10 once warn 3 | Event | "},
      {{"TRIGGER;RELATED=START:-P2W"}, "add 2025-07-10 once warn 14 | Event | "},
      {{"TRIGGER:-PT48H"}, "add 2025-07-10 once warn 2 | Event | "},
      {{"TRIGGER:-PT15M"}, "add 2025-07-10 once warn 4 | Event | "},
      {{"TRIGGER:PT0S"}, "add 2025-07-10 once warn 0 | Event | "},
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
      // ACTION and DESCRIPTION are there because RFC 5545 asks for them in a display alarm. The
      // block ends without CRLF, as Calendar adds it.
      lines.push_back("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n" + alarm +
                      "\r\nEND:VALARM");
    }
    ImportOptions options = FixtureOptions();
    // No alarm in the table stands for 4 days, so a 4 in a row can only be this default. Left at
    // 0, it could not be told from the alarm at the start itself.
    options.warn_days = 4;
    const auto items = Read(Calendar(lines), options);
    ASSERT_EQ(1u, items.size()) << c.row;
    EXPECT_EQ(c.row, test::Row(items[0])) << c.row;
  }
}

TEST(ReadIcs, TimedStartsBecomeTheirLocalDate) {
  static const struct {
    // The local zone of the machine reading the file, which decides the date. 23:00 UTC on 30 June
    // is 01:00 on 1 July in Berlin, two hours ahead in summer; 03:00 UTC on 1 July is still 23:00
    // on 30 June in New York, four hours behind.
    const char* zone;
    // With a TZID the time is first taken in that zone: 08:00 in Berlin is 02:00 in New York on
    // the same day, but 05:00 is 23:00 on the day before. The two Tokyo cases would move to 2 July
    // if their 23:00 were read as UTC.
    const char* start;
    const char* date;
  } cases[] = {
      {"Europe/Berlin", "DTSTART:20250630T230000Z", "2025-07-01"},
      {"America/New_York", "DTSTART:20250701T030000Z", "2025-06-30"},
      {"America/New_York", "DTSTART;TZID=Europe/Berlin:20250701T080000", "2025-07-01"},
      {"America/New_York", "DTSTART;TZID=Europe/Berlin:20250701T050000", "2025-06-30"},
      // Floating, and a zone no one knows: the date as written.
      {"Asia/Tokyo", "DTSTART:20250701T230000", "2025-07-01"},
      {"Asia/Tokyo", "DTSTART;TZID=Nowhere/Special:20250701T230000", "2025-07-01"},
  };
  for (const auto& c : cases) {
    // Made inside the loop, before the text is read, so that each case is read under its own zone.
    test::TimeZoneGuard zone(c.zone);
    const auto items = Read(Calendar({c.start, "SUMMARY:Event"}));
    ASSERT_EQ(1u, items.size()) << c.start;
    EXPECT_EQ(std::string("add ") + c.date + " once warn 0 | Event | ", test::Row(items[0]))
        << c.zone << " " << c.start;
  }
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
