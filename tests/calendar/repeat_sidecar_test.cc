// The sidecar of rule-events: its name, its text read back as written, a
// damaged file named by its line, and an empty one removed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

// A sidecar as another program might write it: LF line breaks, a folded
// line, an override moving one occurrence and one cancelling another.
constexpr char kSidecar[] =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//Brimday//Brimday reminders//EN\n"
    "BEGIN:VEVENT\n"
    "UID:bins@example\n"
    "DTSTART;VALUE=DATE:20270108\n"
    "RRULE:FREQ=WEEKLY;INTERVAL=2\n"
    "EXDATE;VALUE=DATE:20270305\n"
    "SUMMARY:Bins\\, the green one\n"
    "X-BRIMDAY-RECORD;X-DUE=20270122;X-WARN-DAYS=3:\"Bins\\, the \n"
    " green one\"\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "TRIGGER;RELATED=START:-P3D\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:bins@example\n"
    "RECURRENCE-ID;VALUE=DATE:20270205\n"
    "DTSTART;VALUE=DATE:20270206\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:bins@example\n"
    "RECURRENCE-ID;VALUE=DATE:20270219\n"
    "DTSTART;VALUE=DATE:20270219\n"
    "STATUS:CANCELLED\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// A sidecar as this program writes it, by hand: read back, and written
// again byte for byte.
TEST(RepeatSidecar, TheFixtureReadsAndWritesBackByteForByte) {
  // BRIMDAY_FIXTURES must expand to a string that names the fixture folder. The bytes are read
  // raw, since the last check compares line breaks and folds too.
  const std::string text =
      test::ReadBytes(std::string(BRIMDAY_FIXTURES) + "/sidecar/Events.Dat.ics");
  const std::vector<RuleSeries> read = ParseSidecar(text, "Events.Dat.ics");
  // An ASSERT rather than an EXPECT: the lines below index read[0] and read[1], which would run
  // past the end of a shorter vector.
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("bins-2027@brimday", read[0].Uid());
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 18), 1, "Bins, the green one"}), read[0].record);
  EXPECT_EQ(2u, read[0].overrides.size());
  EXPECT_EQ("book-club@brimday", read[1].Uid());
  // The two spaces at either end of the message belong to it. A reader that trimmed them would
  // give a record that no longer equals the one expected here.
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 29), 0, "  Book club  "}), read[1].record);
  // This ties the fixture to the exact form the writer gives: property order, folding and line
  // breaks. A deliberate change to that form needs the fixture changed with it.
  EXPECT_EQ(text, SidecarText(read));
}

// The sidecar's path is the event file's whole path with ".ics" added after its extension, so it
// lands in the same folder and keeps the case of the name.
TEST(RepeatSidecar, LiesBesideTheEventFile) {
  EXPECT_EQ("Events.Dat.ics", SidecarPath("Events.Dat"));
  EXPECT_EQ("/home/ann/cal/mine.dat.ics", SidecarPath("/home/ann/cal/mine.dat"));
}

// Starts from text with LF breaks and follows it through both readers: ParseSidecar, which builds
// the series, and SidecarEntries, which yields a UID, a record and the entry's text. What was
// parsed is then written and parsed again.
TEST(RepeatSidecar, ReadsWhatItWritesBack) {
  // "s.ics" is only the name that errors would carry; the text itself is passed in and no such
  // file is opened.
  const std::vector<RuleSeries> read = ParseSidecar(kSidecar, "s.ics");
  ASSERT_EQ(1u, read.size());
  const std::vector<SidecarEntry> entries = SidecarEntries(kSidecar, "s.ics");
  // Three VEVENTs share the UID bins@example, so they make one entry and not three.
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("bins@example", entries[0].uid);
  EXPECT_EQ(read[0].record, entries[0].record);
  EXPECT_EQ("bins@example", read[0].Uid());
  // The record's day comes from X-DUE, not DTSTART: the series starts on 8 January and, at every
  // second week, 22 January is its second day. The message loses its fold (the line break and the
  // one space after it) but keeps the space before the break, and "\," reads as a plain comma.
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 22), 3, "Bins, the green one"}), read[0].record);
  // The cancelled occurrence of 19 February counts as an override, as does the one moved from 5 to
  // 6 February.
  EXPECT_EQ(2u, read[0].overrides.size());
  // The record's own property is the sidecar's, not the event's.
  EXPECT_EQ(nullptr, icalcomponent_get_first_property(read[0].master.get(), ICAL_X_PROPERTY));

  const std::string text = SidecarText(read);
  const std::vector<RuleSeries> again = ParseSidecar(text, "s.ics");
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(read[0].record, again[0].record);
  EXPECT_EQ(2u, again[0].overrides.size());
  // The comparison is between two written texts, not with kSidecar, whose LF breaks the writer
  // does not keep. Writing what was just read back must change nothing.
  EXPECT_EQ(text, SidecarText(again));
  // The input had bare LF after these lines; the CR in the expected text shows that SidecarText
  // writes CRLF whatever was read.
  EXPECT_NE(std::string::npos, text.find("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("EXDATE;VALUE=DATE:20270305\r\n")) << text;
}

TEST(RepeatSidecar, MessagesOfAnyPunctuationComeBack) {
  // The messages hold characters that separate or escape values in iCalendar, letters of more than
  // one byte, and spaces at both ends that trimming would lose.
  for (const char* message : {"a;b,c", "back\\slash", "colon: here", "ünïcödé ✓", " spaced "}) {
    // Parsed afresh for each message, so that nothing from one pass reaches the next.
    std::vector<RuleSeries> series = ParseSidecar(kSidecar, "s.ics");
    // Only the record changes here; the master's SUMMARY still says "Bins, the green one". A
    // reader that took the message from the SUMMARY would fail the check below.
    series[0].record.message = message;
    const std::string text = SidecarText(series);
    EXPECT_EQ(message, ParseSidecar(text, "s.ics")[0].record.message) << message;
    // Read from the lines alone, a record reads the same.
    EXPECT_EQ(series[0].record, SidecarEntries(text, "s.ics").at(0).record) << message;
  }
}

TEST(RepeatSidecar, DamageIsNamedByItsLine) {
  const std::string head = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n";
  const std::string record = "X-BRIMDAY-RECORD;X-DUE=20270108;X-WARN-DAYS=0:\"A\"\r\n";
  const std::string start = "DTSTART;VALUE=DATE:20270108\r\n";
  const std::string tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
  static const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "s.ics:1: the file holds no calendar"},
      {"BEGIN:VEVENT\r\n", "s.ics:1: the file does not start with BEGIN:VCALENDAR"},
      {head + start + "this is no property\r\n" + record + tail,
       "s.ics:5: the line does not read as iCalendar"},
      {head + start + "RRULE:FREQ=FORTNIGHTLY\r\n" + record + tail,
       "s.ics:5: the line does not read as iCalendar"},
      {head + start + "RRULE:FREQ=HOURLY;INTERVAL=5\r\n" + record + tail,
       "s.ics:5: the repeat rule (RRULE) repeats within a day, which an event of whole days "
       "cannot"},
      {head + start + "STATUS:CANN:VEVENT\r\n" + record + tail,
       "s.ics:5: the line does not read as iCalendar"},
      {head + start + "SUMMARY:A\rB\r\n" + record + tail,
       "s.ics:5: the line holds a control character"},
      {head + start + "SUMMARY:caf\xe9\r\n" + record + tail, "s.ics:5: the line is not UTF-8"},
      {head + start + record + "x-brimday-Record;X-DUE=20270108;X-WARN-DAYS=0:\"B\"\r\n" + tail,
       "s.ics:6: a second X-BRIMDAY-RECORD in one repeating event"},
      {head + start + "SUMMARY:a\\b\r\n" + record + tail,
       "s.ics:5: the line holds a backslash that escapes nothing"},
      {head + "DTSTART;VALUE=DATE:20271340\r\n" + record + tail,
       "s.ics:4: the event's start (DTSTART) is not a day"},
      {head + "DTSTART:20270108T100000\r\n" + record + tail,
       "s.ics:4: the event's start (DTSTART) is not a day"},
      {head + record + tail, "s.ics:2: the event has no start (DTSTART)"},
      {head + start + "X-BRIMDAY-RECORD;X-DUE=20270108;X-WARN-DAYS=0:\"A\\nB\"\r\n" + tail,
       "s.ics:5: the event's message holds a line break"},
      {head + start + "X-BRIMDAY-RECORD;X-DUE=20270108;X-WARN-DAYS=0:A\r\n" + tail,
       "s.ics:5: the event's message is not in quotes"},
      {head + start + tail,
       "s.ics:2: the repeating event a does not say which event is its own (X-BRIMDAY-RECORD)"},
      {head + start + "X-BRIMDAY-RECORD;X-DUE=20270230;X-WARN-DAYS=0:\"A\"\r\n" + tail,
       "s.ics:5: the event's date (X-DUE) does not read as a day"},
      {head + start + "X-BRIMDAY-RECORD;X-DUE=20270108;X-WARN-DAYS=many:A\r\n" + tail,
       "s.ics:5: the event's warning days (X-WARN-DAYS) do not read"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + start + record + tail,
       "s.ics:2: the event has no UID"},
      {head + start + record + "END:VEVENT\r\n" + "BEGIN:VEVENT\r\nUID:a\r\n" + start + record +
           tail,
       "s.ics:8: a second repeating event with the UID a"},
      {head + start + record +
           "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nRECURRENCE-ID;VALUE=DATE:20270115\r\n" + start +
           tail,
       "s.ics:9: an occurrence of a repeating event the file does not hold (b)"},
      {head + start + record + "END:VEVENT\r\n", "s.ics:6: the file ends before END:VCALENDAR"},
      {head + start + record + "END:VTODO\r\n" + tail,
       "s.ics:6: END:VTODO closes nothing that is open"},
      {head + start + record + tail + "BEGIN:VCALENDAR\r\n",
       "s.ics:8: the line lies after the calendar's end"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
       "s.ics:2: a VTODO where only events belong"},
  };
  for (const auto& c : cases) {
    try {
      ParseSidecar(c.text, "s.ics");
      // ADD_FAILURE notes the failure and lets the loop go on to the remaining cases, where FAIL
      // would return from the test.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const Error& e) {
      // Wrapping what() in a std::string makes this a comparison of text; two char pointers would
      // be compared by address.
      EXPECT_EQ(c.message, std::string(e.what())) << c.text;
      EXPECT_EQ("s.ics", e.path()) << c.text;
      EXPECT_EQ(std::string(c.message) +
                    ": the file of repeating events is damaged; nothing was changed (mend that "
                    "line, or remove the file to keep the events as one-off reminders)",
                ExplainError(e))
          << c.text;
    }
    // Reading the records alone finds the same fault, or (for a line of
    // the series it does not read) none.
    try {
      SidecarEntries(c.text, "s.ics");
    } catch (const Error& e) {
      EXPECT_EQ(c.message, std::string(e.what())) << c.text;
    }
  }
}

// The first "Bins" with a capital is in the SUMMARY, the ninth line of kSidecar; the UID before it
// is in lower case. The zero is given as std::string(1, '\0') because a literal "\0" would convert
// to an empty string and merely delete the B.
TEST(RepeatSidecar, AZeroByteIsDamageAtItsLine) {
  const std::string text =
      std::string(kSidecar).replace(std::string(kSidecar).find("Bins"), 1, std::string(1, '\0'));
  try {
    ParseSidecar(text, "s.ics");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ("s.ics:9: the line holds a zero byte", std::string(e.what()));
  }
}

// An entry left as it is keeps every byte of its VEVENTs (line breaks and
// folds as another program wrote them), its overrides after its master.
TEST(RepeatSidecar, AnEntryKeepsItsBytes) {
  const std::string text = kSidecar;
  const std::vector<SidecarEntry> entries = SidecarEntries(text, "s.ics");
  // The 11 is the length of "END:VEVENT\n", so the slice includes that line's break. The first
  // END:VEVENT is the master's own, since the alarm inside it closes with END:VALARM.
  const std::string master = text.substr(
      text.find("BEGIN:VEVENT"), text.find("END:VEVENT\n") + 11 - text.find("BEGIN:VEVENT"));
  // Found at position 0, so the entry begins with the master's unchanged bytes and its overrides
  // can only come after.
  EXPECT_EQ(0u, entries[0].text.find(master)) << entries[0].text;
  EXPECT_NE(std::string::npos,
            entries[0].text.find("X-WARN-DAYS=3:\"Bins\\, the \n green one\"\n"));
  const std::string rewritten = SidecarTextOfEntries(std::vector<std::string>{entries[0].text});
  const std::vector<RuleSeries> again = ParseSidecar(rewritten, "s.ics");
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(2u, again[0].overrides.size());
  // Both sides pass through SidecarText because the entry still has its LF breaks; this compares
  // what the series say, not how they were laid out.
  EXPECT_EQ(SidecarText(ParseSidecar(text, "s.ics")), SidecarText(again));
  // The text of a series read whole is what SidecarText writes of it.
  EXPECT_EQ(SidecarText(again),
            SidecarTextOfEntries(std::vector<std::string>{SeriesText(again[0])}));
}

// Every length of message up to two folds: libical folds a line that ends
// at its fold column between its CR and LF, which a stray CR would have
// made a sidecar that does not read back.
TEST(RepeatSidecar, MessagesOfEveryLengthReadBack) {
  // Adding one x at a time moves the line's end across each column in turn. "SUMMARY:a\;b " takes
  // 13 octets, for example, so that line is 75 octets long at n = 62.
  for (size_t n = 1; n < 160; ++n) {
    std::vector<RuleSeries> series = ParseSidecar(kSidecar, "s.ics");
    const std::string message = "a;b " + std::string(n, 'x');
    series[0].record.message = message;
    // The summary is set along with the record so that two lines with prefixes of different length
    // are swept, each meeting the fold at its own n.
    icalcomponent_set_summary(series[0].master.get(), message.c_str());
    const std::string text = SidecarText(series);
    EXPECT_EQ(std::string::npos, text.find("\r\r")) << n;
    EXPECT_EQ(message, ParseSidecar(text, "s.ics").at(0).record.message) << n;
  }
}

TEST(RepeatSidecar, NoFileIsNoSeriesAndNoSeriesIsNoFile) {
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat.ics");
  // A missing file is the ordinary state of a calendar with no repeating events, so it reads as an
  // empty list and not as an error.
  EXPECT_TRUE(ReadSidecar(path).empty());
  WriteSidecar(path, {});
  struct stat st;
  EXPECT_NE(0, ::stat(path.c_str(), &st));

  WriteSidecar(path, ParseSidecar(kSidecar, "s.ics"));
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  // The mask drops the file type from st_mode and keeps the permission bits: the owner may read
  // and write, and nobody else has access.
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(1u, ReadSidecar(path).size());
  WriteSidecar(path, {});
  // Writing no series over an existing sidecar deletes it, rather than leaving a calendar with no
  // events in it.
  EXPECT_NE(0, ::stat(path.c_str(), &st));
}

TEST(RepeatSidecar, ADamagedFileIsReadAsAnError) {
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat.ics");
  test::WriteBytes(path, "BEGIN:VCALENDAR\r\nnonsense\r\n");
  try {
    ReadSidecar(path);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(path + ":2: the line does not read as iCalendar", std::string(e.what()));
    EXPECT_EQ(2, e.line());
  }
}

}  // namespace
}  // namespace brimday
