// The export's own VEVENT writer against libical's text of the same VEVENT
// (VeventOf written by IcsText): the same bytes for every event, from
// tables of the messages, kinds, warning days and dates that test escaping
// and folding, and from a random event file of 10,000 records.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "calendar/ics_file.h"
#include "calendar/vevent.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

constexpr std::time_t kStamp = 1750000000;  // 2025-06-15 15:06:40 UTC

constexpr EventKind kKinds[] = {EventKind::kOnce, EventKind::kWeekly, EventKind::kMonthly,
                                EventKind::kYearly};

// libical's text of the event's VEVENT alone, but for one fault of it:
// libical (3.0) folding a line whose last character ends right at or just
// before a fold writes the line's CR, then its fold, then its LF, so that
// read unfolded and folded again the line ends in a stray CR before its
// CRLF ("...tail\r\r\n"). The writer's line ends as every other does.
std::string LibicalText(const EventView& event, EventKind kind, std::time_t stamp) {
  std::string text = IcsText(VeventOf(event, kind, stamp).get());
  for (size_t at; (at = text.find("\r\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}
std::string WriterText(const EventView& event, EventKind kind, std::time_t stamp) {
  std::string out = "before\r\n";
  VeventWriter(stamp).Append(event, kind, out);
  // The writer appends: what was there stays.
  EXPECT_EQ(0u, out.find("before\r\n"));
  return out.substr(8);
}

EventView View(DateValue due, int32_t warn, bool acknowledged, std::string_view message) {
  EventView view;
  view.due_date = due;
  view.warn_days = warn;
  view.flags.acknowledged = acknowledged;
  view.message = message;
  return view;
}

// Messages that test escaping and folding: "SUMMARY:" takes 8 octets of a
// line, "DESCRIPTION:" 12, so n octets after them end the line at 8 + n
// and 12 + n, and a character or an escape placed at 60..70 lies across
// either's fold.
std::vector<std::string> TrickyMessages() {
  std::vector<std::string> messages = {
      "",
      "Dentist",
      "Dentist; bring card, \\ form",
      ",,,;;;\\\\\\",
      "ends in a backslash \\",
      "  leading and trailing spaces  ",
      " ",
      "Gr\u00FC\u00DFe an J\u00FCrgen \u20AC 5",
      "caf\xE9 M\xFCller \x80\x9F",  // Windows-1252
      "\xF0\x9F\x8E\x82 birthday \xF0\x9F\x8E\x89",
      "a line\nbreak, a CR\r, a tab\t, a backspace\b, a form feed\f, DEL\x7F",
      "BEGIN:VEVENT",
      "x:y;z=\"quoted\"",
  };
  std::string printable;
  for (char c = ' '; c < 0x7F; ++c) printable += c;
  messages.push_back(printable);
  for (const std::string fill : {"x", "\xC3\xA4", "\xF0\x9F\x98\x80", ",", "\\", ";x"}) {
    std::string whole;
    while (whole.size() + fill.size() <= 255) whole += fill;
    messages.push_back(whole);
  }
  for (size_t n = 60; n <= 70; ++n) {
    messages.push_back(std::string(n, 'x'));
    for (const char* at : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", ",", "\\", "\xE9"}) {
      messages.push_back(std::string(n, 'x') + at + "tail");
    }
  }
  return messages;
}

TEST(VeventWriter, WritesLibicalsBytesForEveryTrickyMessageKindAndAcknowledgement) {
  for (const std::string& message : TrickyMessages()) {
    for (const EventKind kind : kKinds) {
      for (const bool acknowledged : {false, true}) {
        const EventView event = View(EncodeDate(2025, 6, 20), 7, acknowledged, message);
        ASSERT_EQ(LibicalText(event, kind, kStamp), WriterText(event, kind, kStamp))
            << "kind " << static_cast<int>(kind) << (acknowledged ? " acknowledged " : " ")
            << message;
      }
    }
  }
}

TEST(VeventWriter, WritesLibicalsBytesForEveryWarningDayDateAndStamp) {
  static const int32_t warns[] = {0,    1,       -1,        7,          -7,       366,
                                  -366, 1000000, INT32_MAX, -INT32_MAX, INT32_MIN};
  static const Ymd dates[] = {{2025, 6, 20},  {2024, 2, 29},  {1, 1, 1}, {1, 1, 3},
                              {3000, 12, 31}, {1899, 12, 30}, {9, 9, 9}};
  static const std::time_t stamps[] = {kStamp, 0, -1, 4102444800, -62135596800};
  for (const Ymd& date : dates) {
    for (const int32_t warn : warns) {
      for (const EventKind kind : kKinds) {
        for (const bool acknowledged : {false, true}) {
          const EventView event =
              View(EncodeDate(date.year, date.month, date.day), warn, acknowledged, "Dentist");
          ASSERT_EQ(LibicalText(event, kind, kStamp), WriterText(event, kind, kStamp))
              << date.year << "-" << date.month << "-" << date.day << " warn " << warn << " kind "
              << static_cast<int>(kind) << (acknowledged ? " acknowledged" : "");
        }
      }
    }
  }
  for (const std::time_t stamp : stamps) {
    const EventView event = View(EncodeDate(2025, 6, 20), 3, true, "Dentist");
    EXPECT_EQ(LibicalText(event, EventKind::kOnce, stamp),
              WriterText(event, EventKind::kOnce, stamp))
        << stamp;
  }
}

TEST(WriteIcs, EndsEveryLineInOneCrlfWhereACharacterEndsAtTheFold) {
  // The messages libical's own folding ended in a stray CR.
  std::vector<std::string> lines;
  for (size_t n = 60; n <= 70; ++n) {
    for (const char* last : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
      const std::string message = std::string(n, 'x') + last + "tail";
      for (const std::string& line : test::Rec("20/06/2025", "3", "single", false, message)) {
        lines.push_back(line);
      }
    }
  }
  const WorkingCopy copy = test::CopyOf(lines);
  const EventIndex index(copy, DateSettings(), 2025);
  const std::string text = WriteIcs(index.events(), kStamp).text;
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    ASSERT_EQ("\r\n", text.substr(at, 2))
        << "a CR inside the line "
        << text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at));
  }
}

// A message of up to 255 bytes drawn from pieces that escaping and folding
// treat apart: plain ASCII, spaces, the escaped characters, UTF-8 of two
// to four bytes, Windows-1252 bytes.
std::string RandomMessage(std::mt19937& random) {
  static const char* const kPieces[] = {"a",
                                        "Z",
                                        "7",
                                        " ",
                                        ",",
                                        ";",
                                        "\\",
                                        ":",
                                        "\"",
                                        "\xC3\xA4",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xE9",
                                        "\x80",
                                        "Dentist ",
                                        "birthday"};
  const size_t length = std::uniform_int_distribution<size_t>(1, 255)(random);
  std::string message;
  for (;;) {
    const char* piece = kPieces[std::uniform_int_distribution<size_t>(
        0, sizeof kPieces / sizeof kPieces[0] - 1)(random)];
    if (message.size() + std::strlen(piece) > length) break;
    message += piece;
  }
  if (message.empty()) message = "x";
  // The event file trims a message's ends.
  while (message.back() == ' ') message.pop_back();
  while (message.front() == ' ') message.erase(0, 1);
  return message.empty() ? "x" : message;
}

TEST(WriteIcs, WritesARandomFileOf10000RecordsAsLibicalWouldWholly) {
  std::mt19937 random(29);
  static const char* const kKindWords[] = {"single", "weekly", "monthly", "yearly"};
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    // Mostly this century's dates, some of any year a calendar takes.
    const int year = std::uniform_int_distribution<int>(0, 9)(random) == 0
                         ? std::uniform_int_distribution<int>(1, 3000)(random)
                         : std::uniform_int_distribution<int>(2000, 2100)(random);
    const int month = std::uniform_int_distribution<int>(1, 12)(random);
    const int day = std::uniform_int_distribution<int>(1, 28)(random);
    char due[16];
    std::snprintf(due, sizeof due, "%02d/%02d/%04d", day, month, year);
    const int warn = std::uniform_int_distribution<int>(-366, 366)(random);
    for (const std::string& line : test::Rec(due, std::to_string(warn), kKindWords[random() % 4],
                                             random() % 2 == 0, RandomMessage(random))) {
      lines.push_back(line);
    }
  }
  const WorkingCopy copy = test::CopyOf(lines);
  const EventIndex index(copy, DateSettings(), 2025);
  // The calendar as libical writes it: its own lines and each VEVENT.
  const std::string empty = IcsText(NewIcsCalendar().get());
  std::string expected = empty.substr(0, empty.size() - std::strlen("END:VCALENDAR\r\n"));
  int events = 0;
  for (const EventView& event : index.events()) {
    const std::optional<EventKind> kind = OneKind(event.flags);
    if (event.problem != nullptr || !kind) continue;
    expected += LibicalText(event, *kind, kStamp);
    ++events;
  }
  expected += "END:VCALENDAR\r\n";
  const IcsExport exported = WriteIcs(index.events(), kStamp);
  EXPECT_EQ(10000, events);
  EXPECT_EQ(10000, exported.written);
  // Compared whole, but a difference shown as the first line that differs.
  if (exported.text != expected) {
    size_t at = 0;
    while (at < expected.size() && at < exported.text.size() && expected[at] == exported.text[at]) {
      ++at;
    }
    const size_t line =
        expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
    ADD_FAILURE() << "first difference at byte " << at << ": expected \""
                  << expected.substr(line, 160) << "\", written \""
                  << exported.text.substr(line, 160) << "\"";
  }
}

}  // namespace
}  // namespace brimday
