// Writing iCalendar: the file's form (RFC 5545), the mapping of each field,
// the UID that stays while the check moves an event on, and the round trip
// through an import into an empty file.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include "calendar/calendar_import.h"
#include "calendar/ics_file.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using test::Join;
using test::Rec;

// A fixed time keeps DTSTAMP the same in each run; it appears as 20250615T150640Z in the expected
// lines below.
constexpr std::time_t kStamp = 1750000000;  // 2025-06-15 15:06:40 UTC

// Goes from the lines of an event file to iCalendar text in one call: the lines become a working
// copy, the index reads the events from it, and WriteIcs writes them. Records that cannot be
// exported are handed out through left_out if the caller asks.
std::string Export(const std::vector<std::string>& lines, std::vector<EventProblem>* left_out = nullptr) {
  const WorkingCopy copy = test::CopyOf(lines);
  const EventIndex index(copy, DateSettings(), 2025);
  IcsExport exported = WriteIcs(index.events(), kStamp);
  if (left_out != nullptr) *left_out = exported.left_out;
  return exported.text;
}

// The text's lines, split at CRLF; fails the test at a bare CR or LF.
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    EXPECT_NE(std::string::npos, end) << "the text ends without CRLF";
    // EXPECT_NE carries on after a failure. Without this break, pos would become npos + 2, which
    // wraps round to 1, and the loop would start over from there.
    if (end == std::string::npos) break;
    const std::string line = text.substr(pos, end - pos);
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

// The unfolded lines of text.
std::vector<std::string> Unfolded(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : PhysicalLines(text)) {
    // A line that begins with a space continues the one before. Only that one space is dropped, so
    // a space of the text itself that follows it is kept.
    if (!line.empty() && line[0] == ' ') {
      lines.back() += line.substr(1);
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

// The three records cover the three signs of the warning days: 7 days before gives -P7D, 0 gives
// PT0S and -1, a day after, gives P1D. A single event has no RRULE, and only the acknowledged one
// has an ACKNOWLEDGED line. The UID is made from the message as it is, before commas, semicolons
// and backslashes are escaped.
TEST(WriteIcs, OneAllDayEventPerRecordAsRfc5545Asks) {
  const std::string text =
      Export(Join({Rec("20/06/2025", "7", "single", false, "Dentist; bring card, \\ form"),
                   Rec("16/06/2025", "0", "weekly", true, "Team meeting"),
                   Rec("02/03/2026", "-1", "yearly", false, "Anna's birthday")}));
  const std::vector<std::string> expected = {
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//Brimday//Brimday reminders//EN",
      "CALSCALE:GREGORIAN",
      "BEGIN:VEVENT",
      "UID:" + EventUid(EventKind::kOnce, EncodeDate(2025, 6, 20), "Dentist; bring card, \\ form"),
      "DTSTAMP:20250615T150640Z",
      "DTSTART;VALUE=DATE:20250620",
      "SUMMARY:Dentist\\; bring card\\, \\\\ form",
      "TRANSP:TRANSPARENT",
      "BEGIN:VALARM",
      "ACTION:DISPLAY",
      "DESCRIPTION:Dentist\\; bring card\\, \\\\ form",
      "TRIGGER;RELATED=START:-P7D",
      "END:VALARM",
      "END:VEVENT",
      "BEGIN:VEVENT",
      "UID:" + EventUid(EventKind::kWeekly, EncodeDate(2025, 6, 16), "Team meeting"),
      "DTSTAMP:20250615T150640Z",
      "DTSTART;VALUE=DATE:20250616",
      "RRULE:FREQ=WEEKLY",
      "SUMMARY:Team meeting",
      "TRANSP:TRANSPARENT",
      "BEGIN:VALARM",
      "ACTION:DISPLAY",
      "DESCRIPTION:Team meeting",
      "TRIGGER;RELATED=START:PT0S",
      // The last second of the day the reminders start, in UTC.
      "ACKNOWLEDGED:20250616T235959Z",
      "END:VALARM",
      "END:VEVENT",
      "BEGIN:VEVENT",
      "UID:" + EventUid(EventKind::kYearly, EncodeDate(2026, 3, 2), "Anna's birthday"),
      "DTSTAMP:20250615T150640Z",
      "DTSTART;VALUE=DATE:20260302",
      "RRULE:FREQ=YEARLY",
      "SUMMARY:Anna's birthday",
      "TRANSP:TRANSPARENT",
      "BEGIN:VALARM",
      "ACTION:DISPLAY",
      "DESCRIPTION:Anna's birthday",
      "TRIGGER;RELATED=START:P1D",
      "END:VALARM",
      "END:VEVENT",
      "END:VCALENDAR",
  };
  // Compared unfolded, so that the test does not depend on where a long line is broken; folding
  // has its own tests below.
  EXPECT_EQ(expected, Unfolded(text));
}

TEST(WriteIcs, FoldsAt75OctetsNeverInsideACharacter) {
  // 255 bytes of two-byte characters, and of one-byte ones.
  std::string umlauts;
  while (umlauts.size() + 2 <= 255) umlauts += "\xC3\xA4";
  // The loop stops at 254 bytes, 127 characters of two bytes. After "SUMMARY:" with its 8 bytes,
  // 33 of them reach byte 74 and the next would end at 76, so the line has to break one byte short
  // of the limit. The line of x can use all 75.
  const std::string text = Export(Join({Rec("20/06/2025", "0", "single", false, umlauts),
                                        Rec("20/06/2025", "0", "single", false,
                                            std::string(255, 'x'))}));
  for (const std::string& line : PhysicalLines(text)) {
    EXPECT_LE(line.size(), 75u) << line;
    // A character cut in two would leave an incomplete sequence on both lines, so each line is
    // checked on its own before unfolding.
    EXPECT_TRUE(IsUtf8(line)) << line;
  }
  const std::vector<std::string> lines = Unfolded(text);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SUMMARY:" + umlauts));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SUMMARY:" + std::string(255, 'x')));
}

TEST(FoldIcsLines, Cases) {
  // The limit is 75 bytes without the CRLF. "A:" and 73 x are exactly 75 and stay whole, one x
  // more goes to a new line. With 72 x, a two-byte character would end at byte 76 and moves down
  // as a whole, while after 71 x it still fits. In the case of 40 x and 40 y, the old fold is
  // undone first, so 2 + 40 + 33 fill the first line and 7 y are left.
  static const struct {
    std::string in, out;
  } cases[] = {
      {"A:b\r\n", "A:b\r\n"},
      {"A:b\nC:d", "A:b\r\nC:d\r\n"},
      {"A:" + std::string(73, 'x'), "A:" + std::string(73, 'x') + "\r\n"},
      {"A:" + std::string(74, 'x'), "A:" + std::string(73, 'x') + "\r\n x\r\n"},
      {"A:" + std::string(73, 'x') + "\xC3\xA4", "A:" + std::string(73, 'x') + "\r\n \xC3\xA4\r\n"},
      {"A:" + std::string(71, 'x') + "\xC3\xA4", "A:" + std::string(71, 'x') + "\xC3\xA4\r\n"},
      {"A:" + std::string(72, 'x') + "\xC3\xA4", "A:" + std::string(72, 'x') + "\r\n \xC3\xA4\r\n"},
      // Folds already there are undone first.
      {"A:b\r\n c\r\n\td\r\n", "A:bcd\r\n"},
      // Each folded line joined afresh, and a line between them taken alone.
      {"A:b\r\n c\r\nD:e\r\nF:g\r\n h\r\nI:j", "A:bc\r\nD:e\r\nF:gh\r\nI:j\r\n"},
      {"A:" + std::string(40, 'x') + "\r\n " + std::string(40, 'y') + "\r\nB:c\r\n d",
       "A:" + std::string(40, 'x') + std::string(33, 'y') + "\r\n " + std::string(7, 'y') +
           "\r\nB:cd\r\n"},
      // libical's fold at a line's very end, between its CR and LF.
      {"A:b\r\r\n \nC:d\r\n", "A:b\r\nC:d\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, FoldIcsLines(c.in)) << c.in;
}

TEST(WriteIcs, LeavesOutAndNamesWhatACalendarCannotShow) {
  std::vector<EventProblem> left_out;
  const std::string text =
      Export(Join({Rec("31/02/2025", "0", "single"), Rec("20/06/2025", "0", "single+weekly"),
                   Rec("20/06/2025", "0", ""), Rec("21/06/2025", "0", "single", false, "Kept"),
                   Rec("01/01/3001", "0", "single")}),
             &left_out);
  ASSERT_EQ(4u, left_out.size());
  EXPECT_EQ((EventProblem{2, "'31/02/2025' is not a valid date"}), left_out[0]);
  EXPECT_EQ((EventProblem{10, "event 2 is marked as more than one kind, or as none, which a "
                              "calendar cannot show"}),
            left_out[1]);
  // Only the line is checked here: a record with no kind at all is left out just like the one with
  // two before it.
  EXPECT_EQ(19, left_out[2].line);
  EXPECT_EQ((EventProblem{37, "event 5 is due after the year 3000, which calendar programs do "
                              "not take"}),
            left_out[3]);
  const std::vector<std::string> lines = Unfolded(text);
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "BEGIN:VEVENT"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SUMMARY:Kept"));
}

TEST(WriteIcs, MessagesInTheOldCharacterSetBecomeUtf8) {
  // The byte FC becomes the two bytes of ü and 80 the three of the euro sign. That is how
  // Windows-1252 reads them; in Latin-1, 80 would be a control character.
  const std::vector<std::string> lines =
      Unfolded(Export(Rec("20/06/2025", "0", "single", false, "M\xFC" "ller \x80 5")));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "SUMMARY:M\xC3\xBCller \xE2\x82\xAC 5"));
}

// The calendar as one libical tree of every event, written whole: how the
// export was written before it went one event at a time.
std::string WholeTreeText(const EventViews& events) {
  IcalComponentPtr calendar = NewIcsCalendar();
  for (const EventView& event : events) {
    // These conditions must match those by which WriteIcs leaves a record out, or the two texts
    // would differ by whole events. The problem is looked at first, so the date of a record with a
    // problem is never decoded here.
    const std::optional<EventKind> kind = OneKind(event.flags);
    if (event.problem != nullptr || !kind || DecodeDate(event.due_date).year > kLastIcalYear) {
      continue;
    }
    // release() gives the event up to the calendar, which from then on owns it and frees it with
    // itself.
    icalcomponent_add_component(calendar.get(), VeventOf(event, *kind, kStamp).release());
  }
  return IcsText(calendar.get());
}

TEST(WriteIcs, HandsOnOneEventAtATimeTheBytesOfTheWholeCalendar) {
  std::string umlauts;
  while (umlauts.size() + 2 <= 255) umlauts += "\xC3\xA4";
  // Four records that can be exported and two that cannot, the bad ones in between, so that
  // leaving one out is also tested in the middle of the output. Long lines, escapes and the old
  // character set are there because folding and conversion must come out the same in both ways of
  // writing.
  const WorkingCopy copy = test::CopyOf(Join({
      Rec("20/06/2025", "7", "single", true, "Dentist; bring card, \\ form"),
      Rec("31/02/2025", "0", "single"),
      Rec("16/06/2025", "0", "weekly", false, std::string(255, 'x')),
      Rec("31/07/2025", "3", "monthly", false, umlauts),
      Rec("01/01/3001", "0", "single"),
      Rec("29/02/2028", "14", "yearly", true, "M\xFC" "ller"),
  }));
  const EventIndex index(copy, DateSettings(), 2025);
  std::vector<std::string> pieces;
  // No text is returned in this form, only the number of events written and the records left out;
  // the pieces go to the callback in order.
  const IcsExportCounts counts =
      WriteIcs(index.events(), kStamp, [&](std::string_view piece) { pieces.emplace_back(piece); });
  EXPECT_EQ(4, counts.written);
  EXPECT_EQ(2u, counts.left_out.size());
  // The calendar's first lines, one piece per event, its last line.
  ASSERT_EQ(6u, pieces.size());
  std::string joined;
  for (const std::string& piece : pieces) {
    // Each piece ends with a whole line, so no line and no fold is spread over two pieces.
    EXPECT_EQ("\r\n", piece.substr(piece.size() - 2)) << piece;
    joined += piece;
  }
  // The first and the last piece belong to the calendar itself, so only the four between them are
  // events.
  for (size_t i = 1; i + 1 < pieces.size(); ++i) EXPECT_EQ(0u, pieces[i].find("BEGIN:VEVENT\r\n"));
  EXPECT_EQ("END:VCALENDAR\r\n", pieces.back());
  // The joined pieces must equal the text of the whole tree byte for byte, and the form of
  // WriteIcs that returns a string must give the same again.
  EXPECT_EQ(WholeTreeText(index.events()), joined);
  EXPECT_EQ(joined, WriteIcs(index.events(), kStamp).text);
}

TEST(EventUid, StaysWhileTheCheckMovesTheEventOn) {
  // Only what a repeat leaves unchanged may go into the UID: the weekday for weekly, the day of
  // the month for monthly, the day and month for yearly. 16 and 23 June 2025 are both Mondays and
  // share a UID, 17 June is a Tuesday and does not. A single event never moves on, so its full
  // date counts.
  static const struct {
    EventKind kind;
    Ymd a, b;
    bool same;
  } cases[] = {
      {EventKind::kWeekly, {2025, 6, 16}, {2025, 6, 23}, true},
      {EventKind::kWeekly, {2025, 6, 16}, {2025, 6, 17}, false},
      {EventKind::kMonthly, {2025, 6, 16}, {2025, 7, 16}, true},
      {EventKind::kMonthly, {2025, 6, 16}, {2025, 6, 17}, false},
      {EventKind::kYearly, {2025, 3, 2}, {2031, 3, 2}, true},
      {EventKind::kYearly, {2025, 3, 2}, {2025, 4, 2}, false},
      {EventKind::kOnce, {2025, 3, 2}, {2026, 3, 2}, false},
  };
  for (const auto& c : cases) {
    const DateValue a = EncodeDate(c.a.year, c.a.month, c.a.day);
    const DateValue b = EncodeDate(c.b.year, c.b.month, c.b.day);
    EXPECT_EQ(c.same, EventUid(c.kind, a, "Event") == EventUid(c.kind, b, "Event"))
        << WriteIsoDate(a) << " " << WriteIsoDate(b);
  }
  const DateValue day = EncodeDate(2025, 6, 16);
  // On the same day, a different message or a different kind is also a different event.
  EXPECT_NE(EventUid(EventKind::kWeekly, day, "Event"), EventUid(EventKind::kWeekly, day, "Other"));
  EXPECT_NE(EventUid(EventKind::kWeekly, day, "Event"), EventUid(EventKind::kMonthly, day, "Event"));
}

TEST(IcsRoundTrip, ExportThenImportIntoAnEmptyFileGivesTheSameEvents) {
  // At midnight UTC it is still the day before in Los Angeles, so a date treated as a UTC time on
  // the way would come back a day early.
  test::TimeZoneGuard zone("America/Los_Angeles");
  // Chosen for the edges: an event due on the day of the import, a leap day, a warning longer than
  // a year, a due date on the last day of the year 3000, and reminders that started before today,
  // as 5 days before 18 June is 13 June.
  const auto lines = Join({
      Rec("15/06/2025", "0", "single", false, "Due today"),
      Rec("20/06/2025", "7", "single", true, "Dentist; bring card, \\ form"),
      Rec("16/06/2025", "2", "weekly", false, "Team meeting"),
      Rec("31/07/2025", "3", "monthly", true, "Pay the rent"),
      Rec("29/02/2028", "14", "yearly", false, "Leap day birthday"),
      Rec("02/03/2026", "366", "yearly", false, "Reminded a year ahead"),
      Rec("31/12/3000", "300", "single", true, "J\xC3\xBCrgen's \xE2\x82\xAC far away"),
      Rec("18/06/2025", "5", "single", true, "Acknowledged\ttab"),
  });
  const std::string text = Export(lines);

  // The reader's today and the store's below are the same day, so no event is past on import and
  // none has its date moved on.
  ImportOptions options;
  options.today = EncodeDate(2025, 6, 15);
  std::vector<ImportItem> items = ReadIcs(text, "round.ics", options);
  for (const ImportItem& item : items) {
    EXPECT_EQ(ImportItem::Outcome::kAdd, item.outcome) << test::Row(item);
  }
  test::TempDir dir;
  EventStore store(dir.File("Events.Dat"), DateSettings(), [] { return Ymd{2025, 6, 15}; });
  AddItems(store, items);
  // The file itself is compared line by line, so warning days, acknowledgement and the message's
  // characters must all have survived, and the order of the records too.
  const std::vector<std::string> read = test::ReadEventFile(dir.File("Events.Dat"));
  // Stops the test on a different number of lines, as the loop below reads both by the same index.
  ASSERT_EQ(lines.size(), read.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], read[i]) << "line " << i + 1;
}

TEST(IcsRoundTrip, LibicalReadsTheExportWithoutComplaint) {
  const std::string text = Export(Join({Rec("20/06/2025", "7", "single", true, "Dentist"),
                                        Rec("16/06/2025", "0", "monthly")}));
  // The parsed tree belongs to the caller, hence the icalcomponent_free at the end.
  icalcomponent* root = icalparser_parse_string(text.c_str());
  ASSERT_NE(nullptr, root);
  icalrestriction_check(root);  // marks what RFC 5545 forbids with X-LIC-ERROR
  // This form returns a buffer that libical manages itself, so the text is copied into a string at
  // once and the pointer is not freed.
  const std::string checked = icalcomponent_as_ical_string(root);
  EXPECT_EQ(std::string::npos, checked.find("X-LIC-ERROR")) << checked;
  icalcomponent_free(root);
}

}  // namespace
}  // namespace brimday
