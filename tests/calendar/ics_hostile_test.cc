// Calendars made to hurt their reader, from a file or a server: time zones
// whose rules libical would expand without end, dates at the ends of what an
// event can hold, lines of megabytes. Each is read, or skipped with its
// reason, and the rest of the calendar with it; none stops the whole file.
// Without the limits some of these never finish: ctest's TIMEOUT on these
// tests makes that a failure instead of a hang.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/ics_file.h"
#include "calendar/vevent.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using test::FixtureOptions;
using test::Rows;

std::vector<ImportItem> Read(const std::string& text) {
  return ReadIcs(text, "test.ics", FixtureOptions());
}

// A calendar of the lines given (CRLF added), and after them an event that
// is always read: what goes wrong with the first stays with it.
std::string CalendarWith(const std::vector<std::string>& lines) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text +
         "BEGIN:VEVENT\r\nUID:other@test\r\nDTSTART;VALUE=DATE:20250701\r\nSUMMARY:Other\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

constexpr char kOther[] = "add 2025-07-01 once warn 0 | Other | ";

// The lines of an event (CRLF added).
std::vector<std::string> Event(const std::vector<std::string>& lines) {
  std::vector<std::string> event{"BEGIN:VEVENT", "UID:1@test"};
  event.insert(event.end(), lines.begin(), lines.end());
  event.push_back("END:VEVENT");
  return event;
}

// A VTIMEZONE named tzid of one STANDARD part with these lines.
std::vector<std::string> Zone(const std::string& tzid, const std::vector<std::string>& part) {
  std::vector<std::string> zone{"BEGIN:VTIMEZONE", "TZID:" + tzid, "BEGIN:STANDARD",
                                "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100"};
  zone.insert(zone.end(), part.begin(), part.end());
  zone.insert(zone.end(), {"END:STANDARD", "END:VTIMEZONE"});
  return zone;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadIcs, AZoneThatChangesEverySecondIsRefusedByName) {
  const std::vector<ImportItem> items = Read(test::Fixture("zone-every-second.ics"));
  EXPECT_EQ((std::vector<std::string>{
                "skip 2025-07-01 | Meeting | a time zone (Every/Second) whose rules change the "
                "clocks too often"}),
            Rows(items));
}

TEST(ReadIcs, TimeZoneRulesLibicalWouldExpandWithoutEndAreRefused) {
  test::TimeZoneGuard guard("UTC");
  const std::string refused =
      "skip 2025-07-01 | Meeting | a time zone (Fast) whose rules change the clocks too often";
  // 10:00 in Fast, an hour ahead of UTC; the row names the time it drops.
  const std::string read = "add 2025-07-01 once warn 0 | Meeting | at 09:00, reminded on its day";
  const std::vector<std::string> in_fast =
      Event({"DTSTART;TZID=Fast:20250701T100000", "SUMMARY:Meeting"});
  const std::string yearly_from_1601 = "DTSTART:16010101T000000";
  std::vector<std::string> six_parts{"BEGIN:VTIMEZONE", "TZID:Fast"};
  for (int i = 0; i < 6; ++i) {
    six_parts.insert(six_parts.end(), {"BEGIN:DAYLIGHT", "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200",
                                       "DTSTART:00010301T020000",
                                       "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "END:DAYLIGHT"});
  }
  six_parts.push_back("END:VTIMEZONE");
  static const std::string kLongValue(70000, 'x');
  const struct {
    std::vector<std::string> lines;
    std::string row;
  } cases[] = {
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=SECONDLY"}), in_fast), refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=MINUTELY"}), in_fast), refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=HOURLY"}), in_fast), refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=DAILY"}), in_fast), refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=WEEKLY"}), in_fast), refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=MONTHLY"}), in_fast), refused},
      // Yearly, but every minute of one day of the year.
      {Joined(Zone("Fast", {"DTSTART:20000101T000000",
                            "RRULE:FREQ=YEARLY;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11;"
                            "BYMINUTE=0,5,10,15,20,25,30,35,40,45,50,55"}),
              in_fast),
       refused},
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=YEARLY;BYDAY=SU"}), in_fast), refused},
      // Many yearly parts from the year 1: each is fine, all are too many.
      {Joined(six_parts, in_fast), refused},
      // The zones calendar programs write are read.
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"}), in_fast),
       read},
      {Joined(Zone("Fast", {"DTSTART:19700308T020000",
                            "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU"}),
              in_fast),
       read},
      {Joined(Zone("Fast", {"DTSTART:19700101T000000", "RRULE:FREQ=YEARLY;COUNT=3",
                            "RDATE:19800101T000000"}),
              in_fast),
       read},
      // Any time of the entry in the zone, not only its start.
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=SECONDLY"}),
              Event({"DTSTART;VALUE=DATE:20250701", "RRULE:FREQ=WEEKLY",
                     "EXDATE;TZID=Fast:20250708T000000", "SUMMARY:Meeting"})),
       refused},
      // An entry that names no such zone is read beside it.
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=SECONDLY"}),
              Event({"DTSTART:20250701T100000Z", "SUMMARY:Meeting"})),
       "add 2025-07-01 once warn 0 | Meeting | at 10:00, reminded on its day"},
      // A to-do by its due date.
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=HOURLY"}),
              {"BEGIN:VTODO", "UID:2@test", "DUE;TZID=Fast:20250701T100000", "SUMMARY:Meeting",
               "END:VTODO"}),
       refused},
      // The zone's name as a person can read it.
      {Joined(Zone("Fa\x01st", {yearly_from_1601, "RRULE:FREQ=SECONDLY"}),
              Event({"DTSTART;TZID=Fa\x01st:20250701T100000", "SUMMARY:Meeting"})),
       "skip 2025-07-01 | Meeting | a time zone (Fa?st) whose rules change the clocks too often"},
      {Joined(Zone("Fast", {yearly_from_1601, "RDATE;X-PAD=" + kLongValue + ":19800101T000000"}),
              in_fast),
       "skip 2025-07-01 | Meeting | a time zone (Fast) with a line longer than 65536 bytes "
       "(RDATE)"},
      // What no reader reads may be as long as it likes.
      {Joined(Zone("Fast", {yearly_from_1601, "RRULE:FREQ=YEARLY", "X-NOTE:" + kLongValue}),
              in_fast),
       read},
  };
  for (const auto& c : cases) {
    const std::string text = CalendarWith(c.lines);
    const std::string name = text.substr(0, 400);
    EXPECT_EQ((std::vector<std::string>{c.row, kOther}), Rows(Read(text))) << name;
    // Unpaired BEGIN and END lines: libical reads the whole text at once.
    const std::string unpaired = text + "END:X-STRAY\r\n";
    EXPECT_EQ((std::vector<std::string>{c.row, kOther}), Rows(Read(unpaired))) << name;
  }
}

// The sync changes an event where a server keeps it: one in a refused
// zone is left as it is, and read as no event.
TEST(UpdateVevent, LeavesAnEventInARefusedZoneAsItIs) {
  const std::string text = test::Fixture("zone-every-second.ics");
  IcalComponentPtr calendar(icalparser_parse_string(text.c_str()));
  ASSERT_NE(nullptr, calendar);
  icalcomponent* vevent = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
  ASSERT_NE(nullptr, vevent);
  const std::string before = icalcomponent_as_ical_string(vevent);
  EventView was;
  was.due_date = EncodeDate(2025, 7, 1);
  was.message = "Meeting";
  EventView now = was;
  now.due_date = EncodeDate(2025, 7, 8);
  now.message = "Moved";
  UpdateVevent(vevent, was, EventKind::kOnce, now, EventKind::kOnce, false, FixtureOptions(), 0);
  EXPECT_EQ(before, icalcomponent_as_ical_string(vevent));
}

TEST(ReadIcs, DatesAtTheEndsOfWhatAnEventHoldsAreReadOrSkippedAlone) {
  const struct {
    const char* zone;
    std::vector<std::string> lines;
    const char* row;
  } cases[] = {
      // An end in the last year a date can have is no end.
      {"UTC",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY;UNTIL=99991231"},
       "add 2026-01-01 yearly warn 0 | Event | next after 01/01/2000"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000115", "RRULE:FREQ=MONTHLY;UNTIL=99991231"},
       "add 2025-06-15 monthly warn 0 | Event | next after 15/01/2000"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000103", "RRULE:FREQ=WEEKLY;UNTIL=99991231"},
       "add 2025-06-16 weekly warn 0 | Event | next after 03/01/2000"},
      {"Europe/Berlin",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY;UNTIL=99991231T235959Z"},
       "add 2026-01-01 yearly warn 0 | Event | next after 01/01/2000"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY;COUNT=100000"},
       "add 2026-01-01 yearly warn 0 | Event | next after 01/01/2000"},
      // An end before it is one.
      {"UTC",
       {"DTSTART;VALUE=DATE:20001231", "RRULE:FREQ=YEARLY;UNTIL=99991230"},
       "add 2025-12-31 every year on 31 December, until 30/12/9999 warn 0 | Event | next after "
       "31/12/2000"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY;UNTIL=18991231"},
       "skip 2000-01-01 | Event | ended 1899"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY;UNTIL=00000101"},
       "skip 2000-01-01 | Event | a repeat rule that cannot be read"},
      {"UTC",
       {"DTSTART;VALUE=DATE:20000101", "RRULE:FREQ=YEARLY", "EXDATE;VALUE=DATE:99990101"},
       "add 2026-01-01 every year on 1 January (except 1 date) warn 0 | Event | next after "
       "01/01/2000"},
      // Starts in the first and the last years.
      {"UTC", {"DTSTART;VALUE=DATE:99991231"}, "add 9999-12-31 once warn 0 | Event | "},
      {"UTC",
       {"DTSTART;VALUE=DATE:99991231", "RRULE:FREQ=YEARLY"},
       "add 9999-12-31 yearly warn 0 | Event | "},
      {"UTC",
       {"DTSTART;VALUE=DATE:99991231", "RRULE:FREQ=MONTHLY"},
       "add 9999-12-31 monthly warn 0 | Event | "},
      {"UTC",
       {"DTSTART;VALUE=DATE:00010101", "RRULE:FREQ=YEARLY"},
       "add 2026-01-01 yearly warn 0 | Event | next after 01/01/1"},
      {"UTC", {"DTSTART;VALUE=DATE:00000101"}, "skip - | Event | no start date"},
      {"UTC", {"DTSTART;VALUE=DATE:18991231"}, "skip 1899-12-31 | Event | in the past"},
      {"UTC",
       {"DTSTART;TZID=Europe/Berlin:99991231T230000"},
       "add 9999-12-31 once warn 0 | Event | at 22:00, reminded on its day"},
      // The last hour of 9999 in Berlin is in the year 10000 in Kiritimati.
      {"Pacific/Kiritimati",
       {"DTSTART;TZID=Europe/Berlin:99991231T230000"},
       "skip - | Event | no start date"},
  };
  for (const auto& c : cases) {
    test::TimeZoneGuard guard(c.zone);
    std::vector<std::string> lines = c.lines;
    lines.push_back("SUMMARY:Event");
    const std::string text = CalendarWith(Event(lines));
    EXPECT_EQ((std::vector<std::string>{c.row, kOther}), Rows(Read(text))) << text;
  }
}

TEST(ReadIcs, LinesTooLongForLibicalAreCutBeforeItParsesThem) {
  const std::string big(70000, 'x');
  const std::string head = std::string(200, 'x') + "...";
  std::string folded = "SUMMARY:";
  for (size_t i = 0; i < big.size(); i += 74) folded += big.substr(i, 74) + "\r\n ";
  folded += "end";
  const struct {
    std::vector<std::string> lines;
    std::string row;
  } cases[] = {
      {Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:" + big}),
       "skip 2025-07-01 | " + head + " | the message is longer than 65536 bytes"},
      {Event({"DTSTART;VALUE=DATE:20250701", folded}),
       "skip 2025-07-01 | " + head + " | the message is longer than 65536 bytes"},
      // An escape is never cut in two.
      {Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:" + std::string(199, 'x') + "\\," + big}),
       "skip 2025-07-01 | " + std::string(199, 'x') +
           "... | the message is longer than 65536 "
           "bytes"},
      {Event(
           {"DTSTART;VALUE=DATE:20250701", "RRULE;X-PAD=" + big + ":FREQ=WEEKLY", "SUMMARY:Event"}),
       "skip 2025-07-01 | Event | a line longer than 65536 bytes (RRULE)"},
      {Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:Event", "BEGIN:VALARM", "ACTION:DISPLAY",
              "TRIGGER:-P1D" + big, "END:VALARM"}),
       "skip 2025-07-01 | Event | a line longer than 65536 bytes (TRIGGER)"},
      // What the mapping does not read may be as long as it likes.
      {Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:Event", "DESCRIPTION:" + big}),
       "add 2025-07-01 once warn 0 | Event | "},
      {Joined({"X-WR-CALDESC:" + big}, Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:Event"})),
       "add 2025-07-01 once warn 0 | Event | "},
      // A message longer than an event holds, short enough to read.
      {Event({"DTSTART;VALUE=DATE:20250701", "SUMMARY:" + std::string(60000, 'x')}),
       "skip 2025-07-01 | " + std::string(60000, 'x') + " | the message is 60000 bytes long"},
  };
  for (const auto& c : cases) {
    const std::string text = CalendarWith(c.lines);
    EXPECT_EQ((std::vector<std::string>{c.row, kOther}), Rows(Read(text))) << text.substr(0, 300);
    const std::string unpaired = text + "END:X-STRAY\r\n";
    EXPECT_EQ((std::vector<std::string>{c.row, kOther}), Rows(Read(unpaired)))
        << text.substr(0, 300);
  }
}

}  // namespace
}  // namespace brimday
