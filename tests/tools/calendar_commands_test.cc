// brimday-events import-ics, import-vcard and export --ics, in-process on
// files in a temporary folder, today being 15 June 2025.

#include "tools/calendar_commands.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "eventfile/event_file.h"
#include "tests/common/event_test_util.h"
#include "tools/cli.h"

namespace brimday {
namespace {

using test::Join;
using test::Rec;

// Three birthdays with three outcomes: a whole date, a month and day without a year, and free text
// that gives no date. Today being 15 June 2025, 2 March and 15 April have both passed, so the
// first two land in 2026, and the third becomes the skipped row.
constexpr char kVcards[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Schmidt\r\nBDAY:1980-03-02\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Chris Lee\r\nBDAY:--0415\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old Friend\r\nBDAY;VALUE=text:circa 1960\r\nEND:VCARD\r\n";

// One single day and one series. The alarm two days before the first event gives its record the
// warning days 2. The series starts on 2 June 2025 and comes every 14 days, so its next day from
// 15 June on is 16 June, the date the tests expect for its record.
constexpr char kCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:20250620\r\n"
    "SUMMARY:Dentist\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-P2D\r\n"
    "END:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:20250602\r\n"
    "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class CalendarRun : public ::testing::Test {
 protected:
  // Calls the tool's entry point in this process with string streams and a clock that stays on 15
  // June 2025, then keeps what it wrote in out_ and err_, replacing the text of the run before.
  // The result is the exit status: in these tests 2 stands for wrong usage or a file that is no
  // calendar, and 1 for a file that cannot be opened or created.
  int Run(std::vector<std::string> args, const std::string& input = "") {
    // A run with --data-dir must give it as its first argument, or --file is put in front and the
    // two meet in one command line.
    if (args.empty() || args[0] != "--data-dir") args.insert(args.begin(), {"--file", path_});
    args.insert(args.begin(), "brimday-events");
    // The pointers lead into the strings of args, so args must have its final form before this
    // loop and stay unchanged until the tool returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolEnvironment env{in, out, err, DateSettings(), [] { return Ymd{2025, 6, 15}; },
                        TableStyle{width_, false}, nullptr, nullptr, ""};
    const int status = RunEventsTool(static_cast<int>(argv.size()), argv.data(), env);
    out_ = out.str();
    err_ = err.str();
    return status;
  }
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteBytes(dir_.File(name), text);
    return dir_.File(name);
  }

  test::TempDir dir_;
  // Built from dir_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  std::string path_ = dir_.File("Events.Dat");
  std::string out_, err_;
  // The terminal's width the table is written for (0: a pipe).
  int width_ = 0;
};

TEST_F(CalendarRun, ImportVcardDryRunShowsTheTableAndWritesNothing) {
  const std::string cards = Write("contacts.vcf", kVcards);
  ASSERT_EQ(0, Run({"import-vcard", "--dry-run", "--warn", "3", cards})) << err_;
  EXPECT_EQ(
      "What  Date        Repeats  Warn  Message                  Note\n"
      "add   02/03/2026  yearly      3  Anna Schmidt's birthday  next after 02/03/1980\n"
      "add   15/04/2026  yearly      3  Chris Lee's birthday     no year given\n"
      "skip  -           -           -  Old Friend's birthday    birthday 'circa 1960' is no date\n"
      "would add 2, already there 0, skipped 1 (birthday 'circa 1960' is no date)\n",
      out_);
  EXPECT_FALSE(EventFileExists(path_));
}

// The messages fit the terminal, their notes whole; into a pipe nothing is
// cut.
TEST_F(CalendarRun, ImportIcsDryRunFitsTheMessagesToTheTerminal) {
  const std::string long_message = "Anna Maria's birthday party in the garden behind the house";
  const std::string calendar = Write(
      "party.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:1\r\nDTSTART;VALUE=DATE:20250702\r\nSUMMARY:" +
                       long_message + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(0, Run({"import-ics", "--dry-run", calendar})) << err_;
  EXPECT_NE(std::string::npos, out_.find(long_message + "\n")) << out_;
  // At 60 columns, the four columns before the message and their gaps take 33, and the empty Note
  // column still keeps 2 for its gap and 4 for its heading. That leaves 21 for the message: 18
  // characters of it and three dots.
  width_ = 60;
  ASSERT_EQ(0, Run({"import-ics", "--dry-run", calendar})) << err_;
  EXPECT_EQ(
      "What  Date        Repeats  Warn  Message                Note\n"
      "add   02/07/2025  once        0  Anna Maria's birth...\n"
      "would add 1, already there 0, skipped 0\n",
      out_);
}

// Entries made to cost a reader time: each is one row of the table, cut to
// its column, with its reason; the rest of the file is read.
TEST_F(CalendarRun, ImportIcsDryRunOfHostileEntriesNamesEachWithItsReason) {
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Fast\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=SECONDLY\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n";
  // Wraps the given lines into an event and appends it to the text. The last line passed in has to
  // bring its own CRLF, or END:VEVENT would run on into it.
  const auto event = [&text](const std::string& lines) {
    text += "BEGIN:VEVENT\r\nUID:x\r\n" + lines + "END:VEVENT\r\n";
  };
  event("DTSTART;TZID=Fast:20250701T100000\r\nSUMMARY:Meeting\r\n");
  event("DTSTART;VALUE=DATE:20000101\r\nRRULE:FREQ=YEARLY;UNTIL=99991231\r\nSUMMARY:Birthday\r\n");
  // The two long messages lie either side of a limit of 65536 bytes: above it the reason names the
  // limit, below it the message's own length, 30000.
  event("DTSTART;VALUE=DATE:20250701\r\nSUMMARY:" + std::string(200000, 'x') + "\r\n");
  event("DTSTART;VALUE=DATE:20250701\r\nSUMMARY:" + std::string(30000, 'y') + "\r\n");
  std::string umlauts;
  // This letter is two bytes in UTF-8, so the message is 120 bytes but 60 characters long. The
  // table is expected to keep 45 letters and three dots, 48 columns; a cut counted in bytes would
  // keep fewer letters.
  for (int i = 0; i < 60; ++i) umlauts += "\xC3\xA4";
  event("DTSTART;VALUE=DATE:20250702\r\nSUMMARY:" + umlauts + "\r\n");
  text += "END:VCALENDAR\r\n";
  const std::string calendar = Write("hostile.ics", text);
  const char* locale = setlocale(LC_CTYPE, nullptr);
  const std::string saved = locale != nullptr ? locale : "C";
  setlocale(LC_CTYPE, "C.UTF-8");
  // A terminal as wide as the table with 48 columns for the messages.
  width_ = 141;
  const int status = Run({"import-ics", "--dry-run", calendar});
  // Put back before the first assertion: ASSERT_EQ leaves the test when it fails, and the changed
  // locale would then reach tests run later in the same process.
  setlocale(LC_CTYPE, saved.c_str());
  ASSERT_EQ(0, status) << err_;
  // The width 141 is made up of 33 for the columns before the message, 48 for the message, 2 for
  // the gap and 58 for the longest note, the one about the time zone. So 45 letters and three dots
  // fill the message column.
  const std::string x = std::string(45, 'x') + "...";
  const std::string y = std::string(45, 'y') + "...";
  std::string a;
  for (int i = 0; i < 45; ++i) a += "\xC3\xA4";
  EXPECT_EQ(
      "What  Date        Repeats  Warn  Message                                           Note\n"
      "skip  01/07/2025  -           -  Meeting                                           a time "
      "zone (Fast) whose rules change the clocks too often\n"
      "add   01/01/2026  yearly      0  Birthday                                          next "
      "after 01/01/2000\n"
      "skip  01/07/2025  -           -  " + x + "  the message is longer than 65536 bytes\n"
      "skip  01/07/2025  -           -  " + y + "  the message is 30000 bytes long\n"
      "add   02/07/2025  once        0  " + a + "...\n"
      "would add 2, already there 0, skipped 3 (a time zone (Fast) whose rules change the "
      "clocks too often; the message is longer than 65536 bytes; the message is 30000 bytes "
      "long)\n",
      out_);
}

TEST_F(CalendarRun, ImportTwiceAddsOnce) {
  const std::string calendar = Write("cal.ics", kCalendar);
  ASSERT_EQ(0, Run({"import-ics", calendar})) << err_;
  EXPECT_EQ("added 2, already there 0, skipped 0\n", out_);
  // The series every 2 weeks: a one-off at its next occurrence, its rule
  // beside the file.
  const auto records = Join({Rec("20/06/2025", "2", "single"),
                                    Rec("16/06/2025", "0", "single", false, "Review")});
  EXPECT_EQ(records, test::ReadEventFile(path_));
  const std::string sidecar = test::ReadBytes(path_ + ".ics");
  EXPECT_NE(std::string::npos, sidecar.find("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n")) << sidecar;
  // Reads the calendar twice in one run, once from the file and once from standard input, which
  // the hyphen stands for. Two events each time give the 4 already there.
  ASSERT_EQ(0, Run({"import-ics", calendar, "-"}, kCalendar)) << err_;
  EXPECT_EQ("added 0, already there 4, skipped 0\n", out_);
  EXPECT_EQ(records, test::ReadEventFile(path_));
  EXPECT_EQ(sidecar, test::ReadBytes(path_ + ".ics")) << "no second series";
}

TEST_F(CalendarRun, ADryRunSaysASeriesRuleInItsRepeats) {
  const std::string calendar = Write("cal.ics", kCalendar);
  ASSERT_EQ(0, Run({"import-ics", "--dry-run", calendar})) << err_;
  EXPECT_EQ(
      "What  Date        Repeats        Warn  Message  Note\n"
      "add   20/06/2025  once              2  Dentist\n"
      "add   16/06/2025  every 2 weeks     0  Review   next after 02/06/2025\n"
      "would add 2, already there 0, skipped 0\n",
      out_);
  EXPECT_FALSE(EventFileExists(path_ + ".ics")) << "a dry run writes nothing";
  ASSERT_EQ(0, Run({"import-ics", calendar})) << err_;
  ASSERT_EQ(0, Run({"import-ics", "--dry-run", calendar})) << err_;
  EXPECT_NE(std::string::npos,
            out_.find("already there  16/06/2025  every 2 weeks     0  Review"))
      << out_;
}

TEST_F(CalendarRun, ExportIcsWritesASeriesByItsRule) {
  ASSERT_EQ(0, Run({"import-ics", Write("cal.ics", kCalendar)})) << err_;
  ASSERT_EQ(0, Run({"export", "--ics"})) << err_;
  // The series as the calendar gave it, not the one-off that stands for it.
  EXPECT_NE(std::string::npos,
            out_.find("BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20250101T000000Z\r\n"
                      "DTSTART;VALUE=DATE:20250602\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
                      "SUMMARY:Review\r\nEND:VEVENT\r\n"))
      << out_;
  EXPECT_EQ(std::string::npos, out_.find("X-BRIMDAY-RECORD")) << out_;
  EXPECT_NE(std::string::npos, out_.find("SUMMARY:Dentist\r\n")) << "the one-off as ever";
  // Counts the event's summary in the whole export. Two would mean that the series had been
  // written by its rule and its record a second time as a one-off.
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = out_.find("SUMMARY:Review"); at != std::string::npos;
         at = out_.find("SUMMARY:Review", at + 1)) {
      ++n;
    }
    return n;
  }()) << out_;
}

TEST_F(CalendarRun, WithDataDirOnlyAnImportThatAddsMakesTheFolder) {
  const std::string cards = Write("contacts.vcf", kVcards);
  const std::string data = dir_.File("data");
  const char* old = getenv("XDG_DATA_HOME");
  // A copy, since setenv may change or free the string old points to. From here on old just tells
  // whether the variable was set, which decides between putting the value back and unsetting it:
  // an empty value is not the same as none.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_EQ(0, Run({"--data-dir", "import-vcard", "--dry-run", cards})) << err_;
  EXPECT_NE(0, access(data.c_str(), F_OK)) << "a dry run made the folder";
  ASSERT_EQ(0, Run({"--data-dir", "import-vcard", cards})) << err_;
  EXPECT_TRUE(EventFileExists(data + "/brimday/Events.Dat"));
  old ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

TEST_F(CalendarRun, NothingIsWrittenUnlessEveryFileReads) {
  const std::string calendar = Write("cal.ics", kCalendar);
  const std::string wrong = Write("notes.ics", "just some notes\n");
  // The good calendar comes first, so a tool that wrote as it read would already have added its
  // events when it meets the notes.
  EXPECT_EQ(2, Run({"import-ics", calendar, wrong}));
  EXPECT_EQ("brimday-events: " + wrong +
                " holds no calendar (BEGIN:VCALENDAR); is it an iCalendar file?\n",
            err_);
  EXPECT_FALSE(EventFileExists(path_));
  EXPECT_EQ(1, Run({"import-ics", dir_.File("missing.ics")}));
  EXPECT_FALSE(EventFileExists(path_));
}

TEST_F(CalendarRun, UsageErrors) {
  const std::string cards = Write("contacts.vcf", kVcards);
  static const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"import-vcard", "--message", "Birthday", "X"},
       "brimday-events: --message needs {name} where the contact's name goes\n"},
      {{"import-vcard", "--warn", "soon", "X"},
       "brimday-events: 'soon' is not a whole number; warning days are 0 to 366\n"},
      {{"export", "--output", "x.ics"}, "brimday-events: --output goes with --ics\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // The table is static and cannot know the temporary folder, so X marks where the path of the
    // cards goes.
    if (args.back() == "X") args.back() = cards;
    EXPECT_EQ(2, Run(args)) << c.err;
    EXPECT_EQ(c.err, err_);
  }
  EXPECT_EQ(2, Run({"import-ics"}));
}

TEST_F(CalendarRun, ExportIcsNamesWhatItLeavesOutAndWritesTheFileWhole) {
  test::WriteEventFile(path_, Join({Rec("20/06/2025", "2", "single"), Rec("31/02/2025", "0", "single"),
                                    Rec("16/06/2025", "0", "weekly", false, "Meeting")}));
  ASSERT_EQ(0, Run({"export", "--ics"})) << err_;
  EXPECT_EQ(0u, out_.find("BEGIN:VCALENDAR\r\n"));
  EXPECT_NE(std::string::npos, out_.find("SUMMARY:Meeting\r\n"));
  EXPECT_EQ("brimday-events: " + path_ +
                ":11: '31/02/2025' is not a valid date; left out of the calendar\n",
            err_);

  const std::string output = dir_.File("out.ics");
  test::WriteBytes(output, "old");
  ASSERT_EQ(0, Run({"export", "--ics", "--output", output})) << err_;
  // Two of the three records, the bad date being left out again. The check below that the file
  // begins with the calendar shows that its old content is not kept in front.
  EXPECT_EQ("exported 2 events to " + output + "\n", out_);
  EXPECT_EQ(0u, test::ReadBytes(output).find("BEGIN:VCALENDAR\r\n"));

  EXPECT_EQ(1, Run({"export", "--ics", "--output", dir_.File("no/such/folder.ics")}));
  EXPECT_NE(std::string::npos,
            err_.find("brimday-events: Cannot create file " + dir_.File("no/such/folder.ics") +
                      ": cannot write in the folder " + dir_.File("no/such") +
                      " (No such file or directory)\n"))
      << err_;
}

}  // namespace
}  // namespace brimday
