// Changing another program's VEVENT to hold a changed event: what it then
// reads as, and which of its alarms it keeps, each as they were written.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include "calendar/ics_file.h"
#include "calendar/vevent.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

constexpr std::time_t kStamp = 1750000000;  // 2025-06-15 15:06:40 UTC

EventView View(DateValue due, int32_t warn, bool acknowledged, const std::string& message) {
  EventView view;
  view.due_date = due;
  view.warn_days = warn;
  static_cast<KindFlags&>(view.flags) = FlagsOf(EventKind::kOnce);
  view.flags.acknowledged = acknowledged;
  view.message = message;
  return view;
}

// Each alarm as "TRIGGER DESCRIPTION", in order, joined by " / ".
std::string AlarmsOf(icalcomponent* e) {
  std::string out;
  for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a != nullptr;
       a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
    if (!out.empty()) out += " / ";
    out += icalproperty_get_value_as_string(
        icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY));
    if (icalproperty* text = icalcomponent_get_first_property(a, ICAL_DESCRIPTION_PROPERTY)) {
      out += std::string(" ") + icalproperty_get_description(text);
    }
  }
  return out;
}

TEST(VeventUpdateTest, TheAlarmsFollowTheEventAndTheOthersStay) {
  test::TimeZoneGuard utc("UTC0");
  const DateValue due = EncodeDate(2025, 7, 1);
  static const struct {
    const char* what;
    const char* alarms;  // the VEVENT's VALARMs: trigger and description each
    int32_t warn;        // the event read from them, and changed to
    bool acknowledged;
    int32_t new_warn;
    bool new_acknowledged;
    const char* new_message;
    const char* row;  // what it then reads as
    const char* alarms_after;
  } cases[] = {
      {"fewer warning days than another alarm's", "-P3D Reminder|-P1D Day before|-PT30M Soon", 3,
       false, 0, false, "Dentist", "add 2025-07-01 once warn 0 | Dentist | ",
       // Half an hour before a whole day's start is on the day before.
       "PT0S Reminder"},
      {"more warning days", "-P3D Reminder|-P1D Day before|-PT30M Soon", 3, false, 5, false,
       "Dentist", "add 2025-07-01 once warn 5 | Dentist | ",
       "-P5D Reminder / -P1D Day before / -PT30M Soon"},
      {"acknowledged", "-P1D Day before|-P3D Reminder", 3, false, 3, true, "Dentist",
       "add 2025-07-01 once warn 3 ack | Dentist | ", "-P1D Day before / -P3D Reminder"},
      {"acknowledged, without an alarm", "", 0, false, 0, true, "Dentist",
       "add 2025-07-01 once warn 0 ack | Dentist | ", "PT0S Dentist"},
      {"warning days, without an alarm", "P1D Next day", 0, false, 2, false, "Dentist",
       "add 2025-07-01 once warn 2 | Dentist | ", "P1D Next day / -P2D Dentist"},
      {"a new message", "-P3D Dentist|-P1D Day before", 3, false, 3, false, "Dentist at 9",
       "add 2025-07-01 once warn 3 | Dentist at 9 | ", "-P3D Dentist at 9 / -P1D Day before"},
      {"a new message, the alarm's own text", "-P3D Reminder", 3, false, 3, false, "Dentist at 9",
       "add 2025-07-01 once warn 3 | Dentist at 9 | ", "-P3D Reminder"},
      {"warning days after the day (an old record)", "-P3D Reminder|-P1D Day before|-PT30M Soon", 3,
       false, -2, false, "Dentist", "add 2025-07-01 once warn 0 | Dentist | ",
       "P2D Reminder"},
  };
  for (const auto& c : cases) {
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:x\r\n"
        "DTSTART;VALUE=DATE:20250701\r\nSUMMARY:Dentist\r\nLOCATION:Main Street 4\r\n";
    for (std::string alarms = c.alarms; !alarms.empty();) {
      const size_t bar = alarms.find('|');
      const std::string alarm = alarms.substr(0, bar);
      alarms = bar == std::string::npos ? "" : alarms.substr(bar + 1);
      const size_t space = alarm.find(' ');
      text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:" + alarm.substr(0, space) +
              "\r\nDESCRIPTION:" + alarm.substr(space + 1) + "\r\nEND:VALARM\r\n";
    }
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    IcalComponentPtr calendar(icalparser_parse_string(text.c_str()));
    ASSERT_NE(nullptr, calendar) << c.what;
    icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
    ImportOptions read;
    read.today = EncodeDate(2025, 6, 15);
    ASSERT_EQ(test::Row(ItemOfComponent(e, "x", read)),
              "add 2025-07-01 once warn " + std::to_string(c.warn) +
                  (c.acknowledged ? " ack" : "") + " | Dentist | ")
        << c.what;

    UpdateVevent(e, View(due, c.warn, c.acknowledged, "Dentist"), EventKind::kOnce,
                 View(due, c.new_warn, c.new_acknowledged, c.new_message), EventKind::kOnce, false,
                 read, kStamp);
    EXPECT_EQ(c.row, test::Row(ItemOfComponent(e, "x", read))) << c.what;
    EXPECT_EQ(c.alarms_after, AlarmsOf(e)) << c.what;
    EXPECT_STREQ("Main Street 4", icalcomponent_get_location(e)) << c.what;
    EXPECT_EQ(0, icalcomponent_get_sequence(e)) << c.what;  // the same dates
  }
}

}  // namespace
}  // namespace brimday
