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
                        TableStyle()};
    const int status = RunEventsTool(static_cast<int>(argv.size()), argv.data(), env);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  test::TempDir dir_;
  std::string path_ = dir_.File("Events.Dat");
  std::string out_, err_;
};

TEST_F(ToolRun, DueTakesTodayFromItsEnvironment) {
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
  EXPECT_EQ("Nothing due on 01/01/0050.\n", out_);
}

TEST_F(ToolRun, TwoDigitYearsLieInTodaysCentury) {
  ASSERT_EQ(0, Run({"add", "20/6/99", "--warn", "7", "--once", "Dentist"})) << err_;
  EXPECT_EQ("20/06/1999", test::ReadEventFile(path_)[kDueDateLine]);
}

TEST_F(ToolRun, ExitStatusTellsUsageFromFileErrors) {
  EXPECT_EQ(2, Run({}));
  EXPECT_EQ(2, Run({"list", "--bogus"}));
  EXPECT_EQ(1, Run({"list"}));  // no file yet
  EXPECT_EQ("brimday-events: " + path_ + " does not exist; brimday-events add creates it\n", err_);
  EXPECT_EQ(0, Run({"--help"}));
  EXPECT_EQ(0, Run({"--version"}));
  EXPECT_EQ("brimday-events " BRIMDAY_TEST_VERSION "\n", out_);
}

}  // namespace
}  // namespace brimday
