// The tool's commands in-process, on files in a temporary folder.

#include "tools/events_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "eventfile/event_file_format.h"
#include "tests/common/event_test_util.h"
#include "tools/cli.h"

namespace brimday {
namespace {

using test::Join;
using test::Rec;

// Runs the tool in-process on a file in a fresh folder, today being 14 June 1999.
class ToolRun : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"brimday-events", "--file", path_});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolEnvironment env{in, out, err, DateSettings(), [] { return Ymd{1999, 6, 14}; },
                        TableStyle(), nullptr, nullptr, ""};
    const int status = RunEventsTool(static_cast<int>(argv.size()), argv.data(), env);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  // Declared before path_, whose initialiser calls it; members are initialised in declaration
  // order.
  test::TempDir dir_;
  std::string path_ = dir_.File("Events.Dat");
  std::string out_, err_;
};

TEST_F(ToolRun, DueTakesTodayFromItsEnvironment) {
  // The first event is 5 days off, inside its 7 days of warning. The second has no warning days
  // and is due on the day itself, and its weekly kind gives the next date, 14 + 7 = 21 June.
  test::WriteEventFile(path_, Join({Rec("19/06/1999", "7", "single"),
                                    Rec("14/06/1999", "0", "weekly", false, "Meeting")}));
  ASSERT_EQ(0, Run({"due"})) << err_;
  EXPECT_EQ(
      "--- notice 1 ---\nDentist\n\nDue in 5 days.\n"
      "\n--- notice 2 (due today) ---\nMeeting\n\nDue Today\nEvent Next Due 21/06/1999\n",
      out_);
}

TEST_F(ToolRun, DueLooksAtAnyDayEvenOneNoEventCouldHold) {
  test::WriteEventFile(path_, Rec("19/06/1999", "7", "single"));
  ASSERT_EQ(0, Run({"due", "--date", "0050-01-01"})) << err_;
  // The short form would write its year as one of this century's.
  EXPECT_EQ("Nothing due on 0050-01-01.\n", out_);
}

TEST_F(ToolRun, TwoDigitYearsLieInTodaysCentury) {
  // No file is written first, so this also relies on add creating it. Year 99 becomes 1999 because
  // the environment's today lies in 1999.
  ASSERT_EQ(0, Run({"add", "20/6/99", "--warn", "7", "--once", "Dentist"})) << err_;
  EXPECT_EQ("20/06/1999", test::ReadEventFile(path_)[kDueDateLine]);
}

TEST_F(ToolRun, ExitStatusTellsUsageFromFileErrors) {
  // Status 2 stands for a command line that cannot be used, 1 for a file that cannot be read.
  EXPECT_EQ(2, Run({}));
  EXPECT_EQ(2, Run({"list", "--bogus"}));
  EXPECT_EQ(1, Run({"list"}));  // no file yet
  // Reads the error text of the run just above, so no other Run may come between them.
  EXPECT_EQ("brimday-events: " + path_ + " does not exist; brimday-events add creates it\n", err_);
  EXPECT_EQ(0, Run({"--help"}));
  EXPECT_EQ(0, Run({"--version"}));
  EXPECT_EQ("brimday-events " BRIMDAY_TEST_VERSION "\n", out_);
}

// Records in each form the file may hold but no command writes; edit
// changes the one field named and every other line stays byte for byte.
TEST_F(ToolRun, EditChangesOnlyTheNamedFieldOfAnOddRecord) {
  const std::string sep = kSeparator;
  const struct {
    const char* name;
    std::vector<std::string> record;
  } records[] = {
      {"negative warning days",
       {sep, "20/06/1999", "-5", "Negative", "Yes", "No", "No", "No", "No"}},
      {"huge warning days", {sep, "20/06/1999", "9999", "Huge", "Yes", "No", "No", "No", "No"}},
      {"weekly and yearly", {sep, "20/06/1999", "2", "Both", "No", "Yes", "No", "Yes", "No"}},
      {"no kind flag", {sep, "20/06/1999", "2", "None", "No", "No", "No", "No", "No"}},
      {"lower-case yes", {sep, "20/06/1999", "2", "Lower", "No", "No", "No", "yes", "yes"}},
      {"300-byte message",
       {sep, "20/06/1999", "2", std::string(300, 'L'), "Yes", "No", "No", "No", "Yes"}},
      {"the date's own form", {sep, " 1/7/99 ", "$A", "Odd", "No", "No", "Yes", "No", "No"}},
      {"unreadable date", {sep, "31/02/1999", "2", "Broken", "Yes", "No", "No", "No", "No"}},
  };
  // Each entry gives the options passed to edit and the lines they must change. A kind option
  // covers all four kind lines: --monthly on the weekly and yearly record turns both of those to
  // No, and only monthly is left at Yes.
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<int, std::string>> lines;  // by offset in the record
  } fields[] = {
      {{"--date", "2000-01-02"}, {{kDueDateLine, "02/01/2000"}}},
      {{"--warn", "3"}, {{kWarnDaysLine, "3"}}},
      {{"--message", "Changed"}, {{kMessageLine, "Changed"}}},
      {{"--monthly"},
       {{kSingleLine, "No"}, {kWeeklyLine, "No"}, {kMonthlyLine, "Yes"}, {kYearlyLine, "No"}}},
      {{"--ack"}, {{kAckLine, "Yes"}}},
      {{"--no-ack"}, {{kAckLine, "No"}}},
  };
  for (const auto& r : records) {
    for (const auto& f : fields) {
      // The odd record stands between two plain ones, so a write that lands in a neighbour or
      // shifts the lines shows in the comparison. The file is written afresh for each pair, so no
      // edit builds on an earlier one.
      const std::vector<std::string> before =
          Join({Rec("19/06/1999", "1", "single"), r.record, Rec("21/06/1999", "1", "single")});
      test::WriteEventFile(path_, before);
      std::vector<std::string> args = {"edit", "2"};
      args.insert(args.end(), f.args.begin(), f.args.end());
      EXPECT_EQ(0, Run(args)) << r.name << ", " << f.args[0] << ": " << err_;
      std::vector<std::string> expected = before;
      // Event 2 starts at index kRecordLines, since event numbers count from 1 and lines from 0.
      for (const auto& [offset, text] : f.lines) expected[kRecordLines + offset] = text;
      EXPECT_EQ(expected, test::ReadEventFile(path_)) << r.name << ", " << f.args[0];
    }
  }
}

TEST_F(ToolRun, ANumberThatIsNoneIsRefusedAsUsage) {
  test::WriteEventFile(path_, Rec("19/06/1999", "7", "single"));
  static const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"edit", "", "--ack"},
       "brimday-events: N: the event's number is missing\n"
       "Try 'brimday-events edit --help' for more information.\n"},
      {{"remove", " "},
       "brimday-events: N: the event's number is missing\n"
       "Try 'brimday-events remove --help' for more information.\n"},
      {{"list", "--upcoming", "-1"},
       "brimday-events: --upcoming: Value -1 not in range 0 to 3660000\n"
       "Try 'brimday-events list --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(2, Run(c.args)) << c.args[0];
    EXPECT_EQ(c.err, err_) << c.args[0];
    EXPECT_EQ("", out_) << c.args[0];
  }
  // Checked after all the refused commands, edit and remove among them: none may have touched the
  // file.
  EXPECT_EQ(Rec("19/06/1999", "7", "single"), test::ReadEventFile(path_));
}

// The text goes out in pieces, but only once every line can be exported: a
// line that cannot, far past the first piece, leaves standard output empty.
TEST_F(ToolRun, ExportWritesNothingWhenALineCannotBeExported) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    for (std::string& line : Rec("19/06/1999", "7", "single")) lines.push_back(std::move(line));
  }
  const int bad = static_cast<int>(lines.size()) - 6;  // the last record's message
  for (const char* message : {"Den\rtist", "Den\ntist"}) {
    lines[static_cast<size_t>(bad)] = message;
    test::WriteEventFile(path_, lines);
    EXPECT_EQ(1, Run({"export"})) << message;
    EXPECT_EQ("", out_) << message;
    EXPECT_EQ("brimday-events: " + path_ + ":" + std::to_string(bad + 1) +
                  ": line holds a CR, LF or zero byte and cannot be exported\n",
              err_)
        << message;
  }
}

// A line of 255 bytes or more keeps its length beside its bytes, and a
// length such as 300 holds zero bytes: those are no line's, and the line
// still goes out whole.
TEST_F(ToolRun, ExportWritesLongLinesWhoseLengthsHoldZeroBytes) {
  for (const size_t length : {size_t{255}, size_t{300}, size_t{65536}}) {
    std::vector<std::string> lines = Rec("19/06/1999", "7", "single");
    lines[3] = std::string(length, 'x');
    test::WriteEventFile(path_, lines);
    EXPECT_EQ(0, Run({"export"})) << length;
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(expected, out_) << length;
    EXPECT_EQ("", err_) << length;
  }
}

}  // namespace
}  // namespace brimday
