// Check now: the check runs in the file's folder, and the cause it gives on
// standard error when it fails is what the window's status line shows.
#include "editor/check_run.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  // Runs program in the folder until it ends, as the window does without
  // waiting for it; what the window is told. Standard error, which the
  // program's is passed on to, goes into *err.
  std::string Run(const std::string& program, std::string* err = nullptr,
                  const std::vector<std::string>& environment = {}) {
    ::testing::internal::CaptureStderr();
    CheckRun run(program, dir_.path(), environment);
    while (!run.Poll()) ::usleep(10 * 1000);
    const std::string passed_on = ::testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = passed_on;
    return run.Outcome();
  }

  test::TempDir dir_;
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

// What could not start is named with why: the program, or the folder it
// runs in (a new account has no Brimday folder yet). A program of its own
// that exits with 127 is no program that could not start.
TEST_F(CheckRunTest, ACheckThatCannotStartSaysWhy) {
  const std::string missing = dir_.File("no-such-check");
  EXPECT_EQ("could not run " + missing + ": No such file or directory", Run(missing));
  const std::string program = Program("echo 'its own words' >&2\nexit 127\n");
  EXPECT_EQ("its own words", Run(program));
  CheckRun run(program, dir_.File("no-such-folder"));
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(-1, run.fd());
  EXPECT_EQ("could not open the folder " + dir_.File("no-such-folder") + " to run " + program +
                " there: No such file or directory",
            run.Outcome());
}

// The window goes on while the check runs: starting it does not wait, and
// its output comes through the descriptor the window waits on.
TEST_F(CheckRunTest, TheCheckRunsWithoutTheWindowWaitingForIt) {
  const std::string go = dir_.File("go");
  CheckRun run(Program("echo started >&2\nwhile [ ! -e '" + go + "' ]; do sleep 0.02; done\n"),
               dir_.path());
  ASSERT_GE(run.fd(), 0);
  struct pollfd readable = {run.fd(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&readable, 1, 10000));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(run.Poll());
  EXPECT_FALSE(run.OutputEnded());
  test::WriteBytes(go, "");
  while (!run.Poll()) ::usleep(10 * 1000);
  EXPECT_EQ("started\n", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ("", run.Outcome());
}

// Closing the window ends none of a check that is still running, also when
// the check writes to the standard error the window took.
TEST_F(CheckRunTest, ACheckGoesOnWhenTheWindowCloses) {
  const std::string program = Program("sleep 0.3\necho late >&2\necho done > finished\n");
  { CheckRun run(program, dir_.path()); }
  for (int i = 0; i < 500 && ::access(dir_.File("finished").c_str(), F_OK) != 0; ++i) {
    ::usleep(10 * 1000);
  }
  EXPECT_EQ("done\n", test::ReadBytes(dir_.File("finished")));
}

// The window names itself to the check in its environment; the rest of the
// environment is the window's, a variable of the same name replaced.
TEST_F(CheckRunTest, TheCheckGetsTheEnvironmentItIsGiven) {
  ::setenv("BRIMDAY_CHECK_RUN_TEST", "old", 1);
  ::setenv("BRIMDAY_CHECK_RUN_KEPT", "kept", 1);
  EXPECT_EQ("", Run(Program("echo \"$BRIMDAY_CHECK_RUN_TEST $BRIMDAY_CHECK_RUN_KEPT\" > env\n"
                            "env | grep -c '^BRIMDAY_CHECK_RUN_TEST=' >> env\n"),
                    nullptr, {"BRIMDAY_CHECK_RUN_TEST=new"}));
  EXPECT_EQ("new kept\n1\n", test::ReadBytes(dir_.File("env")));
  ::unsetenv("BRIMDAY_CHECK_RUN_TEST");
  ::unsetenv("BRIMDAY_CHECK_RUN_KEPT");
}

// Sync now's run of the companion: its arguments reach it, its standard
// input is empty (it asks nothing), and what it says on standard output and
// on standard error is kept whole, with whether it succeeded.
TEST_F(CheckRunTest, TheCompanionsRunKeepsAllItSaidAndHowItEnded) {
  static const struct {
    const char* script;
    bool succeeded;
    const char* output;
    const char* outcome;
  } cases[] = {
      {"echo \"$@\"\ncat\necho 'conflict: Dentist' \n", true, "sync now\nconflict: Dentist\n", ""},
      {"echo first\necho 'brimday-events: cannot reach x' >&2\nexit 1\n", false,
       "first\nbrimday-events: cannot reach x\n", "brimday-events: cannot reach x"},
  };
  for (const auto& c : cases) {
    const std::string program = Program(c.script);
    ::testing::internal::CaptureStderr();
    CheckRun run(std::vector<std::string>{program, "sync", "now"}, dir_.path());
    while (!run.Poll()) ::usleep(10 * 1000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.succeeded, run.Succeeded()) << c.script;
    EXPECT_EQ(c.output, run.Output()) << c.script;
    EXPECT_EQ(c.outcome, run.Outcome()) << c.script;
  }
}

// The setup's run of the companion: the password reaches it as one line of
// standard input and nowhere else (neither its arguments nor its
// environment), and the caller's copy of it is wiped, also when it is refused.
TEST_F(CheckRunTest, TheCompanionGetsThePasswordOnItsStandardInputOnly) {
  static const struct {
    std::string secret;
    bool started;
  } cases[] = {
      {"s3cret pass\\word", true},
      {"", true},  // an empty line: the companion tells there was none
      {std::string(CheckRun::kMaxSecret, 'x'), true},
      {std::string(CheckRun::kMaxSecret + 1, 'x'), false},
  };
  const std::string program =
      Program("cat > got\necho \"$@\" > args\nenv > environment\necho done\n");
  for (const auto& c : cases) {
    ::unlink(dir_.File("got").c_str());
    std::string secret = c.secret;
    ::testing::internal::CaptureStderr();
    CheckRun run(std::vector<std::string>{program, "sync", "setup"}, dir_.path(), secret);
    EXPECT_TRUE(secret.empty()) << c.secret.size();
    while (!run.Poll()) ::usleep(10 * 1000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.started, run.Succeeded()) << c.secret.size();
    if (!c.started) {
      EXPECT_EQ("the password is too long (more than 1024 characters)", run.Outcome());
      EXPECT_NE(0, ::access(dir_.File("got").c_str(), F_OK));
      continue;
    }
    EXPECT_EQ("done\n", run.Output());
    EXPECT_EQ(c.secret + "\n", test::ReadBytes(dir_.File("got"))) << c.secret.size();
    EXPECT_EQ("sync setup\n", test::ReadBytes(dir_.File("args")));
    if (!c.secret.empty()) {
      EXPECT_EQ(std::string::npos, test::ReadBytes(dir_.File("environment")).find(c.secret));
    }
  }
}

// A companion run that is still going when the window closes is stopped and
// waited for: asked with SIGTERM, killed when it will not end; either way
// its exit is taken, so neither it nor a zombie of it stays.
TEST_F(CheckRunTest, AStoppedRunEndsAndIsWaitedFor) {
  static const struct {
    const char* on_term;  // the companion's trap for SIGTERM
    const char* told;     // what it wrote, when it heard
  } cases[] = {
      {"'echo heard > told; exit 3'", "heard\n"}, {"''", ""},  // not heard: killed after the grace
  };
  for (const auto& c : cases) {
    ::unlink(dir_.File("told").c_str());
    ::unlink(dir_.File("pid").c_str());
    const std::string program = Program(std::string("trap ") + c.on_term +
                                        " TERM\necho $$ > pid.new\nmv pid.new pid\n"
                                        "while :; do sleep 0.02; done\n");
    ::testing::internal::CaptureStderr();
    CheckRun run(std::vector<std::string>{program, "sync"}, dir_.path());
    for (int i = 0; i < 500 && ::access(dir_.File("pid").c_str(), F_OK) != 0; ++i) {
      ::usleep(10 * 1000);
    }
    const pid_t pid = std::atoi(test::ReadBytes(dir_.File("pid")).c_str());
    ASSERT_GT(pid, 0) << c.on_term;
    EXPECT_FALSE(run.Poll());
    run.Stop(0.5);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.Ended());
    EXPECT_FALSE(run.Succeeded());
    const bool heard = ::access(dir_.File("told").c_str(), F_OK) == 0;
    EXPECT_EQ(c.told, heard ? test::ReadBytes(dir_.File("told")) : "") << c.on_term;
    // Taken: not even a zombie is left of it.
    EXPECT_EQ(-1, ::kill(pid, 0)) << c.on_term;
    EXPECT_EQ(ESRCH, errno) << c.on_term;
    run.Stop(0.5);  // once ended, nothing more to do
  }
}

// A window that is killed cannot stop its sync: the run hears SIGTERM when
// the window's process ends all the same.
TEST_F(CheckRunTest, ACompanionRunEndsWhenTheWindowIsKilled) {
  const std::string program = Program(
      "trap 'echo heard > told; exit 3' TERM\necho $$ > pid.new\nmv pid.new pid\n"
      "while :; do sleep 0.02; done\n");
  const pid_t window = ::fork();
  ASSERT_GE(window, 0);
  if (window == 0) {
    CheckRun run(std::vector<std::string>{program, "sync"}, dir_.path());
    for (int i = 0; i < 500 && ::access(dir_.File("pid").c_str(), F_OK) != 0; ++i) {
      ::usleep(10 * 1000);
    }
    ::_exit(0);  // as if killed: nothing of the run is ended by the window
  }
  int status = 0;
  ASSERT_EQ(window, ::waitpid(window, &status, 0));
  bool heard = false;
  for (int i = 0; i < 500 && !heard; ++i) {
    ::usleep(10 * 1000);
    heard = ::access(dir_.File("told").c_str(), F_OK) == 0;
  }
  EXPECT_TRUE(heard);
  if (!heard && ::access(dir_.File("pid").c_str(), F_OK) == 0) {
    ::kill(std::atoi(test::ReadBytes(dir_.File("pid")).c_str()), SIGKILL);
  }
}

}  // namespace
}  // namespace brimday::editor
