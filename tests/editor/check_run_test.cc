// Check now: the check runs in the file's folder, and the cause it gives on
// standard error when it fails is what the window's status line shows.
#include "editor/check_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/event_test_util.h"

namespace brimday::editor {
namespace {

class CheckRunTest : public ::testing::Test {
 protected:
  // A check program that runs script with /bin/sh.
  std::string Program(const std::string& script) {
    const std::string path = dir_.File("check");
    test::WriteBytes(path, "#!/bin/sh\n" + script);
    EXPECT_EQ(0, ::chmod(path.c_str(), 0700));
    return path;
  }

  // Runs program in the folder; what the window is told. Standard error,
  // which the program's is passed on to, goes into *err.
  std::string Run(const std::string& program, std::string* err = nullptr) {
    ::testing::internal::CaptureStderr();
    const std::string problem = RunCheckIn(program, dir_.path(), [this] {
      ++waits_;
      ::usleep(10 * 1000);
    });
    const std::string passed_on = ::testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = passed_on;
    return problem;
  }

  test::TempDir dir_;
  int waits_ = 0;
};

TEST_F(CheckRunTest, AFailedCheckTellsItsLastLineOnStandardError) {
  const std::string cause = "brimday: Cannot open file Events.Dat: Permission denied";
  std::string err;
  EXPECT_EQ(cause, Run(Program("echo first >&2\necho '" + cause + "' >&2\nexit 1\n"), &err));
  EXPECT_EQ("first\n" + cause + "\n", err);
}

TEST_F(CheckRunTest, ACheckThatRanSaysNothingAndRunsInTheFolder) {
  EXPECT_EQ("", Run(Program("echo a warning >&2\npwd > where\n")));
  EXPECT_EQ(dir_.path() + "\n", test::ReadBytes(dir_.File("where")));
  EXPECT_EQ("", Run(Program("exit 3\n")));  // failed without a word
}

TEST_F(CheckRunTest, ACheckThatCannotRunIsNamed) {
  const std::string missing = dir_.File("no-such-check");
  EXPECT_EQ("could not run " + missing + " in " + dir_.path(), Run(missing));
}

TEST_F(CheckRunTest, TheWindowHandlesItsEventsWhileTheCheckRuns) {
  EXPECT_EQ("", Run(Program("sleep 0.3\n")));
  EXPECT_GT(waits_, 0);
}

}  // namespace
}  // namespace brimday::editor
