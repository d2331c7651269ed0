// Whole checks on a real event file in a fresh folder, over several simulated
// days.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/check.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "tests/engine/engine_test_util.h"

namespace brimday {
namespace {

using test::Day;
using test::Join;
using test::Notice;
using test::ReadEventFile;
using test::Rec;
using test::WriteEventFile;

// Every run builds a new shell and a new check, so the event file at path_ is the only state that
// passes from one simulated day to the next. A test spanning several days therefore has to call
// RunOn in date order, each run starting from what the previous one wrote.
class RunTest : public ::testing::Test {
 protected:
  // One run of the program on day with the user's answers; returns the
  // notices shown.
  std::vector<Notice> RunOn(Ymd day, std::vector<bool> answers = {}) {
    // A shell of its own per run keeps the returned notices to this run's alone.
    RecordingShell shell(std::move(answers));
    Check check(shell, DateSettings(), [day] { return day; });
    RunCheck(check, path_);
    // The program ends at once after a notice; otherwise the splash timer ends it.
    EXPECT_EQ(shell.NoticeShown() ? 1 : 0, shell.end_calls());
    return shell.notices();
  }

  // One run on kToday that must fail; returns its error.
  Error FailingRun(RecordingShell& shell) {
    // The caller owns the shell, so it can still see which notices came up before the error was
    // thrown.
    Check check(shell, DateSettings(), [] { return test::kToday; });
    try {
      RunCheck(check, path_);
    } catch (const Error& e) {
      return e;
    }
    // FAIL() would return without a value, which a function returning Error cannot do, so the
    // failure is recorded and a placeholder error returned.
    ADD_FAILURE() << "no error";
    return Error("");
  }

  // Must stay declared before path_, whose initializer calls dir_.File().
  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
};

TEST_F(RunTest, MissingFileEndsTheProgramAndCreatesNothing) {
  RecordingShell shell;
  Check check(shell, DateSettings(), [] { return test::kToday; });
  RunCheck(check, path_);
  EXPECT_EQ(1, shell.end_calls());
  EXPECT_TRUE(shell.notices().empty());
  struct stat st;
  // stat() failing shows that the run did not leave a new, empty file behind.
  EXPECT_NE(0, stat(path_.c_str(), &st));
}

TEST_F(RunTest, DirectoryInPlaceOfTheFileCountsAsMissing) {
  ASSERT_EQ(0, mkdir(path_.c_str(), 0700));
  RecordingShell shell;
  Check check(shell, DateSettings(), [] { return test::kToday; });
  RunCheck(check, path_);
  EXPECT_EQ(1, shell.end_calls());
}

TEST_F(RunTest, NothingDueLeavesTheProgramToItsTimerAndWritesTheFileBack) {
  const auto lines = Join({{"header"}, Rec(Day(30), "7", "weekly")});
  WriteEventFile(path_, lines);
  EXPECT_TRUE(RunOn(test::kToday).empty());
  EXPECT_EQ(lines, ReadEventFile(path_));
}

// The warning of 3 days opens the window on 17 June (20 - 3), so the 16th is silent and the 17th
// shows the first notice.
TEST_F(RunTest, OneOffAcknowledgedInItsWindowIsSilentUntilItsDayThenGone) {
  const Ymd due{1999, 6, 20};
  // Stays out of its own window in all of these runs, so it shows that removing the due record
  // leaves its neighbour as it was.
  const auto later = Rec(Day(40, due), "2", "single", false, "Later");
  WriteEventFile(path_, Join({Rec("20/06/1999", "3", "single"), later}));

  EXPECT_TRUE(RunOn({1999, 6, 16}).empty());  // before its window
  EXPECT_EQ((std::vector<Notice>{{"Dentist\r\rDue in 3 days.", false}}),
            RunOn({1999, 6, 17}, {true}));
  EXPECT_EQ(Join({Rec("20/06/1999", "3", "single", true), later}), ReadEventFile(path_));
  EXPECT_TRUE(RunOn({1999, 6, 18}).empty());
  // The answer is there but no notice asks for it: the flag stored on the 17th keeps this day
  // quiet.
  EXPECT_TRUE(RunOn({1999, 6, 19}, {true}).empty());
  // On its day it is shown once more, Acknowledge disabled, and then removed.
  EXPECT_EQ((std::vector<Notice>{{"Dentist\r\rDue Today", true}}), RunOn(due, {true}));
  EXPECT_EQ(later, ReadEventFile(path_));
  EXPECT_TRUE(RunOn({1999, 6, 21}).empty());
  EXPECT_EQ(later, ReadEventFile(path_));
}

// The stored flag does not silence an event on its own day. It moves a week on, from the 14th to
// the 21st, and the new date is written with "No" although the run's answer was true.
TEST_F(RunTest, WeeklyDueTodayMovesOnAndReadsNo) {
  WriteEventFile(path_, Rec("14/06/1999", "2", "weekly", true, "Team meeting"));
  EXPECT_EQ((std::vector<Notice>{{"Team meeting\r\rDue Today\rEvent Next Due 21/06/1999", true}}),
            RunOn({1999, 6, 14}, {true}));
  EXPECT_EQ(Rec("21/06/1999", "2", "weekly", false, "Team meeting"), ReadEventFile(path_));
  // The next occurrence starts unacknowledged and reminds again in its window.
  EXPECT_TRUE(RunOn({1999, 6, 18}).empty());
  // The new window opens on 19 June (21 - 2), which is why the 18th above was silent.
  EXPECT_EQ((std::vector<Notice>{{"Team meeting\r\rDue in 2 days.", false}}), RunOn({1999, 6, 19}));
}

// Two days past its date and already acknowledged, the event moves from the 12th to the 19th
// without a notice. The new window opens only on the 17th, so the 14th has nothing to show either.
TEST_F(RunTest, ExpiredAcknowledgedWeeklyMovesOnSilently) {
  WriteEventFile(path_, Rec("12/06/1999", "2", "weekly", true));
  EXPECT_TRUE(RunOn({1999, 6, 14}).empty());
  EXPECT_EQ(Rec("19/06/1999", "2", "weekly", false), ReadEventFile(path_));
}

// Three days late and not acknowledged, the event is shown with its next date, 11 + 7 = 18 June.
// Here the answer is kept with that new date, unlike an event due today, whose next occurrence
// starts with "No".
TEST_F(RunTest, AcknowledgedExpiredWeeklyKeepsItsNextOccurrenceQuietUntilItsDay) {
  WriteEventFile(path_, Rec("11/06/1999", "2", "weekly", false, "Bins"));
  EXPECT_EQ((std::vector<Notice>{
                {"Bins\r\rDue in ** EXPIRED ** days.\rEvent Next Due 18/06/1999", false}}),
            RunOn({1999, 6, 14}, {true}));
  EXPECT_EQ(Rec("18/06/1999", "2", "weekly", true, "Bins"), ReadEventFile(path_));
  // Inside the next occurrence's warning window: silent.
  EXPECT_TRUE(RunOn({1999, 6, 16}, {true}).empty());
  EXPECT_TRUE(RunOn({1999, 6, 17}, {true}).empty());
  // On its day: shown, Acknowledge disabled; the one after starts with "No".
  EXPECT_EQ((std::vector<Notice>{{"Bins\r\rDue Today\rEvent Next Due 25/06/1999", true}}),
            RunOn({1999, 6, 18}, {true}));
  EXPECT_EQ(Rec("25/06/1999", "2", "weekly", false, "Bins"), ReadEventFile(path_));
  EXPECT_EQ((std::vector<Notice>{{"Bins\r\rDue in 2 days.", false}}), RunOn({1999, 6, 23}));
}

TEST_F(RunTest, TypicalRunWithAWeeklyAndAOneOffEvent) {
  WriteEventFile(path_, Join({Rec("14/06/1999", "2", "weekly", false, "Team meeting"),
                              Rec("20/06/1999", "7", "single", false, "Dentist")}));
  // Answers are used up one per notice, even by one whose Acknowledge is disabled: false goes to
  // the meeting and true to the dentist, 6 days off and inside its window of 7.
  EXPECT_EQ((std::vector<Notice>{{"Team meeting\r\rDue Today\rEvent Next Due 21/06/1999", true},
                                 {"Dentist\r\rDue in 6 days.", false}}),
            RunOn({1999, 6, 14}, {false, true}));
  EXPECT_EQ(Join({Rec("21/06/1999", "2", "weekly", false, "Team meeting"),
                  Rec("20/06/1999", "7", "single", true, "Dentist")}),
            ReadEventFile(path_));
}

// Removing A moves B up into its place, so the scan must look at the same position again; stepping
// on would skip B. The last record's window opens on 29 June, so it keeps its flag and date.
TEST_F(RunTest, TwoOneOffsDueTodayBothGoAndTheNextRecordIsUntouched) {
  const auto after = Rec("30/06/1999", "1", "monthly", true, "After");
  WriteEventFile(path_, Join({Rec("14/06/1999", "1", "single", false, "A"),
                              Rec("14/06/1999", "5", "single", true, "B"), after}));
  EXPECT_EQ((std::vector<Notice>{{"A\r\rDue Today", true}, {"B\r\rDue Today", true}}),
            RunOn({1999, 6, 14}));
  EXPECT_EQ(after, ReadEventFile(path_));
}

TEST_F(RunTest, SecondRecordsBadDateShowsTheFirstNoticeAndLeavesTheFile) {
  WriteEventFile(path_, Join({Rec("14/06/1999", "1", "single", false, "First"),
                              Rec("31/02/1999", "1", "single", false, "Second")}));
  // Raw bytes are compared, so any rewrite that changed the stored form would show too.
  const std::string before = test::ReadBytes(path_);
  RecordingShell shell;
  const Error e = FailingRun(shell);
  EXPECT_STREQ("'31/02/1999' is not a valid date", e.what());
  EXPECT_EQ(Error::Kind::kBadDate, e.kind());
  // The line of the copy as the scan had it: the first record was gone.
  EXPECT_EQ(2, e.line());
  EXPECT_EQ((std::vector<Notice>{{"First\r\rDue Today", true}}), shell.notices());
  // The error leaves RunCheck before the program is told to end, although a notice was already
  // shown.
  EXPECT_EQ(0, shell.end_calls());
  EXPECT_EQ(before, test::ReadBytes(path_));
}

TEST_F(RunTest, MonthlyOnThe31stKeepsRunningEveryMonth) {
  WriteEventFile(path_, Rec("31/01/2001", "0", "monthly", false, "Rent"));
  // With a warning of 0 days the notice comes only if the stored date is exactly right: 31 January
  // is clamped to 28 February, then 28 March. Had the event gone back to the 31st, the run on 28
  // March would be silent.
  for (const Ymd day : {Ymd{2001, 1, 31}, Ymd{2001, 2, 28}, Ymd{2001, 3, 28}}) {
    EXPECT_EQ(1u, RunOn(day).size());
  }
  // The clamped day stays: the event has moved to the 28th for good.
  EXPECT_EQ(Rec("28/04/2001", "0", "monthly", false, "Rent"), ReadEventFile(path_));
}

TEST_F(RunTest, CheckWaitsForAMomentaryLock) {
  WriteEventFile(path_, Rec("14/06/1999", "1", "single"));
  // Taken before the thread starts, so the check is sure to meet the lock; the pointer lets the
  // thread release it by destroying the object.
  auto held = std::make_unique<EventFile>(path_);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  RecordingShell shell;
  Check check(shell, DateSettings(), [] { return test::kToday; });
  RunCheck(check, path_);
  // Joined before held goes out of scope, since the thread uses it by reference.
  release.join();
  EXPECT_EQ(1u, shell.notices().size());
}

TEST_F(RunTest, FileHeldByAnotherCheckIsNotTouched) {
  const auto lines = Rec("14/06/1999", "1", "single");
  WriteEventFile(path_, lines);
  const std::string before = test::ReadBytes(path_);
  // Held until the test ends, so waiting cannot help and the check has to give up. This relies on
  // the lock excluding a second open within the same process.
  EventFile held(path_);
  RecordingShell shell;
  const Error e = FailingRun(shell);
  EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
  // The message is the same as for other files that cannot be opened; only the kind tells that
  // another check holds this one.
  EXPECT_EQ(Error::Kind::kLockHeld, e.kind());
  EXPECT_TRUE(shell.notices().empty());
  EXPECT_EQ(before, test::ReadBytes(path_));
}

}  // namespace
}  // namespace brimday
