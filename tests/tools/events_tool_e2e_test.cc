// brimday-events run as a real process on files in a temporary folder, with
// the locale and time zone pinned through its environment.

#include <dirent.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"
#include "tests/common/locale_guard.h"
#include "tools/events_tool.h"

namespace brimday {
namespace {

using test::Join;
using test::ReadBytes;
using test::ReadEventFile;
using test::Rec;
using test::WriteBytes;
using test::WriteEventFile;

const std::string kSep = kSeparator;

// Whether args name the event file (--file, --data-dir) or are the shell
// completion's question, which names it among its words.
bool NamesTheFile(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "__complete") return true;
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    // rfind with position 0 matches at the start alone, so --file=Other.Dat counts as naming the
    // file, while a message that merely contains the text further on does not.
    return a == "-f" || a == "--file" || a.rfind("--file=", 0) == 0 || a == "--data-dir";
  });
}

// brimday-events with args in folder; "--file Events.Dat" in front, the
// folder's own file, unless args name a file or default_file. Its
// environment: UTC, a plain PATH, 1 January 2024 as today (libfaketime
// preloaded: the faketime wrapper's semaphore can collide between parallel
// tests), extra_env (more NAME=value entries, such as HOME), XDG_DATA_HOME
// a folder of its own under folder unless extra_env names it or HOME (no
// run ever reaches the real home), and C.UTF-8, which writes dates
// dd/mm/yyyy with "/" in the file and shows them mm/dd/yy, unless extra_env
// has an LC_ALL entry of its own.
test::Command ToolCommand(const std::vector<std::string>& args, const std::string& folder,
                          const std::vector<std::string>& extra_env, bool default_file = false) {
  // The command line is the program, the --file pair where it is needed, then args, so the pair
  // stands before the command and applies to whichever one follows.
  test::Command command;
  command.argv = {BRIMDAY_EVENTS_BINARY};
  if (!default_file && !NamesTheFile(args)) {
    command.argv.insert(command.argv.end(), {"--file", kEventFileName});
  }
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"TZ=UTC", "PATH=/usr/bin:/bin",
                                  "LD_PRELOAD=" BRIMDAY_FAKETIME_LIBRARY,
                                  "FAKETIME=@2024-01-01 12:00:00"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // The name is compared together with its equals sign at the start of an entry, so HOME is not
  // taken for given because of an entry such as HOMEPAGE=x.
  const auto given = [&extra_env](const std::string& name) {
    return std::any_of(extra_env.begin(), extra_env.end(),
                       [&name](const auto& e) { return e.rfind(name + "=", 0) == 0; });
  };
  if (!given("LC_ALL")) env.push_back("LC_ALL=C.UTF-8");
  // When a test gives HOME alone, XDG_DATA_HOME stays unset, so that the tool falls back to
  // .local/share in that home. With neither given, the data folder is .xdg in the run's folder,
  // where the completion test puts a file of its own.
  if (!given("XDG_DATA_HOME") && !given("HOME")) env.push_back("XDG_DATA_HOME=" + folder + "/.xdg");
  command.env = std::move(env);
  command.folder = folder;
  return command;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool as a child whose standard streams are files in the temporary folder. Start
// prepares them and launches it, Finish waits and collects, and Run is the two in a row. The
// members stdin_from_, default_file_ and file_size_limit_ are read by Start, so a test sets them
// before the run they are for, and they hold for later runs until they are changed again.
class EventsTool : public ::testing::Test {
 protected:
  // Runs brimday-events (ToolCommand) with args in the temporary folder,
  // input on its standard input.
  // as_uid: when not -1, the child takes this user and group id before it
  // starts the tool (for tests of permissions, which root would not meet).
  Result Run(const std::vector<std::string>& args, const std::string& input = "",
             std::vector<std::string> extra_env = {}, int as_uid = -1) {
    // Start and Finish with the same empty tag use the same three files, so two plain runs cannot
    // overlap.
    return Finish(Start(args, input, std::move(extra_env), as_uid));
  }

  // Starts brimday-events as Run does, without waiting for it; runs started
  // side by side need tags of their own for their files.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "",
              std::vector<std::string> extra_env = {}, int as_uid = -1,
              const std::string& tag = "") {
    const std::string in_path = dir_.File(".stdin" + tag), out_path = dir_.File(".stdout" + tag),
                      err_path = dir_.File(".stderr" + tag);
    // Written even when input is empty, so a tool that reads its standard input meets the end of a
    // file there and not the terminal of the test run.
    WriteBytes(in_path, input);
    test::Command command = ToolCommand(args, dir_.path(), extra_env, default_file_);
    command.stdin_path = stdin_from_.empty() ? in_path : stdin_from_;
    command.stdout_path = out_path;
    command.stderr_path = err_path;
    // A tool that hangs (on a FIFO, say) fails its test instead of stopping
    // the suite.
    command.alarm_seconds = 20;
    command.as_uid = as_uid;
    command.file_size_limit = file_size_limit_;
    return test::StartCommand(command);
  }

  // Waits for the run Start started with tag; what it ended with.
  Result Finish(pid_t pid, const std::string& tag = "") {
    const std::string in_path = dir_.File(".stdin" + tag), out_path = dir_.File(".stdout" + tag),
                      err_path = dir_.File(".stderr" + tag);
    Result result;
    // The exit comes first: until then the output files may be incomplete. They are removed
    // afterwards, so that they do not mix with what the tool itself left in the folder.
    result.status = test::WaitForExit(pid);
    result.out = ReadBytes(out_path);
    result.err = ReadBytes(err_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return result;
  }

  // Runs brimday-events with its standard input opened from path.
  Result RunWithStdin(const std::vector<std::string>& args, const std::string& path) {
    // The member carries the path through Run to Start, and is cleared afterwards so that the next
    // run gets its input text again.
    stdin_from_ = path;
    Result result = Run(args);
    stdin_from_.clear();
    return result;
  }

  bool Exists(const std::string& name) { return access(dir_.File(name).c_str(), F_OK) == 0; }

  // The temporary files of saves of the event file left in the folder.
  std::vector<std::string> SaveTemporaries() const {
    std::vector<std::string> names;
    DIR* folder = opendir(dir_.path().c_str());
    // A folder that cannot be opened gives a null handle, no entries and so an empty list.
    while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
      const std::string name = entry->d_name;
      // The name has to begin with .Events.Dat. including the last dot, so Events.Dat itself and
      // the captured .stdout files do not match.
      if (name.rfind("." + std::string(kEventFileName) + ".", 0) == 0) names.push_back(name);
    }
    if (folder != nullptr) closedir(folder);
    return names;
  }

  // path_ is built from dir_ and has to follow it, as members are initialised in the order they
  // are declared.
  test::TempDir dir_;
  const std::string path_ = dir_.File(kEventFileName);
  std::string stdin_from_;  // when set, the file Run gives as standard input
  // Runs name no file unless their arguments do (ToolCommand).
  bool default_file_ = false;
  // The most bytes a run may write to any one file (ulimit -f).
  rlim_t file_size_limit_ = RLIM_INFINITY;
};

TEST_F(EventsTool, AddCreatesAPrivateFileAndListShowsIt) {
  Result r = Run({"add", "2024-06-20", "--warn", "7", "--once", "Dentist"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("added event 1: once, Thursday 06/20/24\n", r.out);
  struct stat st;
  ASSERT_EQ(0, stat(path_.c_str(), &st));
  // The mask drops the file type and keeps the permission bits, the setuid, setgid and sticky bits
  // among them, so one of those would fail the comparison too.
  EXPECT_EQ(0600u, st.st_mode & 07777);

  // Typed in the locale's order: month first in C.UTF-8.
  r = Run({"add", "06/14/2024", "-w", "12", "--weekly", "--ack", "Team", "meeting"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("added event 2: weekly, Friday 06/14/24\n", r.out);
  // The words Team and meeting are separate arguments and become one message with a space between.
  EXPECT_EQ(Join({Rec("20/06/2024", "7", "single"),
                  Rec("14/06/2024", "12", "weekly", true, "Team meeting")}),
            ReadEventFile(path_));

  // Soonest first, in the locale's short form (month first in C.UTF-8).
  r = Run({"list"});
  EXPECT_EQ(0, r.status) << r.err;
  // The rows are sorted by date, but the numbers are places in the file, the ones edit and remove
  // take. In the leap year 2024, 14 June is day 166, hence 165 days after 1 January.
  EXPECT_EQ(
      "#  Due       When         Kind    Warn  Ack  Message\n"
      "2  06/14/24  in 165 days  weekly    12  yes  Team meeting\n"
      "1  06/20/24  in 171 days  once       7  no   Dentist\n",
      r.out);
  r = Run({"list", "--plain"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "1\t2024-06-20\t7\tonce\tno\tDentist\n"
      "2\t2024-06-14\t12\tweekly\tyes\tTeam meeting\n",
      r.out);
}

TEST_F(EventsTool, ListShowsEveryKindFlagAndOnlyWhatTheCheckReads) {
  // Two kinds on one record are both listed. $A is hexadecimal for 10 warning days, and the blank
  // before 0 is skipped. The stray line after the last record gives no row, since list goes by
  // records and not by lines.
  std::vector<std::string> both = Rec("01/01/2025", "$A", "weekly", false, "Both");
  both[kYearlyLine] = "Yes";
  WriteEventFile(path_, Join({both, Rec("02/01/2025", " 0", "", false, "None"), {"stray"}}));
  Result r = Run({"--file", kEventFileName, "list", "--plain"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("1\t2025-01-01\t10\tweekly,yearly\tno\tBoth\n2\t2025-01-02\t0\t-\tno\tNone\n", r.out);

  // The table marks a record the check cannot read; the form for scripts
  // refuses the file.
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              Rec("31/02/2025", "1", "single", false, "B")}));
  r = Run({"list"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "#  Due       When         Kind  Warn  Ack  Message\n"
      "1  01/01/25  in 366 days  once     1  no   A\n"
      "2  ?         unreadable   -                line 11: '31/02/2025' is not a valid date\n",
      r.out);
  r = Run({"list", "--plain"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "brimday-events: Events.Dat:11: '31/02/2025' is not a valid date "
      "(brimday-events check lists every problem)\n",
      r.err);
}

TEST_F(EventsTool, AddStartsTheRecordOnALineOfItsOwn) {
  // A file whose last line has no line break, and which ends in a record cut short.
  WorkingCopy copy;
  const std::vector<std::string> old =
      Join({Rec("01/01/2025", "1", "single", false, "A"), {kSep, "02/01/2025"}});
  copy.SetLines(old, false);
  {
    // The inner block ends the EventFile, and with it the lock, before the tool is run; otherwise
    // the add would wait for the lock and give up.
    EventFile file(path_, EventFile::IfMissing::kCreate);
    file.Save(copy);
  }
  Result r = Run({"add", "2025-03-01", "--warn", "3", "--yearly", "Birthday"});
  ASSERT_EQ(0, r.status) << r.err;
  // The record cut short counts as event 2, so the new one is 3. If the add did not first end the
  // open last line, its separator would be joined to 02/01/2025 and no new record would begin.
  EXPECT_EQ("added event 3: yearly, Saturday 03/01/25\n", r.out);
  EXPECT_EQ(Join({old, Rec("01/03/2025", "3", "yearly", false, "Birthday")}), ReadEventFile(path_));
  EXPECT_EQ("\r\n", ReadBytes(path_).substr(ReadBytes(path_).size() - 2));
}

std::string Hex(char c) {
  // The cast matters for bytes from 0x80 up: where char is signed, they would be widened to a
  // negative int and print as more than two digits.
  char text[4];
  snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
  return text;
}

TEST_F(EventsTool, ADateSaidInWordsIsReadAndTheAnswerNamesTheDayTaken) {
  // Monday 1 January 2024 is today; the words are English in every locale,
  // the answer's date in the locale's short form.
  static const struct {
    const char* locale;
    const char* in_3_days;  // Thursday 4 January 2024
    const char* the_15th;   // Monday 15 January 2024
    const char* month_end;  // Wednesday 31 January 2024
    const char* sep;        // the file's, the locale's own
  } cases[] = {
      {"en_US.UTF-8", "01/04/2024", "01/15/2024", "01/31/2024", "/"},
      {"en_GB.UTF-8", "04/01/24", "15/01/24", "31/01/24", "/"},
      {"de_DE.UTF-8", "04.01.2024", "15.01.2024", "31.01.2024", "."},
  };
  for (const auto& c : cases) {
    if (!test::LocaleGuard(c.locale).available()) GTEST_SKIP() << "install locales-all";
    const std::vector<std::string> env = {std::string("LC_ALL=") + c.locale};
    // A file per locale, so each starts empty and the new events are numbers 1 and 2.
    const std::string file = std::string(c.locale) + ".Dat";
    Result r = Run({"-f", file, "add", "in 3 days", "Dentist"}, "", env);
    ASSERT_EQ(0, r.status) << c.locale << " " << r.err;
    EXPECT_EQ(std::string("added event 1: once, Thursday ") + c.in_3_days + "\n", r.out);
    r = Run({"-f", file, "add", "the 15th", "--monthly", "Rent"}, "", env);
    EXPECT_EQ(std::string("added event 2: monthly, Monday ") + c.the_15th + "\n", r.out);
    r = Run({"-f", file, "edit", "1", "--date", "end of month"}, "", env);
    EXPECT_EQ(std::string("changed event 1: once, Wednesday ") + c.month_end + "\n", r.out);
    // The file keeps its own day-first form.
    const std::string s = c.sep;
    // The separator follows the locale while the order does not: the end of the month is stored as
    // 31/01/2024 under en_US and as 31.01.2024 under de_DE, whatever form the answer had.
    EXPECT_EQ(Join({Rec("31" + s + "01" + s + "2024", "0", "single", false, "Dentist"),
                    Rec("15" + s + "01" + s + "2024", "0", "monthly", false, "Rent")}),
              ReadEventFile(dir_.File(file)))
        << c.locale;
  }
  // A phrase that names no day says why and writes nothing.
  Result r = Run({"add", "the 32nd", "Party"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("brimday-events: 'the 32nd' does not exist: a month has at most 31 days\n", r.err);
  EXPECT_FALSE(Exists(kEventFileName));
}

TEST_F(EventsTool, AddRefusesBadArgumentsAndWritesNothing) {
  // A line that could not be read back after scrambling. The last case expects it to be refused
  // for another reason, its first byte being a control character, whose value Hex puts into the
  // expected text.
  const std::string bad_message = test::UnstorableLine();
  ASSERT_FALSE(bad_message.empty());
  const struct {
    std::vector<std::string> args;
    std::string error;  // the first line of standard error
  } cases[] = {
      {{"add", "02/31/2024", "-w", "1", "--once", "x"},
       "'02/31/2024' does not exist: February 2024 has 29 days"},
      {{"add", "2024-13-01", "-w", "1", "--once", "x"},
       "'2024-13-01' does not exist: a year has 12 months"},
      {{"add", "soon", "x"},
       "'soon' is not a date; write YYYY-MM-DD, mm/dd/yyyy, today, tomorrow, +3, in 2 weeks, "
       "friday, the 15th or "
       "20 Dec"},
      // C.UTF-8 writes short dates month first, and reads them so.
      {{"add", "20/12/2024", "x"},
       "'20/12/2024' does not exist: a year has 12 months (dates are read as mm/dd/yyyy)"},
      {{"add", "2023-12-31", "x"},
       "'2023-12-31' (12/31/23): that day has passed; give --allow-past to add it anyway"},
      {{"add", "yesterday", "--once", "x"},
       "'yesterday' (12/31/23): that day has passed; give --allow-past to add it anyway"},
      {{"add", "2024-01-01", "-w", "7 days", "--once", "x"},
       "'7 days' is not a whole number; warning days are 0 to 366"},
      {{"add", "2024-01-01", "-w", "-2", "--once", "x"},
       "'-2' is negative; warning days are 0 to 366"},
      {{"add", "2024-01-01", "-w", "367", "--once", "x"},
       "'367' is above the maximum; warning days are 0 to 366"},
      {{"add", "2024-01-01", "-w", "", "--once", "x"},
       "the warning days are empty; give a whole number from 0 to 366"},
      {{"add", "", "x"}, "the date is empty; say when the event is"},
      {{"add", "2024-01-01", "-w", "1", "--once", "--yearly", "x"},
       "give only one of --once, --weekly, --monthly, --yearly"},
      {{"add", "2024-01-01", "-w", "1", "--once"}, "MESSAGE is required"},
      {{"add", "2024-01-01", ""}, "the message is empty; say what the event is"},
      {{"add", "2024-01-01", "bell\a"},
       "the message holds a control character (0x07); leave it out"},
      {{"add", "2024-01-01", "del\x7f"},
       "the message holds a control character (0x7F); leave it out"},
      {{"add", "2024-01-01", "-w", "1", "--once", std::string(256, 'm')},
       "the message is 256 bytes long; at most 255 fit"},
      {{"add", "2024-01-01", "-w", "1", "--once", "two\nlines"},
       "the message holds a line break; a message is one line"},
      {{"add", "2024-01-01", "-w", "1", "--once", "--", kSep},
       "the message cannot be the separator line of twenty asterisks"},
      {{"add", "2024-01-01", "-w", "1", "--once", bad_message},
       "the message holds a control character (0x" + Hex(bad_message[0]) + "); leave it out"},
  };
  // Just the first line of standard error is compared, because a hint on how to get help may
  // follow it. Status 2 marks wrong usage, and the event file must not appear, although add
  // creates it when the arguments are good.
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(2, r.status) << c.args[1] << " " << c.error;
    EXPECT_EQ("brimday-events: " + c.error, r.err.substr(0, r.err.find('\n'))) << c.error;
    EXPECT_EQ("", r.out) << c.error;
    EXPECT_FALSE(Exists(kEventFileName)) << c.error;
  }
}

TEST_F(EventsTool, EveryDateIsTypedAndShownInTheLocalesOrderAndStoredInTheFilesOwn) {
  // Today is 1 January 2024. Each locale takes its own order on the command
  // line and answers in its own short form; the file and its plain text
  // keep the file's day-first form.
  static const struct {
    const char* locale;
    const char* typed;      // 20 December 2024
    const char* other_way;  // the same typed in the other order: refused
    const char* birthday;   // 2 March 1980
    const char* stored;     // the file's line
    const char* shown;      // list, due
    const char* next_on;    // add's answer for the birthday
    const char* next_due;   // its notice's next date, 2 March 2025
  } cases[] = {
      {"en_US.UTF-8", "12/20/2024", "20/12/2024", "03/02/1980", "20/12/2024", "12/20/2024",
       "next on Saturday 03/02/2024 (from 03/02/1980)", "03/02/2025"},
      {"C", "12/20/2024", "20/12/2024", "03/02/1980", "20/12/2024", "12/20/24",
       "next on Saturday 03/02/24 (from 03/02/80)", "03/02/25"},
      {"en_GB.UTF-8", "20/12/2024", "12/20/2024", "02/03/1980", "20/12/2024", "20/12/24",
       "next on Saturday 02/03/24 (from 02/03/80)", "02/03/25"},
      {"de_DE.UTF-8", "20.12.2024", "12.20.2024", "02.03.1980", "20.12.2024", "20.12.2024",
       "next on Saturday 02.03.2024 (from 02.03.1980)", "02.03.2025"},
  };
  for (const auto& c : cases) {
    if (!test::LocaleGuard(c.locale).available()) GTEST_SKIP() << "install locales-all";
    const std::vector<std::string> env = {std::string("LC_ALL=") + c.locale};
    const std::string file = std::string(c.locale) + ".Dat";
    Result r = Run({"-f", file, "add", c.typed, "Party"}, "", env);
    ASSERT_EQ(0, r.status) << c.locale << " " << r.err;
    EXPECT_EQ(std::string("added event 1: once, Friday ") + c.shown + "\n", r.out) << c.locale;
    EXPECT_EQ(c.stored, ReadEventFile(dir_.File(file))[kDueDateLine]) << c.locale;

    // Day 20 cannot be a month, so the wrong order is refused instead of being read as another
    // date. The birthday on 2 March could be read either way, and the answer to it shows which one
    // was taken.
    r = Run({"-f", file, "add", c.other_way, "Party"}, "", env);
    EXPECT_EQ(2, r.status) << c.locale;
    EXPECT_NE(std::string::npos, r.err.find("a year has 12 months (dates are read as ")) << r.err;

    r = Run({"-f", file, "add", c.birthday, "--yearly", "Birthday"}, "", env);
    EXPECT_EQ(std::string("added event 2: yearly, ") + c.next_on + "\n", r.out) << c.locale;

    r = Run({"-f", file, "list", "--order", "file"}, "", env);
    EXPECT_NE(std::string::npos, r.out.find(std::string("\n1  ") + c.shown + "  ")) << r.out;

    r = Run({"-f", file, "due", "--date", c.typed, "--days", "2"}, "", env);
    // With --days each day that has notices gets a heading, without it there is none. So this run
    // checks the form of the date in the heading, and the next one the notices themselves.
    EXPECT_EQ(0u, r.out.find(std::string("=== ") + c.shown + " ===\n")) << r.out;
    r = Run({"-f", file, "due", "--date", c.typed}, "", env);
    // The birthday of 1980 was stored as 2 March 2024, its next day at the time of the add. By 20
    // December 2024 that has passed, so the notice says expired and names the year after.
    EXPECT_EQ(std::string("--- notice 1 (due today) ---\nParty\n\nDue Today\n"
                          "\n--- notice 2 ---\nBirthday\n\nDue in ** EXPIRED ** days.\n"
                          "Event Next Due ") +
                  c.next_due + "\n",
              r.out);

    // The exported text has the stored line as it is, so it does not turn month first under en_US.
    r = Run({"-f", file, "export"}, "", env);
    EXPECT_EQ(0u, r.out.find(kSep + "\n" + c.stored + "\n")) << r.out;
  }
}

TEST_F(EventsTool, ATypedDateWithAZeroSaysWhyInEveryLocale) {
  // Under a locale that writes the month first these once aborted the tool
  // (exit status 134) or said "Invalid argument to date encode".
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  // Each is read in the locale's order: day first or month first.
  static const struct {
    std::vector<std::string> args;
    const char* day_first;
    const char* month_first;
  } cases[] = {
      {{"add", "1-0", "m"},
       "'1-0' does not exist: a year has 12 months",
       "'1-0' does not exist: January 2024 has 31 days"},
      {{"due", "--date", "01/0"},
       "'01/0' does not exist: a year has 12 months",
       "'01/0' does not exist: January 2024 has 31 days"},
      {{"add", "12.0", "x"},
       "'12.0' does not exist: a year has 12 months",
       "'12.0' does not exist: December 2024 has 31 days"},
      {{"add", "3-0-2027", "x"},
       "'3-0-2027' does not exist: a year has 12 months",
       "'3-0-2027' does not exist: March 2027 has 31 days"},
      {{"add", "0/1", "x"},
       "'0/1' does not exist: January 2024 has 31 days",
       "'0/1' does not exist: a year has 12 months"},
      {{"edit", "1", "--date", "10-0"},
       "'10-0' does not exist: a year has 12 months",
       "'10-0' does not exist: October 2024 has 31 days"},
      {{"due", "--date", "3.0"},
       "'3.0' does not exist: a year has 12 months",
       "'3.0' does not exist: March 2024 has 31 days"},
  };
  // Whether a locale writes the month first decides which of the two texts is expected. In 1-0 a
  // day-first reader takes day 1 of month 0 and complains of the month; a month-first reader takes
  // January 0 and complains of the day.
  static const struct {
    const char* name;
    bool month_first;
  } locales[] = {{"C", true},
                 {"C.UTF-8", true},
                 {"en_US.UTF-8", true},
                 {"en_GB.UTF-8", false},
                 {"de_DE.UTF-8", false},
                 {"fr_FR.UTF-8", false}};
  for (const auto& locale : locales) {
    if (!test::LocaleGuard(locale.name).available()) GTEST_SKIP() << "install locales-all";
    for (const auto& c : cases) {
      const std::string error = locale.month_first ? c.month_first : c.day_first;
      const Result r = Run(c.args, "", {std::string("LC_ALL=") + locale.name});
      EXPECT_EQ(2, r.status) << locale.name << " " << error;
      EXPECT_EQ("brimday-events: " + error + "\n", r.err) << locale.name;
    }
  }
  // The edit in the list names an existing event, so a date wrongly accepted would show here, as
  // would an add.
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, DatesThatWouldReadBackAsAnotherYearAreRefused) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  const std::string why =
      "' cannot be stored: the event file reads a year below 100 as one of the current century\n";
  // Both ends of the years refused, 1 and 99. The year 100 further down is the first that can be
  // stored, and it comes back from the file with its four digits.
  for (const std::string date : {"0001-01-01", "0099-12-31"}) {
    Result r = Run({"add", date, "-w", "1", "--once", "--allow-past", "x"});
    EXPECT_EQ(2, r.status) << date;
    EXPECT_EQ("brimday-events: '" + date + why, r.err);
    r = Run({"edit", "1", "--date", date});
    EXPECT_EQ(2, r.status) << date;
    EXPECT_EQ("brimday-events: '" + date + why, r.err);
  }
  EXPECT_EQ(before, ReadBytes(path_));
  ASSERT_EQ(0, Run({"add", "0100-01-01", "-w", "1", "--once", "--allow-past", "x"}).status);
  // The new record is the second, so its date is one record's length further on.
  EXPECT_EQ("01/01/0100", ReadEventFile(path_)[kRecordLines + kDueDateLine]);
}

TEST_F(EventsTool, AddKeepsAMessageOf255Bytes) {
  // The longest message that fits; one byte more is refused in the test of bad arguments.
  const std::string message(255, 'm');
  ASSERT_EQ(0, Run({"add", "2024-01-01", "-w", "1", "--once", message}).status);
  EXPECT_EQ(message, ReadEventFile(path_)[kMessageLine]);
}

TEST_F(EventsTool, AddThenTheCheckShowsTheEnginesNotice) {
  ASSERT_EQ(0, Run({"add", "2024-06-19", "--warn", "7", "--once", "Dentist"}).status);
  ASSERT_EQ(0, Run({"add", "2024-06-14", "--warn", "0", "--weekly", "Team meeting"}).status);

  // The engine's own scan of the file on 14 June 2024.
  WorkingCopy copy;
  {
    EventFile file(path_);
    file.Load(copy);
  }
  // The shell records the notices instead of showing them, so the engine's scan of the file can be
  // compared with what due prints for the same day.
  RecordingShell shell;
  DateSettings c_utf8;  // what the tool reads from C.UTF-8
  c_utf8.short_format = "%m/%d/%y";
  Check check(shell, c_utf8, [] { return Ymd{2024, 6, 14}; });
  check.Scan(copy);
  ASSERT_EQ(2u, shell.notices().size());
  // Five days are left and the warning begins seven days ahead, so the notice shows. The engine
  // parts its lines with CR, which due prints as line feeds.
  EXPECT_EQ("Dentist\r\rDue in 5 days.", shell.notices()[0].text);
  EXPECT_FALSE(shell.notices()[0].due_today);
  // C.UTF-8 writes its short date form month first, with a two-digit year.
  EXPECT_EQ("Team meeting\r\rDue Today\rEvent Next Due 06/21/24", shell.notices()[1].text);
  EXPECT_TRUE(shell.notices()[1].due_today);

  // due shows the same notices, line by line.
  const Result r = Run({"due", "--date", "2024-06-14"});
  EXPECT_EQ(0, r.status) << r.err;
  // The heading carries what the engine keeps apart from the text: the place of the notice in the
  // scan, and whether it is due on the day itself.
  EXPECT_EQ(
      "--- notice 1 ---\nDentist\n\nDue in 5 days.\n"
      "\n--- notice 2 (due today) ---\nTeam meeting\n\nDue Today\nEvent Next Due 06/21/24\n",
      r.out);
}

TEST_F(EventsTool, DueChangesNothing) {
  WriteEventFile(path_, Join({Rec("19/06/2024", "7", "single"),
                              Rec("10/06/2024", "2", "monthly", true, "Rent")}));
  const std::string before = ReadBytes(path_);
  // On 20 June the one-off of the 19th is a day late and shown as expired. A check that worked on
  // the file would now change it; comparing the bytes further down shows that due leaves it alone.
  Result r = Run({"due", "--date", "06/20/2024"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("--- notice 1 ---\nDentist\n\nDue in ** EXPIRED ** days.\n",
            r.out);  // Rent is acknowledged and past: moved on in silence
  r = Run({"due", "--date", "2024-01-01"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Nothing due on 01/01/24.\n", r.out);
  EXPECT_EQ(before, ReadBytes(path_));

  r = Run({"due", "--date", "2024-02-30"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("brimday-events: '2024-02-30' does not exist: February 2024 has 29 days\n", r.err);
}

TEST_F(EventsTool, DueShowsTheNoticesBeforeABadRecord) {
  WriteEventFile(path_, Join({Rec("14/06/2024", "0", "single"),
                              Rec("31/04/2024", "1", "single", false, "B")}));
  const std::string before = ReadBytes(path_);
  // The first record's notice goes to standard output before the scan meets 31 April, and the
  // error goes to standard error, so both can be checked apart.
  const Result r = Run({"due", "--date", "2024-06-14"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("--- notice 1 (due today) ---\nDentist\n\nDue Today\n", r.out);
  EXPECT_EQ(
      "brimday-events: '31/04/2024' is not a valid date "
      "(brimday-events check lists every problem)\n",
      r.err);
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, EditChangesOnlyTheGivenFields) {
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              Rec("02/01/2025", "2", "single", false, "B")}));
  // Date, warning days, kind, message and acknowledgement change in one run. The date is given in
  // ISO form and stored day first, and the first record, which stays as it was, shows that the
  // number picked the right one.
  Result r =
      Run({"edit", "2", "--date", "2025-03-04", "-w", "5", "--monthly", "-m", "Rent due", "--ack"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("changed event 2: monthly, Tuesday 03/04/25\n", r.out);
  EXPECT_EQ(Join({Rec("01/01/2025", "1", "single", false, "A"),
                  Rec("04/03/2025", "5", "monthly", true, "Rent due")}),
            ReadEventFile(path_));
  // The second edit gives one option, and the other four values set just before have to survive
  // it.
  r = Run({"edit", "2", "--no-ack"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Join({Rec("01/01/2025", "1", "single", false, "A"),
                  Rec("04/03/2025", "5", "monthly", false, "Rent due")}),
            ReadEventFile(path_));
}

TEST_F(EventsTool, EditMendsABadDate) {
  // 31 February makes check fail, yet the edit has to work, so it must not depend on being able to
  // read the date it replaces.
  WriteEventFile(path_, Rec("31/02/2025", "1", "single", false, "A"));
  ASSERT_EQ(1, Run({"check"}).status);
  ASSERT_EQ(0, Run({"edit", "1", "--date", "02/28/2025"}).status);
  EXPECT_EQ(0, Run({"check"}).status);
}

TEST_F(EventsTool, EditAndRemoveRefuseWhatIsNotThere) {
  // Event 2 is cut short after three lines. It counts as an event, so the file holds 2, but edit
  // refuses it with status 1, a fault of the file, where a wrong number or option gives status 2.
  WriteEventFile(path_,
                 Join({Rec("01/01/2025", "1", "single", false, "A"), {kSep, "02/01/2025", "2"}}));
  const std::string before = ReadBytes(path_);
  static const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"edit", "3", "--ack"}, 2, "there is no event 3; Events.Dat holds 2 events"},
      {{"edit", "0", "--ack"}, 2, "there is no event 0; Events.Dat holds 2 events"},
      {{"remove", "3"}, 2, "there is no event 3; Events.Dat holds 2 events"},
      {{"edit", "1"},
       2,
       "nothing to change: give --date, --warn, a kind, --message, --ack or --no-ack"},
      {{"edit", "1", "--ack", "--no-ack"}, 2, "give only one of --ack, --no-ack"},
      {{"edit", "1", "--message", "a\rb"},
       2,
       "the message holds a line break; a message is one line"},
      {{"edit", "2", "--ack"},
       1,
       "Events.Dat:10: event 2 has only 3 of its 9 lines; mend it with export and import"},
      {{"remove", "first"}, 2, "Could not convert: N = first"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.error;
    EXPECT_EQ("brimday-events: " + c.error, r.err.substr(0, r.err.find('\n')));
  }
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, RemoveTakesOutOneRecord) {
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              {kSep, "02/01/2025"},
                              Rec("03/01/2025", "3", "single", false, "C"),
                              {"stray"}}));
  // Event 2 is two lines long, and remove must take just those: nine lines from its separator
  // would eat into the event after it.
  Result r = Run({"remove", "2"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("removed event 2\n", r.out);
  EXPECT_EQ(Join({Rec("01/01/2025", "1", "single", false, "A"),
                  Rec("03/01/2025", "3", "single", false, "C"),
                  {"stray"}}),
            ReadEventFile(path_));
  // The numbers close up after a removal, so the former event 3 is now 2. The stray line belongs
  // to no record and stays, and a file with nothing else in it is listed as having no events.
  ASSERT_EQ(0, Run({"remove", "2"}).status);
  ASSERT_EQ(0, Run({"remove", "1"}).status);
  EXPECT_EQ(std::vector<std::string>{"stray"}, ReadEventFile(path_));
  r = Run({"list"});
  EXPECT_EQ("No events in Events.Dat.\n", r.out);
}

TEST_F(EventsTool, CheckReportsEveryFaultAtOnce) {
  WriteEventFile(path_,
                 Join({Rec("01/01/2025", "1", "single", false, "A"),
                       {"left over"},                                    // line 10
                       Rec("30/02/2025", "2", "single", false, "B"),     // date on line 12
                       Rec("03/01/2025", "x", "single", false, "C")}));  // warning days on line 22
  // The faults are the command's result and go to standard output, a line for each; their count
  // goes to standard error, together with status 1.
  Result r = Run({"check"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "Events.Dat:10: line belongs to no record\n"
      "Events.Dat:12: '30/02/2025' is not a valid date\n"
      "Events.Dat:22: 'x' is not a valid integer value\n",
      r.out);
  EXPECT_EQ("brimday-events: 3 problems in Events.Dat\n", r.err);

  // A date without a year and hexadecimal warning days are forms the check can read, so they are
  // no problems.
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              Rec("5/1", "$10", "single", false, "B")}));
  r = Run({"check"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("Events.Dat: no problems, 2 events\n", r.out);
}

// Events added under one language, then read under one that writes dates
// with another separator: check names the cause and the command, due shows
// nothing but the error, and check --fix-dates rewrites only the dates, after
// which the same reminders are due again.
TEST_F(EventsTool, ALanguageSwitchIsNamedAndCheckFixDatesMendsIt) {
  static const struct {
    const char* from;
    const char* to;
    char written;
    char read;
  } cases[] = {
      {"en_US.UTF-8", "de_DE.UTF-8", '/', '.'},
      {"en_GB.UTF-8", "de_DE.UTF-8", '/', '.'},
      {"de_DE.UTF-8", "en_US.UTF-8", '.', '/'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    if (!test::LocaleGuard(c.from).available() || !test::LocaleGuard(c.to).available()) {
      GTEST_SKIP() << "install locales-all";
    }
    // Removes the file the pair before left, so the two adds start from nothing in each language.
    unlink(path_.c_str());
    const std::vector<std::string> from = {std::string("LC_ALL=") + c.from,
                                           "LANG=" + std::string(c.from)};
    const std::vector<std::string> to = {std::string("LC_ALL=") + c.to,
                                         "LANG=" + std::string(c.to)};
    ASSERT_EQ(0, Run({"add", "2024-01-03", "--warn", "5", "--once", "Dentist"}, "", from).status);
    ASSERT_EQ(0, Run({"add", "2024-01-20", "--yearly", "Mum"}, "", from).status);
    const std::vector<std::string> as_written = ReadEventFile(path_);
    const Result due_before = Run({"due"}, "", from);
    ASSERT_EQ(0, due_before.status) << due_before.err;

    const std::string w(1, c.written), r(1, c.read);
    const std::string cause = " (written with '" + w + "', read with '" + r + "')";
    Result checked = Run({"check"}, "", to);
    EXPECT_EQ(1, checked.status);
    EXPECT_EQ("Events.Dat:2: '03" + w + "01" + w + "2024' is not a valid date" + cause + "\n" +
                  "Events.Dat:11: '20" + w + "01" + w + "2024' is not a valid date" + cause + "\n",
              checked.out);
    EXPECT_EQ("brimday-events: 2 problems in Events.Dat: the dates were written with '" + w +
                  "', read with '" + r +
                  "'; 'brimday-events check --fix-dates' rewrites them in your language's form\n",
              checked.err);
    EXPECT_NE(0, Run({"due"}, "", to).status);
    EXPECT_EQ(as_written, ReadEventFile(path_)) << "check changed the file";

    // One run first rewrites the dates and then checks the file as it is afterwards, so it reports
    // both and ends with status 0.
    checked = Run({"check", "--fix-dates"}, "", to);
    EXPECT_EQ(0, checked.status) << checked.err;
    EXPECT_EQ("Events.Dat: 2 dates written with '" + w + "' rewritten with '" + r +
                  "'\nEvents.Dat: no problems, 2 events\n",
              checked.out);
    std::vector<std::string> expected = as_written;
    // Exchanging the character in whole lines is enough here, since neither message holds a slash
    // or a dot.
    for (std::string& line : expected) {
      for (char& ch : line) {
        if (ch == c.written) ch = c.read;
      }
    }
    EXPECT_EQ(expected, ReadEventFile(path_)) << "only the dates' separators change";
    // The same reminder is due as before the switch.
    const Result due_after = Run({"due"}, "", to);
    EXPECT_EQ(0, due_after.status) << due_after.err;
    // The outputs can be equal across two languages because the one notice due prints no date: the
    // dentist is two days ahead, within 5 warning days, and the yearly event of 20 January has no
    // warning days.
    EXPECT_EQ(due_before.out, due_after.out);
    EXPECT_NE(std::string::npos, due_after.out.find("Dentist"));

    // Once mended there is nothing more to rewrite, and the file stays.
    checked = Run({"check", "--fix-dates"}, "", to);
    EXPECT_EQ("Events.Dat: no dates to rewrite\nEvents.Dat: no problems, 2 events\n", checked.out);
    EXPECT_EQ(expected, ReadEventFile(path_));
  }
}

TEST_F(EventsTool, FixDatesLeavesAFileWithOtherFaultsAsItIs) {
  // A date that reads with no separator, or warning days that are no
  // number, are no language switch: nothing is rewritten, nothing blamed.
  static const std::vector<std::string> files[] = {
      Join({Rec("03/01/2024", "5", "single", false, "A"),
            Rec("31/02/2024", "1", "single", false, "B")}),
      Join({Rec("03/01/2024", "x", "single", false, "A")}),
      Join({Rec("03/01/2024", "5", "single", false, "A"),
            Rec("04-01-2024", "1", "single", false, "B")}),
  };
  // The first file holds a 31 February, wrong with either separator, the second warning days that
  // are no number, the third a date with hyphens beside one with slashes. Each also has a date
  // that exchanging the separator would mend, and even that one must be left as it is.
  for (const std::vector<std::string>& lines : files) {
    WriteEventFile(path_, lines);
    const std::string before = ReadBytes(path_);
    const Result r = Run({"check", "--fix-dates"}, "", {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(1, r.status) << lines[1];
    // rfind with position 0 asks whether the output begins with this line.
    EXPECT_EQ(0u, r.out.rfind("Events.Dat: no dates to rewrite\n", 0)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("written with")) << r.out;
    EXPECT_EQ(std::string::npos, r.err.find("--fix-dates")) << r.err;
    EXPECT_EQ(before, ReadBytes(path_)) << lines[1];
  }
}

TEST_F(EventsTool, CheckAndImportNameARecordThatNeverShows) {
  // "yes" is not "Yes": the check reads the record and passes it over on
  // every run, its day included.
  std::vector<std::string> lower = Rec("02/01/2024", "1", "", false, "Dentist");
  lower[kSingleLine] = "yes";
  const std::vector<std::string> lines =
      Join({Rec("01/01/2025", "1", "single", false, "A"), lower});
  WriteEventFile(path_, lines);
  Result r = Run({"check"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "Events.Dat:14: no notice ever shows: none of the kind lines 14-17 ('yes', 'No', 'No', "
      "'No') is exactly 'Yes'\n",
      r.out);
  EXPECT_EQ("brimday-events: 1 problem in Events.Dat\n", r.err);

  // import takes it as the check does, and says so.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Import takes the record with status 0, while check ends with 1 for the same one: it can be
  // read and stored, so a warning with its line number is enough here.
  r = Run({"--file", "Copy.Dat", "import"}, text);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("imported 2 events into Copy.Dat; 1 of them never shows a notice until given a kind\n",
            r.out);
  EXPECT_EQ(
      "brimday-events: warning: standard input:14: no notice ever shows: none of the kind "
      "lines 14-17 ('yes', 'No', 'No', 'No') is exactly 'Yes'\n",
      r.err);
  EXPECT_EQ(lines, ReadEventFile(dir_.File("Copy.Dat")));

  // Given a kind, it shows.
  ASSERT_EQ(0, Run({"edit", "2", "--once"}).status);
  r = Run({"check"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("Events.Dat: no problems, 2 events\n", r.out);
}

TEST_F(EventsTool, ExportOfAFileWorkedOutByHandIsItsPlainText) {
  // Files whose bytes were worked out from docs/event-file-format.md, not by
  // this program (tests/eventfile/golden/work_out.py); the plain text too.
  const std::string golden = BRIMDAY_SOURCE_DIR "/tests/eventfile/golden/";
  const std::string plain = ReadBytes(golden + "Events.txt");
  for (const char* name : {"Events.Dat", "Events-any-breaks.Dat"}) {
    WriteBytes(path_, ReadBytes(golden + name));
    const Result r = Run({"export"});
    EXPECT_EQ(0, r.status) << name << ": " << r.err;
    EXPECT_EQ(plain, r.out) << name;
    EXPECT_EQ("", r.err) << name;
  }
}

TEST_F(EventsTool, ExportImportExportGivesTheSameText) {
  // A UTF-8 letter and a tab in one message, negative warning days and an empty message: values
  // that have to pass through the plain text unchanged.
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "Caf\xc3\xa9\tnight"),
                              Rec("02/01/2025", "-4", "yearly", true, "")}));
  const Result first = Run({"export"});
  ASSERT_EQ(0, first.status) << first.err;
  // Searching from position 1 skips the separator the text starts with, so the part compared is
  // the first record alone.
  EXPECT_EQ(kSep + "\n01/01/2025\n1\nCaf\xc3\xa9\tnight\nYes\nNo\nNo\nNo\nNo\n",
            first.out.substr(0, first.out.find(kSep, 1)));

  Result r = Run({"--file", "Copy.Dat", "import"}, first.out);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("imported 2 events into Copy.Dat\n", r.out);
  struct stat st;
  ASSERT_EQ(0, stat(dir_.File("Copy.Dat").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  const Result second = Run({"export", "--file", "Copy.Dat"});
  EXPECT_EQ(first.out, second.out);
  // The stored bytes agree too, not just the text, so the scrambled form follows from the lines
  // and not from the name of the file or the time of writing.
  EXPECT_EQ(ReadBytes(path_), ReadBytes(dir_.File("Copy.Dat")));

  // from a named file, with Windows line breaks
  std::string crlf;
  // Import has to drop the CR of these breaks; left in, it would become part of the date or the
  // message.
  for (char c : first.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteBytes(dir_.File("events.txt"), crlf);
  ASSERT_EQ(0, Run({"import", "--file", "Third.Dat", "events.txt"}).status);
  EXPECT_EQ(first.out, Run({"export", "--file", "Third.Dat"}).out);
}

TEST_F(EventsTool, ImportWritesNothingUnlessAllOfItIsValid) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  // Faults of records are listed with their lines and then counted, while a zero byte or empty
  // input ends the import with a single message. In the first case the good record in front of the
  // bad one must not be written either. Empty input would replace the events with none, so it is
  // refused and the message names the other way to get there.
  static const struct {
    std::string input;
    std::vector<std::string> errors;  // standard error, line by line
  } cases[] = {
      {kSep + "\n01/01/2025\n1\nA\nYes\nNo\nNo\nNo\nNo\n" + kSep + "\n32/01/2025\n1\n",
       {"standard input:10: record has only 3 of its 9 lines",
        "standard input:11: '32/01/2025' is not a valid date",
        "brimday-events: 2 problems in standard input; nothing written"}},
      {"hello\n",
       {"standard input:1: line belongs to no record",
        "brimday-events: 1 problem in standard input; nothing written"}},
      {kSep + "\n01/01/2025\n1\n" + std::string(300, 'x') + "\nYes\nNo\nNo\nNo\nNo\n",
       {"standard input:4: line is 300 bytes long; at most 255 can be stored",
        "brimday-events: 1 problem in standard input; nothing written"}},
      {kSep + "\n01/01/2025\n1\n" + std::string("A\0B", 3) + "\nYes\nNo\nNo\nNo\nNo\n",
       {"brimday-events: standard input:4: line holds a zero byte; nothing written"}},
      {"",
       {"brimday-events: standard input is empty; nothing written (remove Events.Dat to "
        "start with no events)"}},
  };
  for (const auto& c : cases) {
    const Result r = Run({"import"}, c.input);
    EXPECT_EQ(1, r.status) << c.input;
    std::string expected;
    for (const std::string& line : c.errors) expected += line + "\n";
    EXPECT_EQ(expected, r.err);
    EXPECT_EQ(before, ReadBytes(path_));
  }
  Result r = Run({"import", "missing.txt"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Cannot open file missing.txt\n", r.err);
  EXPECT_EQ(before, ReadBytes(path_));

  // A read error is not the end of the text.
  ASSERT_EQ(0, mkdir(dir_.File("folder").c_str(), 0700));
  // A folder can be opened for reading, and it is the read that fails. Taken for the end of the
  // text, that would look like empty input.
  r = Run({"import", "folder"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: cannot read folder: Is a directory\n", r.err);
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, ImportReportsAnUnreadableStandardInput) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  ASSERT_EQ(0, mkdir(dir_.File("folder").c_str(), 0700));
  // The folder is opened as standard input, so the failure appears at the first read, and the
  // message has no path to name.
  const Result r = RunWithStdin({"import"}, dir_.File("folder"));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: cannot read standard input: Is a directory\n", r.err);
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, CommandsOnAMissingFileCreateNothing) {
  // These commands need events that exist already. add and import are not among them, because
  // those two create the file.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"due"},
                                               {"check"},
                                               {"export"},
                                               {"edit", "1", "--ack"},
                                               {"remove", "1"}}) {
    const Result r = Run(args);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ("brimday-events: Events.Dat does not exist; brimday-events add creates it\n", r.err);
    EXPECT_FALSE(Exists(kEventFileName)) << args[0];
  }
}

TEST_F(EventsTool, ALockHeldLongerThanTheWaitLeavesTheFileAlone) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  EventFile held(path_);  // as a check holds it while its notices are open
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "2025-02-01", "-w", "1", "--once", "B"},
        {"remove", "1"},
        {"import"}}) {
    // The text is given to all three commands, though import alone takes it, so that import has
    // something valid to write and is stopped by nothing but the lock.
    const Result r = Run(args, kSep + "\n01/01/2025\n1\nA\nYes\nNo\nNo\nNo\nNo\n");
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ(
        "brimday-events: Cannot open file Events.Dat: another program holds its lock; try "
        "again when it has finished\n",
        r.err)
        << args[0];
  }
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, ChangesStartedTogetherAllGetTheirTurn) {
  // A script adding events in parallel: each add waits while another holds
  // the lock for its moment, then adds to the file as that one left it.
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "First"));
  constexpr int kRuns = 12;
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    const std::string n = std::to_string(i);
    // The number serves as the tag, so these runs, which overlap, have input and output files of
    // their own. Finish must be given the same tag.
    runs.push_back(Start({"add", "2025-02-01", "Event " + n}, "", {}, -1, n));
  }
  runs.push_back(Start({"edit", "1", "--message", "First, edited"}, "", {}, -1, "edit"));
  // The edit was started last and has the index kRuns, hence the loop goes one further than the
  // adds.
  for (int i = 0; i <= kRuns; ++i) {
    const Result r = Finish(runs[i], i < kRuns ? std::to_string(i) : "edit");
    EXPECT_EQ(0, r.status) << i << ": " << r.err;
  }
  std::vector<std::string> messages;
  const std::vector<std::string> lines = ReadEventFile(path_);
  for (size_t at = kMessageLine; at < lines.size(); at += kRecordLines) {
    messages.push_back(lines[at]);
  }
  // Event 1 keeps its place whichever run comes first, but the adds append in the order they got
  // the lock. So the rest is sorted, as text, where Event 10 comes before Event 2, and the
  // expected list is sorted the same way.
  std::sort(messages.begin() + 1, messages.end());
  std::vector<std::string> expected = {"First, edited"};
  for (int i = 0; i < kRuns; ++i) expected.push_back("Event " + std::to_string(i));
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(expected, messages);
}

TEST_F(EventsTool, AChangeWaitsForALockReleasedMeanwhileAndKeepsTheHoldersChange) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  // Declared outside the block, since the process is waited for after the lock is released at the
  // block's end.
  pid_t add;
  {
    EventFile held(path_);  // as another run holds it while it changes the file
    add = Start({"add", "2025-02-01", "-w", "1", "--once", "B"});
    WorkingCopy copy;
    held.Load(copy);
    copy.Put(kMessageLine, "A, changed meanwhile");
    // Saved while the lock is held and the add is already started. If the add read the file before
    // it got the lock, its own save would bring back the old message.
    held.Save(copy);
    // Time for the add to find the lock held (it succeeds either way).
    usleep(300 * 1000);
  }
  const Result r = Finish(add);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Join({Rec("01/01/2025", "1", "single", false, "A, changed meanwhile"),
                  Rec("01/02/2025", "1", "single", false, "B")}),
            ReadEventFile(path_));
}

TEST_F(EventsTool, ReadingCommandsWorkWhileACheckHoldsTheLock) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  EventFile held(path_);  // as a check showing a notice holds it
  static const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"list", "--plain"}, "1\t2025-01-01\t1\tonce\tno\tA\n"},
      {{"due", "--date", "2025-01-01"}, "--- notice 1 (due today) ---\nA\n\nDue Today\n"},
      {{"check"}, "Events.Dat: no problems, 1 event\n"},
      {{"export"}, "********************\n01/01/2025\n1\nA\nYes\nNo\nNo\nNo\nNo\n"},
  };
  // The lock is held by this process during all four runs, and they have to succeed all the same,
  // where add, remove and import give up.
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(0, r.status) << c.args[0] << ": " << r.err;
    EXPECT_EQ(c.out, r.out) << c.args[0];
  }
}

TEST_F(EventsTool, AReadOnlyFolderIsNamedAsTheCause) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  // Root writes anywhere: a child that is root takes the user nobody instead.
  const int as_uid = geteuid() == 0 ? 65534 : -1;
  // The child has to own the file to be able to read it when its mode leaves others out.
  if (as_uid != -1) {
    ASSERT_EQ(0, chown(path_.c_str(), as_uid, as_uid));
  }
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0555));
  // A run that touches no event file shows whether that user can reach the program at all, as the
  // folder it was built in may be closed to others. Before skipping, the temporary folder gets its
  // permissions back, so that it can be emptied.
  const Result probe = Run({"--version"}, "", {}, as_uid);
  if (probe.status != 0) {
    chmod(dir_.path().c_str(), 0700);
    GTEST_SKIP() << "the tool cannot run as user " << as_uid << " from this build folder";
  }
  const std::string cause =
      ": cannot write in the folder " + dir_.path() + " (Permission denied)\n";
  Result r = Run({"remove", "1"}, "", {}, as_uid);
  EXPECT_EQ(1, r.status);
  // A save needs a new file in the folder, so even changing a file the user owns fails here, and
  // the folder is named as the cause.
  EXPECT_EQ("brimday-events: Cannot create file Events.Dat" + cause, r.err);
  r = Run({"--file", "New.Dat", "add", "2025-02-01", "-w", "1", "--once", "B"}, "", {}, as_uid);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Cannot open file New.Dat" + cause, r.err);
  r = Run({"list", "--plain"}, "", {}, as_uid);  // reading needs no write permission
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("1\t2025-01-01\t1\tonce\tno\tA\n", r.out);
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0700));
  EXPECT_EQ(before, ReadBytes(path_));
  EXPECT_FALSE(Exists("New.Dat"));
}

TEST_F(EventsTool, WhatIsNoEventFileIsNamedWithoutHanging) {
  // Opening a FIFO for reading normally blocks until a writer comes. A tool that did so would be
  // ended by the alarm after 20 seconds, and its status would fail the test.
  ASSERT_EQ(0, mkfifo(path_.c_str(), 0600));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"due"},
                                               {"check"},
                                               {"export"},
                                               {"add", "2025-02-01", "-w", "1", "--once", "B"},
                                               {"remove", "1"}}) {
    const Result r = Run(args);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ("brimday-events: Cannot open file Events.Dat: it is a FIFO, not a regular file\n",
              r.err)
        << args[0];
  }
  ASSERT_EQ(0, unlink(path_.c_str()));

  // Two links that point at each other, so following them leads to no file and the system gives up
  // with ELOOP.
  ASSERT_EQ(0, symlink("Loop.Dat", path_.c_str()));
  ASSERT_EQ(0, symlink(kEventFileName, dir_.File("Loop.Dat").c_str()));
  const Result r = Run({"list"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Cannot open file Events.Dat: Too many levels of symbolic links\n",
            r.err);
}

TEST_F(EventsTool, AReadOnlyFileIsNamedAsTheCause) {
  WriteEventFile(path_, Rec("01/01/2025", "1", "single", false, "A"));
  const std::string before = ReadBytes(path_);
  // Root writes anything: a child that is root takes the user nobody instead.
  const int as_uid = geteuid() == 0 ? 65534 : -1;
  if (as_uid != -1) {
    // The folder is given to that user too and stays writable, so the refusal has to come from the
    // mode of the file itself, unlike in the test with the read-only folder.
    ASSERT_EQ(0, chown(dir_.path().c_str(), as_uid, as_uid));
    ASSERT_EQ(0, chown(path_.c_str(), as_uid, as_uid));
  }
  ASSERT_EQ(0, chmod(path_.c_str(), 0444));
  const Result probe = Run({"--version"}, "", {}, as_uid);
  if (probe.status != 0) GTEST_SKIP() << "the tool cannot run as user " << as_uid;
  const Result r = Run({"remove", "1"}, "", {}, as_uid);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Cannot create file Events.Dat: the file is read-only\n", r.err);
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, AFullDiskIsNamedAsTheCause) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string disk = dir_.File("disk");
  ASSERT_EQ(0, mkdir(disk.c_str(), 0700));
  if (system(("mount -t tmpfs -o size=64k tmpfs " + disk + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string path = disk + "/Events.Dat";
  std::vector<std::string> lines;
  // 700 records of nine short lines come to about 52 KiB. The old file and a new one of the same
  // size do not fit into 64 KiB together, so the save runs out of room on the way.
  for (int i = 0; i < 700; ++i) {
    const auto rec = Rec("01/01/2025", "1", "single", false, "Event " + std::to_string(i));
    lines.insert(lines.end(), rec.begin(), rec.end());
  }
  WriteEventFile(path, lines);  // about 52 KiB: no room for a second copy
  const std::string before = ReadBytes(path);
  const Result r = Run({"--file", path, "add", "2025-02-01", "-w", "1", "--once", "B"});
  // Read before the file system is unmounted, and the unmounting comes before the checks, so a
  // failed check does not leave the mount behind.
  const std::string after = ReadBytes(path);
  ASSERT_EQ(0, system(("umount " + disk).c_str()));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Stream write error: No space left on device\n", r.err);
  // Compared inside EXPECT_TRUE, so a failure does not print both files' scrambled bytes.
  EXPECT_TRUE(before == after) << "the old file changed";
}

TEST_F(EventsTool, AFileSizeLimitIsReportedAndTheFileKept) {
  // ulimit -f: a write past the limit fails with EFBIG instead of ending
  // the process by SIGXFSZ with no word and its temporary file left behind.
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              Rec("02/01/2025", "1", "single", false, "B")}));
  const std::string before = ReadBytes(path_);
  // Eight bytes more than the present file: rewriting what is there would pass, adding the record
  // does not. The limit holds for the captured output files of the run as well, whose few words
  // stay below it.
  file_size_limit_ = before.size() + 8;
  const Result r = Run({"add", "2025-02-01", "-w", "1", "--once", "A third event"});
  file_size_limit_ = RLIM_INFINITY;
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Stream write error: File too large\n", r.err);
  EXPECT_EQ(before, ReadBytes(path_));
  EXPECT_EQ(std::vector<std::string>{}, SaveTemporaries());
}

TEST_F(EventsTool, AMissingFolderIsNamedAndNothingCreated) {
  // Both paths lack the folder nowhere, and the message has to name that one, the first that is
  // missing, for nowhere/deeper too. add creates a missing event file, but no folder for a path
  // given with --file.
  for (const std::string& folder : {dir_.File("nowhere"), dir_.File("nowhere/deeper")}) {
    const std::string path = folder + "/Events.Dat";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--file", path, "add", "2025-02-01", "B"},
          {"--file", path, "list"}}) {
      const Result r = Run(args);
      EXPECT_EQ(1, r.status) << args[2];
      EXPECT_EQ("brimday-events: " + path + " does not exist: there is no folder " +
                    dir_.File("nowhere") + "\n",
                r.err)
          << path << " " << args[2];
    }
  }
  EXPECT_FALSE(Exists("nowhere"));
  WriteBytes(dir_.File("a-file"), "");
  // Here the part of the path before the last slash exists but is a file, which is another cause
  // than a missing folder and has its own words.
  const Result r = Run({"--file", dir_.File("a-file/Events.Dat"), "add", "2025-02-01", "B"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: Cannot open file " + dir_.File("a-file/Events.Dat") + ": " +
                dir_.File("a-file") + " is not a folder\n",
            r.err);
}

TEST_F(EventsTool, AZeroByteIsReportedAndWhatFollowsItKept) {
  WriteEventFile(path_, Join({Rec("01/01/2025", "1", "single", false, "A"),
                              Rec("02/01/2025", "1", "single", false, "B")}));
  // The length is given because the text begins with a zero byte. Its 19 bytes are the 18
  // characters written and the zero that closes the literal, so the tail to be kept ends in a zero
  // too.
  const std::string tail("\0after the zero\r\n\xff", 19);
  WriteBytes(path_, ReadBytes(path_) + tail);
  Result r = Run({"check"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "Events.Dat:19: line holds a zero byte: the file's text ends there (the bytes from it on "
      "are kept, but not read)\n",
      r.out);

  r = Run({"remove", "1"});
  EXPECT_EQ(0, r.status) << r.err;
  // What the file should look like is built from the remaining record alone plus the same tail, so
  // the remove is checked to the byte, even past the point where reading stops.
  WriteEventFile(dir_.File("Expected.Dat"), Rec("02/01/2025", "1", "single", false, "B"));
  EXPECT_EQ(ReadBytes(dir_.File("Expected.Dat")) + tail, ReadBytes(path_));
}

TEST_F(EventsTool, HelpAndVersion) {
  Result r = Run({"--help"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Usage: brimday-events [OPTIONS] SUBCOMMAND"));
  for (const char* sub : {"list", "add", "edit", "remove", "due", "check", "export", "import"}) {
    r = Run({sub, "--help"});
    EXPECT_EQ(0, r.status) << sub;
    EXPECT_NE(std::string::npos, r.out.find("Usage: brimday-events " + std::string(sub))) << r.out;
    EXPECT_EQ("", r.err) << sub;
  }
  r = Run({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.rfind("brimday-events ", 0));

  // The fixture still puts --file in front, and naming a file without a command is not enough.
  r = Run({});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "brimday-events: A subcommand is required\n"
      "Try 'brimday-events --help' for more information.\n",
      r.err);
  r = Run({"frobnicate"});
  EXPECT_EQ(2, r.status);
}

// Without --file: Events.Dat in the Brimday folder under XDG_DATA_HOME or
// ~/.local/share, which the window and the login start read.
TEST_F(EventsTool, AddCreatesThePrivateBrimdayFolderAndEveryCommandUsesIt) {
  default_file_ = true;
  const std::string home = dir_.File("home");
  ASSERT_EQ(0, mkdir(home.c_str(), 0755));
  const std::string folder = home + "/.local/share/brimday";
  const std::vector<std::string> env = {"HOME=" + home};

  // HOME is given without XDG_DATA_HOME, so the default lies below .local/share. The message names
  // .local, the first folder missing on that way, and list must not make it.
  Result r = Run({"list"}, "", env);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: " + folder + "/Events.Dat does not exist: there is no folder " + home +
                "/.local; brimday-events add creates it\n",
            r.err);
  EXPECT_FALSE(Exists("home/.local"));

  // The first example of the help, in the home folder.
  r = Run({"add", "tomorrow", "Dentist"}, "", env);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // Each folder the add had to create is closed to others, not just the last one. The home folder
  // above them is not in the list, as it existed before with mode 0755.
  for (const std::string& made : {home + "/.local", home + "/.local/share", folder}) {
    struct stat st;
    ASSERT_EQ(0, stat(made.c_str(), &st)) << made;
    EXPECT_EQ(0700u, st.st_mode & 07777) << made;
  }
  EXPECT_EQ(Rec("02/01/2024", "0", "single"), ReadEventFile(folder + "/Events.Dat"));
  EXPECT_FALSE(Exists(kEventFileName));  // not the current directory

  // --data-dir, the old way to name it, is still taken, before or after
  // the command.
  r = Run({"add", "--data-dir", "2024-07-01", "-w", "1", "--yearly", "Birthday"}, "", env);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("added event 2: yearly, Monday 07/01/24\n", r.out);
  // The option is absent in one run and comes first in the other, and both must show the same two
  // events.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", "--plain"}, {"--data-dir", "list", "--plain"}}) {
    r = Run(args, "", env);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("1\t2024-01-02\t0\tonce\tno\tDentist\n2\t2024-07-01\t1\tyearly\tno\tBirthday\n",
              r.out);
  }
  r = Run({"check"}, "", env);
  EXPECT_EQ(folder + "/Events.Dat: no problems, 2 events\n", r.out);
  // Completion offers the same file's events.
  r = Run({"__complete", "remove", ""}, "", env);
  EXPECT_EQ("1\tDentist\n2\tBirthday\n", r.out);
}

TEST_F(EventsTool, AnEventsDatInTheCurrentFolderIsNamedOnceAndPickedWithFile) {
  default_file_ = true;
  const std::string data = dir_.File("data");
  const std::string used = data + "/brimday/Events.Dat";
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + data};
  // This file lies in the folder the runs start in, the other in the data folder. The note about
  // it goes to standard error, so the rows of --plain on standard output stay as a script reads
  // them.
  WriteEventFile(path_, Rec("05/01/2024", "0", "single", false, "Here"));
  const std::string note = "brimday-events: working on " + used +
                           "; give --file Events.Dat for the one in this folder\n";

  Result r = Run({"add", "+1", "Dentist"}, "", env);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(note, r.err);
  EXPECT_EQ(Rec("02/01/2024", "0", "single"), ReadEventFile(used));
  EXPECT_EQ(Rec("05/01/2024", "0", "single", false, "Here"), ReadEventFile(path_));
  r = Run({"list", "--plain"}, "", env);
  EXPECT_EQ("1\t2024-01-02\t0\tonce\tno\tDentist\n", r.out);
  EXPECT_EQ(note, r.err);

  // Named, either file is used without a word.
  r = Run({"--file", "Events.Dat", "list", "--plain"}, "", env);
  EXPECT_EQ("1\t2024-01-05\t0\tonce\tno\tHere\n", r.out);
  EXPECT_EQ("", r.err);
  r = Run({"--data-dir", "list", "--plain"}, "", env);
  EXPECT_EQ("1\t2024-01-02\t0\tonce\tno\tDentist\n", r.out);
  EXPECT_EQ("", r.err);
  // Help works on no file.
  r = Run({"help", "add"}, "", env);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);

  // In the Brimday folder itself the two are one file.
  test::Command command = ToolCommand({"list", "--plain"}, data + "/brimday", env, true);
  // Run would start the tool in the temporary folder, so it cannot be used here. This command
  // starts in the Brimday folder, where Events.Dat is the very file in use and no note is due.
  command.stdout_path = dir_.File(".out");
  command.stderr_path = dir_.File(".err");
  EXPECT_EQ(0, test::RunCommand(command));
  EXPECT_EQ("1\t2024-01-02\t0\tonce\tno\tDentist\n", ReadBytes(dir_.File(".out")));
  EXPECT_EQ("", ReadBytes(dir_.File(".err")));
}

TEST_F(EventsTool, ImportMakesTheBrimdayFolderOnlyWhenItWrites) {
  default_file_ = true;
  const std::string data = dir_.File("data");
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + data};
  const std::vector<std::string> lines = Rec("20/06/2024", "7", "single", false, "Dentist");
  std::string plain;
  for (const std::string& line : lines) plain += line + "\n";

  // Refused: nothing written, no folder left.
  Result r = Run({"import"}, kSep + "\nnot a date\n", env);
  // The text has a separator but no valid record. A tool that prepared the folder before it
  // checked the text would leave data/brimday behind.
  EXPECT_EQ(1, r.status);
  EXPECT_FALSE(Exists("data/brimday"));
  r = Run({"import"}, plain, env);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("imported 1 event into " + data + "/brimday/Events.Dat\n", r.out);
  EXPECT_EQ(lines, ReadEventFile(data + "/brimday/Events.Dat"));
}

TEST_F(EventsTool, TheBrimdayFolderFollowsXdgDataHomeAndKeepsAnExistingFolder) {
  default_file_ = true;
  const std::string data = dir_.File("data");
  ASSERT_EQ(0, mkdir(data.c_str(), 0755));
  ASSERT_EQ(0, mkdir((data + "/brimday").c_str(), 0750));
  // The slash at the end must not lead to another path, and the home that does not exist shows
  // that HOME is not needed when XDG_DATA_HOME can be used.
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + data + "/", "HOME=/nonexistent"};
  Result r = Run({"add", "2024-06-20", "-w", "0", "--once", "X"}, "", env);
  ASSERT_EQ(0, r.status) << r.err;
  struct stat st;
  ASSERT_EQ(0, stat((data + "/brimday").c_str(), &st));
  EXPECT_EQ(0750u, st.st_mode & 07777);  // the user's own choice stays
  EXPECT_EQ(Rec("20/06/2024", "0", "single", false, "X"),
            ReadEventFile(data + "/brimday/Events.Dat"));

  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  const std::string home = dir_.File("home");
  // Taken relative to the run's folder, data would be the folder used just before; the event has
  // to go below HOME instead.
  r = Run({"add", "2024-06-20", "-w", "0", "--once", "Y"}, "",
          {"XDG_DATA_HOME=data", "HOME=" + home});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(Exists("home/.local/share/brimday/Events.Dat"));
}

TEST_F(EventsTool, BrimdayFolderFailuresLeaveNothingBehind) {
  default_file_ = true;
  const std::string home = dir_.File("home");
  ASSERT_EQ(0, mkdir(home.c_str(), 0755));
  const std::vector<std::string> env = {"HOME=" + home};
  // Each case brings its own environment, as the last two have no usable home. An empty
  // XDG_DATA_HOME counts as given in ToolCommand, so no folder is filled in for it.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"add", "2024-13-01", "-w", "1", "--once", "Bad"},
       env,
       2,
       "brimday-events: '2024-13-01' does not exist: a year has 12 months"},
      {{"add", "2024-12-01", "-w", "x", "--once", "Bad"}, env, 2, "brimday-events: 'x' is not"},
      {{"--data-dir", "--file", "Events.Dat", "list"},
       env,
       2,
       "brimday-events: give only one of --file, --data-dir\n"},
      {{"add", "-f", "Events.Dat", "--data-dir", "2024-12-01", "-w", "1", "--once", "M"},
       env,
       2,
       "brimday-events: give only one of --file, --data-dir\n"},
      {{"list"},
       {"XDG_DATA_HOME="},
       1,
       "brimday-events: cannot find your data folder: neither XDG_DATA_HOME nor HOME is an "
       "absolute path\n"},
      {{"list"}, {"HOME=relative"}, 1, "brimday-events: cannot find your data"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args, "", c.env);
    EXPECT_EQ(c.status, r.status) << c.args[0] << " " << r.err;
    // A case may quote just the beginning of its message; those that end in a line break pin its
    // first line whole.
    EXPECT_EQ(0u, r.err.rfind(c.err, 0)) << r.err;
    EXPECT_FALSE(Exists("home/.local")) << r.err;
    EXPECT_FALSE(Exists(kEventFileName));
  }

  // A file where the folder should be is reported, and left as it was.
  ASSERT_EQ(0, mkdir((home + "/.local").c_str(), 0700));
  // share is a file here, so the folder below it cannot be made. The tool has to report that, and
  // must not replace the file to get on.
  WriteBytes(home + "/.local/share", "mine");
  Result r = Run({"add", "2024-12-01", "-w", "1", "--once", "M"}, "", env);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: cannot create the folder " + home +
                "/.local/share: a file of that name is in the way\n",
            r.err);
  EXPECT_EQ("mine", ReadBytes(home + "/.local/share"));
}

// Runs the tool (ToolCommand) on a pseudo-terminal columns wide, as a person
// at a terminal would, with extra_env; returns what it wrote, line breaks as
// "\n".
std::string RunOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                          int columns, std::vector<std::string> extra_env = {}) {
  extra_env.push_back("TERM=xterm");
  const test::Command command = ToolCommand(args, folder, extra_env);
  // The table follows the size of its terminal, so the pseudo-terminal is created with the wanted
  // width before the tool starts.
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  // In the child, standard input, output and error are the new terminal. The command names no
  // files for them, so the tool finds itself on a terminal, and the parent reads what it writes
  // from master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) test::ExecCommand(command);
  std::string out;
  char buf[4096];
  // The loop below ends at 0 or at an error: on Linux, a read on the master side fails with EIO
  // once the child's side is closed, which is the usual end here.
  ssize_t n = 0;
  while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(master);
  // Reaps the child. Its exit status is not looked at, so callers judge by the text alone.
  waitpid(pid, nullptr, 0);
  std::string text;
  // The terminal turns a line feed into CR and LF, so dropping the CRs gives back the text as the
  // tool wrote it.
  for (char c : out) {
    if (c != '\r') text += c;
  }
  return text;
}

TEST_F(EventsTool, AddTakesTheWordsPeopleTypeAndMakesAOneOffByDefault) {
  // Today is Monday 1 January 2024.
  ASSERT_EQ(0, Run({"add", "tomorrow", "Dentist"}).status);
  // From Monday 1 January, next friday is the 5th of the same week, and +2w is the 15th. Without a
  // kind the event is a one-off, and without -w its warning days are 0.
  ASSERT_EQ(0, Run({"add", "next friday", "--weekly", "-w", "2", "Team", "meeting"}).status);
  ASSERT_EQ(0, Run({"add", "20 Dec", "Party"}).status);
  ASSERT_EQ(0, Run({"add", "+2w", "Review"}).status);
  EXPECT_EQ(Join({Rec("02/01/2024", "0", "single", false, "Dentist"),
                  Rec("05/01/2024", "2", "weekly", false, "Team meeting"),
                  Rec("20/12/2024", "0", "single", false, "Party"),
                  Rec("15/01/2024", "0", "single", false, "Review")}),
            ReadEventFile(path_));
}

TEST_F(EventsTool, AddStoresARepeatingEventFromThePastAtItsNextOccurrence) {
  // An event on a day some months lack is told so: the check moves it to a
  // shorter month's last day, and the file keeps that.
  const std::string kMonthEnd = "On the 31st: shorter months move it to their last day for good.\n";
  const std::string kLeap = "On 29 February: common years move it to the 28th for good.\n";
  static const struct {
    std::vector<std::string> args;
    const char* said;
    std::string note;
    const char* stored;
  } cases[] = {
      // The answer in the locale's short form (C.UTF-8: mm/dd/yy), the
      // file in its own.
      {{"1980-03-02", "--yearly"},
       ": yearly, next on Saturday 03/02/24 (from 03/02/80)",
       "",
       "02/03/2024"},
      {{"1980-02-29", "--yearly"},
       ": yearly, next on Thursday 02/29/24 (from 02/29/80)",
       kLeap,
       "29/02/2024"},
      {{"1979-01-01", "--yearly"},
       ": yearly, next on Monday 01/01/24 (from 01/01/79)",
       "",
       "01/01/2024"},
      {{"2023-10-31", "--monthly"},
       ": monthly, next on Wednesday 01/31/24 (from 10/31/23)",
       kMonthEnd,
       "31/01/2024"},
      {{"2023-12-27", "--weekly"},
       ": weekly, next on Wednesday 01/03/24 (from 12/27/23)",
       "",
       "03/01/2024"},
      {{"2024-03-02", "--yearly"}, ": yearly, Saturday 03/02/24", "", "02/03/2024"},
      {{"2024-01-31", "--monthly"}, ": monthly, Wednesday 01/31/24", kMonthEnd, "31/01/2024"},
      {{"2024-01-28", "--monthly"}, ": monthly, Sunday 01/28/24", "", "28/01/2024"},
      {{"2024-01-31"}, ": once, Wednesday 01/31/24", "", "31/01/2024"},
      {{"2023-12-31", "--allow-past"}, ": once, Sunday 12/31/23", "", "31/12/2023"},
  };
  // The cases add to one file, so the number grows with each of them and also finds the record's
  // date line: for the third event that is index 2 * 9 + 1 = 19.
  int number = 0;
  // An occurrence that falls on today counts as the next one, as for the yearly event of 1 January
  // 1979. The 28th brings no note, since no month lacks it, and a one-off brings none even on the
  // 31st. With --allow-past a one-off stays on its past day.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("Birthday");
    const Result r = Run(args);
    ASSERT_EQ(0, r.status) << c.args[0] << r.err;
    EXPECT_EQ("added event " + std::to_string(++number) + c.said + "\n" + c.note, r.out)
        << c.args[0];
    EXPECT_EQ(c.stored, ReadEventFile(path_)[(number - 1) * kRecordLines + kDueDateLine])
        << c.args[0];
  }
}

TEST_F(EventsTool, EditSaysWhereAShorterMonthMovesTheEvent) {
  WriteEventFile(path_, Rec("15/05/2024", "0", "single", false, "Rent"));
  static const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      // Once: no note, whatever the day.
      {{"--date", "2024-05-30"}, "changed event 1: once, Thursday 05/30/24\n"},
      {{"--monthly"},
       "changed event 1: monthly, Thursday 05/30/24\n"
       "On the 30th: shorter months move it to their last day for good.\n"},
      // Neither date nor kind: the day is not in question.
      {{"--message", "Pay the rent"}, "changed event 1\n"},
      {{"--date", "2024-06-15"}, "changed event 1: monthly, Saturday 06/15/24\n"},
  };
  // Each edit builds on the one before: the first moves the event to the 30th, the second makes it
  // monthly and brings the note, the third leaves the day alone, and with the 15th the note is
  // gone.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"edit", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    ASSERT_EQ(0, r.status) << c.args[0] << r.err;
    EXPECT_EQ(c.said, r.out) << c.args[0];
  }
  // The help no longer promises the same day every month.
  for (const char* command : {"add", "edit"}) {
    const std::string help = Run({"help", command}).out;
    EXPECT_EQ(std::string::npos, help.find("same day")) << command;
    EXPECT_NE(std::string::npos, help.find("moves to a shorter")) << command;
  }
}

TEST_F(EventsTool, ListAnswersWhatIsComing) {
  WriteEventFile(path_,
                 Join({Rec("20/06/2024", "7", "single", false, "Dentist appointment at the clinic"),
                       Rec("01/01/2024", "0", "yearly", false, "New year"),
                       Rec("30/12/2023", "1", "single", false, "Late"),
                       Rec("03/01/2024", "2", "single", false, "Soon")}));
  // With 58 columns, the columns before the message and their gaps take 48, which leaves 10: nine
  // characters and the ellipsis, which is one column wide though three bytes long.
  Result r = Run({"list"}, "", {"COLUMNS=58"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "#  Due       When            Kind    Warn  Ack  Message\n"
      "3  12/30/23  2 days overdue  once       1  no   Late\n"
      "2  01/01/24  Today           yearly     0  no   New year\n"
      "4  01/03/24  in 2 days       once       2  no   Soon\n"
      "1  06/20/24  in 171 days     once       7  no   Dentist a\xe2\x80\xa6\n",
      r.out);
  // Counted from 1 January, 2 days ahead takes in the 3rd. Overdue events stay in the list as
  // well, since they still wait for an answer.
  r = Run({"list", "--upcoming", "2"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "#  Due       When            Kind    Warn  Ack  Message\n"
      "3  12/30/23  2 days overdue  once       1  no   Late\n"
      "2  01/01/24  Today           yearly     0  no   New year\n"
      "4  01/03/24  in 2 days       once       2  no   Soon\n",
      r.out);
  // With 0 days what remains is today and what is overdue. File order puts event 2 before event 3,
  // although event 3 is the earlier one.
  r = Run({"list", "--order", "file", "--upcoming", "0"});
  EXPECT_EQ(
      "#  Due       When            Kind    Warn  Ack  Message\n"
      "2  01/01/24  Today           yearly     0  no   New year\n"
      "3  12/30/23  2 days overdue  once       1  no   Late\n",
      r.out);
  // The form for scripts keeps file order, ISO dates and whole messages.
  r = Run({"list", "--plain"}, "", {"COLUMNS=20"});
  EXPECT_EQ(
      "1\t2024-06-20\t7\tonce\tno\tDentist appointment at the clinic\n"
      "2\t2024-01-01\t0\tyearly\tno\tNew year\n"
      "3\t2023-12-30\t1\tonce\tno\tLate\n"
      "4\t2024-01-03\t2\tonce\tno\tSoon\n",
      r.out);
  EXPECT_EQ(2, Run({"list", "--order", "date"}).status);
}

TEST_F(EventsTool, DueForSeveralDaysShowsEachChecksNoticesAndChangesNothing) {
  WriteEventFile(path_, Join({Rec("02/01/2024", "0", "single", false, "Dentist"),
                              Rec("01/01/2024", "0", "weekly", false, "Standup")}));
  const std::string before = ReadBytes(path_);
  Result r = Run({"due", "--days", "9"});
  EXPECT_EQ(0, r.status) << r.err;
  // The nine days are 1 to 9 January, and days without a notice are left out. Each day goes on
  // from the state the day before left: the weekly event shows again on the 8th, and the one-off
  // of the 2nd is gone on the 3rd instead of showing as expired.
  EXPECT_EQ(
      "=== 01/01/24 ===\n--- notice 1 (due today) ---\nStandup\n\nDue Today\n"
      "Event Next Due 01/08/24\n"
      "\n=== 01/02/24 ===\n--- notice 1 (due today) ---\nDentist\n\nDue Today\n"
      "\n=== 01/08/24 ===\n--- notice 1 (due today) ---\nStandup\n\nDue Today\n"
      "Event Next Due 01/15/24\n",
      r.out);
  r = Run({"due", "--date", "2023-12-20", "--days", "3"});
  EXPECT_EQ("Nothing due from 12/20/23 to 12/22/23.\n", r.out);
  EXPECT_EQ(2, Run({"due", "--days", "0"}).status);
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(EventsTool, ListColoursOnlyOnATerminalWithoutNoColor) {
  WriteEventFile(
      path_, Join({Rec("30/12/2023", "1", "single", false, "Late"),
                   Rec("01/01/2024", "0", "single", false, "Now"),
                   Rec("05/01/2024", "0", "single", false, "A message longer than the terminal")}));
  const std::string coloured = RunOnTerminal(dir_.path(), {"list"}, 60);
  // Red marks what is overdue, bold what is due today, and the later event has no colour. Of the
  // 60 columns 46 go to the other columns and gaps, so the message has 14: 13 characters and the
  // ellipsis.
  EXPECT_EQ(
      "#  Due       When            Kind  Warn  Ack  Message\n"
      "\033[31m1  12/30/23  2 days overdue  once     1  no   Late\033[0m\n"
      "\033[1m2  01/01/24  Today           once     0  no   Now\033[0m\n"
      "3  01/05/24  in 4 days       once     0  no   A message lon\xe2\x80\xa6\n",
      coloured);
  // NO_COLOR takes away the escape codes alone; the message is still cut to the terminal. With
  // output into a file, as in the run after this, neither colour nor cut is there.
  const std::string plain = RunOnTerminal(dir_.path(), {"list"}, 60, {"NO_COLOR=1"});
  EXPECT_EQ(std::string::npos, plain.find('\033')) << plain;
  EXPECT_NE(std::string::npos, plain.find("A message lon\xe2\x80\xa6\n")) << plain;
  const Result piped = Run({"list"});
  EXPECT_EQ(std::string::npos, piped.out.find('\033')) << piped.out;
  EXPECT_NE(std::string::npos, piped.out.find("A message longer than the terminal\n"));
}

TEST_F(EventsTool, CommandLineManners) {
  static const struct {
    const char* typed;
    const char* error;
  } cases[] = {
      {"lst", "unknown command 'lst'; did you mean 'list'?"},
      {"ls", "unknown command 'ls'; did you mean 'list'?"},
      {"rm", "unknown command 'rm'; did you mean 'remove'?"},
      {"frobnicate", "unknown command 'frobnicate'; see 'brimday-events help'"},
  };
  // The same answer is expected whether the word is typed as a command or asked of help. ls and rm
  // are no commands of this tool, yet they lead to list and remove.
  for (const auto& c : cases) {
    Result r = Run({c.typed, "1"});
    EXPECT_EQ(2, r.status) << c.typed;
    EXPECT_EQ(std::string("brimday-events: ") + c.error + "\n", r.err);
    r = Run({"help", c.typed});
    EXPECT_EQ(2, r.status) << c.typed;
    EXPECT_EQ(std::string("brimday-events: ") + c.error + "\n", r.err);
  }
  Result r = Run({"help"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Run({"--help"}).out, r.out);
  for (const char* sub :
       {"list", "add", "edit", "remove", "due", "check", "export", "import", "sync", "help"}) {
    r = Run({"help", sub});
    EXPECT_EQ(0, r.status) << sub;
    EXPECT_EQ(Run({sub, "--help"}).out, r.out) << sub;
    EXPECT_NE(std::string::npos, r.out.find("\nGlobal options:\n")) << sub;
    EXPECT_NE(std::string::npos, r.out.find("-f,--file PATH")) << sub;
    EXPECT_NE(std::string::npos, r.out.find("(default: Events.Dat in your Brimday")) << sub;
    // Kept for the command lines that give it, no longer offered.
    EXPECT_EQ(std::string::npos, r.out.find("--data-dir")) << sub;
  }
  // The help has to fit a terminal of 80 columns. The test counts bytes, which equals columns as
  // long as the text is ASCII.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"add", "--help"}, {"list", "--help"}}) {
    std::istringstream lines(Run(args).out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
    }
  }
}

TEST_F(EventsTool, CompletionNamesCommandsOptionsAndRecords) {
  WriteEventFile(path_, Join({Rec("02/01/2024", "0", "single", false, "Dentist"),
                              Rec("05/01/2024", "1", "single", false, "Gym")}));
  // The Brimday folder's file, which a command line without --file names
  // (ToolCommand's XDG_DATA_HOME).
  const std::string data = dir_.File(".xdg");
  ASSERT_EQ(0, mkdir(data.c_str(), 0700));
  ASSERT_EQ(0, mkdir((data + "/brimday").c_str(), 0700));
  // Another event than in the file of the run's folder, so a candidate shows which file was read:
  // Yoga comes from the data folder, Dentist and Gym from the file named with --file.
  WriteEventFile(data + "/brimday/Events.Dat", Rec("03/01/2024", "0", "weekly", false, "Yoga"));
  // The last word is the one being completed, and an empty one asks for whatever may come next. A
  // candidate is a line with its value, a tab and a description. Other.Dat does not exist, which
  // gives no candidates but still status 0, as for a place where nothing can be offered.
  static const struct {
    std::vector<std::string> words;
    const char* candidates;
  } cases[] = {
      {{"li"}, "list\tList the events, the soonest first\n"},
      {{"re"}, "remove\tRemove event N\n"},
      {{"remove", ""}, "1\tYoga\n"},
      {{"--file", "Events.Dat", "edit", ""}, "1\tDentist\n2\tGym\n"},
      {{"--file", "Other.Dat", "edit", ""}, ""},
      {{"edit", "1", ""}, ""},
      {{"help", "im"},
       "import\tReplace the file with plain text from FILE or standard input, "
       "once all of it is valid\n"
       "import-ics\tAdd the events and to-dos of iCalendar (.ics) files, leaving out what "
       "Brimday cannot keep\n"
       "import-vcard\tAdd the birthdays and anniversaries of vCard address book files as "
       "yearly events\n"},
      {{"list", "--o"}, "--order\tRow order: due (the soonest first) or file\n"},
      {{"list", "--order", ""}, "due\tsoonest first\nfile\tthe order of the file\n"},
      {{"add", "--al"},
       "--allow-past\tAdd a one-off event whose day has passed (the next check shows it as "
       "expired and removes it)\n"},
      {{"due", "--da"},
       "--date\tThe first day to look at (default: today)\n"
       "--days\tHow many days, each check starting from what the one before left, every notice "
       "closed with OK (default 1)\n"},
      {{"--data-dir", "remove", ""}, "1\tYoga\n"},
      {{"--file", ""}, ""},
      // The commands of sync, and their own options.
      {{"sync", ""},
       "setup\tSet up the sync with a calendar found at URL, asking for the password\n"
       "status\tWhen the last sync ran, what it did, its conflicts and what it left alone\n"
       "forget\tRemove the setup, the password and the sync state (the events stay)\n"
       "background\tTurn on or off the sync a few seconds after each change (on by default)\n"},
      {{"sync", "background", ""},
       "on\ta sync a few seconds after each change\noff\tno sync of its own after a change\n"},
      {{"sync", "st"},
       "status\tWhen the last sync ran, what it did, its conflicts and what it left alone\n"},
      {{"sync", "setup", "--u"},
       "--user\tLog in as NAME (the password is asked on the terminal, or read from standard "
       "input); without it, no login\n"},
      {{"sync", "setup", "https://cal.example.org/", ""}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Result r = Run(args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.candidates, r.out) << c.words.back();
  }

  // The bash script hands the words to the tool and keeps the values.
  const std::string script =
      std::string(BRIMDAY_SOURCE_DIR) + "/tools/completion/brimday-events.bash";
  const std::string bin = BRIMDAY_EVENTS_BINARY;
  const std::string folder = bin.substr(0, bin.rfind('/'));
  // Stands in for the interactive shell: it fills in the words and the index of the word being
  // completed, counted from 0 with the program's name, calls the completion function and prints
  // its replies one per line.
  const auto bash = [&](const std::string& words, int cword) {
    const std::string command = "source " + script + "; COMP_WORDS=(" + words +
                                "); COMP_CWORD=" + std::to_string(cword) +
                                "; _brimday_events; printf '%s\\n' \"${COMPREPLY[@]}\"";
    test::Command bash_command;
    bash_command.argv = {"/bin/bash", "-c", command};
    // The folder of the program under test comes first in PATH, so the script finds that one and
    // not an installed one.
    bash_command.env = {"LC_ALL=C.UTF-8", "PATH=" + folder + ":/usr/bin:/bin",
                        "XDG_DATA_HOME=" + data};
    bash_command.folder = dir_.path();
    bash_command.stdout_path = dir_.File(".bash-out");
    test::RunCommand(bash_command);
    return ReadBytes(bash_command.stdout_path);
  };
  EXPECT_EQ("remove\n", bash("brimday-events re", 1));
  EXPECT_EQ("1\n", bash("brimday-events remove ''", 2));
  EXPECT_EQ("1\n2\n", bash("brimday-events -f Events.Dat remove ''", 4));
  EXPECT_EQ("--order\n", bash("brimday-events list --or", 2));
  // The tool itself offers nothing for the value of --file, as a case above shows, so this name
  // has to be found on the shell's side.
  EXPECT_EQ("Events.Dat\n", bash("brimday-events --file Ev", 2));
}

TEST_F(EventsTool, ZshCompletionIsValidZsh) {
  if (access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed";
  const std::string script = std::string(BRIMDAY_SOURCE_DIR) + "/tools/completion/_brimday-events";
  // With -n zsh reads the script and checks its syntax without running it, so no completion is
  // tried here.
  const std::string command = "/usr/bin/zsh -n '" + script + "'";
  EXPECT_EQ(0, system(command.c_str()));
}

// Repeats beyond the four kinds, kept beside the event file. Today is
// Monday 1 January 2024; C.UTF-8 shows dates mm/dd/yy.
TEST_F(EventsTool, AddWithARepeatAnswersItsFirstDayAndListSaysTheRule) {
  // The first days follow from the rules. The last Friday of January 2024 is the 26th. Ten-day
  // steps from 1 December 2023 pass 31 December and reach 10 January. With 5 January excepted, a
  // series of two weeks goes on to the 19th.
  static const struct {
    std::vector<std::string> args;  // after "add", before the message
    const char* answer;             // after "added event 1: "
    const char* plain;              // list --plain's row, without number and message
    bool sidecar;
  } cases[] = {
      {{"2024-01-05", "--every", "2 weeks"},
       "every 2 weeks, Friday 01/05/24",
       "2024-01-05\t0\tevery 2 weeks\tno",
       true},
      {{"2024-01-01", "--every", "month", "--on", "last friday", "--until", "2024-06-30"},
       "the last Friday of each month, until 06/30/24, Friday 01/26/24",
       "2024-01-26\t0\tthe last Friday of each month, until 06/30/24\tno",
       true},
      {{"2024-01-01", "--on", "weekdays", "--warn", "1"},
       "every weekday, Monday 01/01/24",
       "2024-01-01\t1\tevery weekday\tno",
       true},
      {{"2024-01-10", "--every", "3 months"},
       "every 3 months, Wednesday 01/10/24",
       "2024-01-10\t0\tevery 3 months\tno",
       true},
      {{"2024-01-03", "--every", "week", "--times", "10"},
       "every week, 10 times, Wednesday 01/03/24",
       "2024-01-03\t0\tevery week, 10 times\tno",
       true},
      // Its first day left out: the record is the next one.
      {{"2024-01-05", "--every", "2 weeks", "--except", "2024-01-05"},
       "every 2 weeks (except 1 date), next on Friday 01/19/24 (from 01/05/24)",
       "2024-01-19\t0\tevery 2 weeks (except 1 date)\tno",
       true},
      // Begun in the past: the record is its next day from today on.
      {{"2023-12-01", "--every", "10 days"},
       "every 10 days, next on Wednesday 01/10/24 (from 12/01/23)",
       "2024-01-10\t0\tevery 10 days\tno",
       true},
      // A kind with an end is a rule of its frequency.
      {{"2024-01-01", "--weekly", "--until", "2024-03-01"},
       "every week, until 03/01/24, Monday 01/01/24",
       "2024-01-01\t0\tevery week, until 03/01/24\tno",
       true},
      // A rule a record says is a record of that kind, with no sidecar.
      {{"2024-01-05", "--every", "week"},
       "weekly, Friday 01/05/24",
       "2024-01-05\t0\tweekly\tno",
       false},
      {{"2024-01-31", "--every", "month"},
       "every month, Wednesday 01/31/24",
       "2024-01-31\t0\tevery month\tno",
       true},
  };
  for (const auto& c : cases) {
    // Both files go, the sidecar too: a series left from the case before would belong to a record
    // that is no longer there.
    unlink(path_.c_str());
    unlink((path_ + ".ics").c_str());
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("Bins");
    const Result added = Run(args);
    EXPECT_EQ(0, added.status) << c.answer << ": " << added.err;
    EXPECT_EQ("added event 1: " + std::string(c.answer) + "\n", added.out) << c.answer;
    EXPECT_EQ("1\t" + std::string(c.plain) + "\tBins\n", Run({"list", "--plain"}).out) << c.answer;
    // A weekly rule is just what a weekly record says and needs no sidecar. A month's repeat on
    // the 31st does need one, since a monthly record would move to a shorter month's last day for
    // good.
    EXPECT_EQ(c.sidecar, Exists("Events.Dat.ics")) << c.answer;
    const Result listed = Run({"list"});
    // Thirteen characters come before the kind: ten of the date, a tab, one digit of warning days
    // and a tab. A case with two-digit warning days would need another offset.
    const std::string kind = std::string(c.plain).substr(13);
    EXPECT_NE(std::string::npos, listed.out.find(kind.substr(0, kind.find('\t'))))
        << c.answer << "\n"
        << listed.out;
  }
}

TEST_F(EventsTool, RepeatOptionsThatCannotBeAreRefusedAndWriteNothing) {
  static const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--once", "--every", "2 weeks"},
       "--once cannot be given with --every, --on, --until, --times or --except"},
      {{"--weekly", "--every", "2 weeks"}, "give only one of --every and --weekly"},
      {{"--every", "week", "--times", "0"}, "--times takes a whole number from 1 to 9999, not '0'"},
      {{"--on", "last friday"}, "--on 'last friday' needs --every month or year"},
      {{"--every", "2 weeks", "--until", "2023-06-30"},
       "--until 06/30/23 is before the event's date 01/05/24"},
      // Begun and ended before today.
      {{"--every", "week", "--until", "2023-12-20"},
       "the repeat falls on no day on or after 01/01/24"},
  };
  for (const auto& c : cases) {
    // Finds the last case by its arguments. Its repeat has to begin and end before today, so it
    // starts on 1 December; started on 5 January like the others, it would be refused for an end
    // before its start instead.
    const bool past = c.args.size() == 4 && c.args[3] == "2023-12-20";
    std::vector<std::string> args = {"add", past ? "2023-12-01" : "2024-01-05"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("Bins");
    const Result r = Run(args);
    EXPECT_EQ(2, r.status) << c.err;
    EXPECT_EQ("brimday-events: " + std::string(c.err) + "\n", r.err) << c.err;
    EXPECT_FALSE(Exists(kEventFileName)) << c.err;
    EXPECT_FALSE(Exists("Events.Dat.ics")) << c.err;
  }
}

TEST_F(EventsTool, EditChangesASeriesAndItsRecordAndRemoveTakesBoth) {
  // The one-off comes first, so the series is event 2, and each step can also check that event 1
  // has stayed as it was.
  ASSERT_EQ(0, Run({"add", "2024-01-05", "Dentist"}).status);
  ASSERT_EQ(0, Run({"add", "2024-01-05", "--every", "2 weeks", "Bins"}).status);
  static const struct {
    std::vector<std::string> args;  // after "edit 2"
    const char* answer;
    const char* plain;  // event 2's row of list --plain
  } steps[] = {
      {{"--every", "3 weeks"},
       "changed event 2: every 3 weeks, Friday 01/05/24",
       "2\t2024-01-05\t0\tevery 3 weeks\tno\tBins"},
      {{"--except", "2024-01-05", "-m", "Green bin"},
       "changed event 2: every 3 weeks (except 1 date), next on Friday 01/26/24 (from 01/05/24)",
       "2\t2024-01-26\t0\tevery 3 weeks (except 1 date)\tno\tGreen bin"},
      {{"--warn", "2"},
       "changed event 2",
       "2\t2024-01-26\t2\tevery 3 weeks (except 1 date)\tno\tGreen bin"},
      // A kind makes it a record of that kind again.
      {{"--weekly", "--date", "2024-01-12"},
       "changed event 2: weekly, Friday 01/12/24",
       "2\t2024-01-12\t2\tweekly\tno\tGreen bin"},
      // And a rule a series again.
      {{"--every", "month", "--on", "last friday"},
       "changed event 2: the last Friday of each month, Friday 01/26/24",
       "2\t2024-01-26\t2\tthe last Friday of each month\tno\tGreen bin"},
  };
  // The steps build on one another. Leaving out 5 January moves the three-week series to the 26th,
  // and changing the warning days alone gives an answer without a date. --weekly with a date makes
  // a plain record of it, from which the last step makes a series again.
  for (const auto& s : steps) {
    std::vector<std::string> args = {"edit", "2"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const Result r = Run(args);
    EXPECT_EQ(0, r.status) << s.answer << ": " << r.err;
    EXPECT_EQ(std::string(s.answer) + "\n", r.out) << s.answer;
    EXPECT_EQ("1\t2024-01-05\t0\tonce\tno\tDentist\n" + std::string(s.plain) + "\n",
              Run({"list", "--plain"}).out)
        << s.answer;
  }
  // A one-off becomes a series when its new repeat needs one.
  const Result plain = Run({"edit", "1", "--every", "2 weeks", "--times", "3"});
  EXPECT_EQ("changed event 1: every 2 weeks, 3 times, Friday 01/05/24\n", plain.out) << plain.err;

  // The later event goes first, so event 1 keeps its number for the second remove.
  const Result removed = Run({"remove", "2"});
  EXPECT_EQ("removed event 2 and its repeat\n", removed.out) << removed.err;
  EXPECT_EQ("removed event 1 and its repeat\n", Run({"remove", "1"}).out);
  EXPECT_EQ("", Run({"list", "--plain"}).out);
  EXPECT_FALSE(Exists("Events.Dat.ics")) << "no series left, no sidecar";
}

TEST_F(EventsTool, DueShowsEachDayASeriesFallsOnAndChangesNothing) {
  // In the 31 days from 1 January the series falls on the 2nd, 16th and 30th, and one warning day
  // adds the day before each: six days in all.
  ASSERT_EQ(0, Run({"add", "2024-01-02", "--every", "2 weeks", "--warn", "1", "Bins"}).status);
  const std::string file = ReadBytes(path_), sidecar = ReadBytes(path_ + ".ics");
  const Result due = Run({"due", "--days", "31"});
  EXPECT_EQ(0, due.status) << due.err;
  std::vector<std::string> days;
  // The search finds just the opening of a heading, as its closing marks are followed by a line
  // break and not by a space. The date starts 4 characters on and is 8 long, in the form mm/dd/yy.
  for (size_t at = due.out.find("=== "); at != std::string::npos;
       at = due.out.find("=== ", at + 1)) {
    days.push_back(due.out.substr(at + 4, 8));
  }
  // Each day from its warning day on: 1 January warns of the 2nd.
  EXPECT_EQ((std::vector<std::string>{"01/01/24", "01/02/24", "01/15/24", "01/16/24", "01/29/24",
                                      "01/30/24"}),
            days)
      << due.out;
  EXPECT_EQ(file, ReadBytes(path_));
  EXPECT_EQ(sidecar, ReadBytes(path_ + ".ics"));
}

TEST_F(EventsTool, ARecordChangedOutsideIsNamedByCheckAndFollowedByTheNextChange) {
  ASSERT_EQ(0, Run({"add", "2024-01-05", "--every", "2 weeks", "Bins"}).status);
  ASSERT_EQ(0, Run({"add", "2024-02-01", "Dentist"}).status);
  // A hand edit renames the series' record.
  std::vector<std::string> lines = ReadEventFile(path_);
  // Index 3 is the message of the first record; the sidecar still has the old one.
  lines[3] = "Green bin";
  WriteEventFile(path_, lines);
  const std::string before = ReadBytes(path_ + ".ics");
  // check tells what the next step will do and ends with 0, so a change from outside is not
  // counted as a problem. It must leave the sidecar as it is.
  const Result checked = Run({"check"});
  EXPECT_EQ(0, checked.status) << checked.err;
  EXPECT_EQ(
      "Events.Dat.ics: the next step: \"Bins\" was renamed \"Green bin\" outside Brimday: its "
      "repeat follows\nEvents.Dat: no problems, 2 events\n",
      checked.out);
  EXPECT_EQ(before, ReadBytes(path_ + ".ics")) << "check changes nothing";
  // The next change made with the companion runs the step.
  const Result edited = Run({"edit", "2", "--warn", "1"});
  // The edit is of event 2, which has no repeat. It still carries out the step for event 1 and
  // reports that after its own answer.
  EXPECT_EQ(
      "changed event 2\n\"Bins\" was renamed \"Green bin\" outside Brimday: its repeat follows\n",
      edited.out);
  EXPECT_NE(std::string::npos, ReadBytes(path_ + ".ics").find("SUMMARY:Green bin"));
  EXPECT_EQ("", Run({"step"}).out) << "nothing more to do";

  // Removed outside before its day: the series goes, named.
  WriteEventFile(path_, Rec("01/02/2024", "1", "single", false, "Dentist"));
  // The step writes dates in the file's own form.
  EXPECT_EQ("\"Green bin\" of 05/01/2024 was removed outside Brimday: its repeat is removed too\n",
            Run({"step"}).out);
  // The rewritten file holds the dentist alone. With the last series gone, the sidecar goes too.
  EXPECT_FALSE(Exists("Events.Dat.ics"));
}

TEST_F(EventsTool, ADamagedSidecarIsAProblemOfCheckAndStopsTheStep) {
  ASSERT_EQ(0, Run({"add", "2024-01-05", "Dentist"}).status);
  WriteBytes(path_ + ".ics", "BEGIN:VCALENDAR\r\nnonsense\r\nEND:VCALENDAR\r\n");
  const std::string file = ReadBytes(path_);
  const Result checked = Run({"check"});
  EXPECT_EQ(1, checked.status);
  EXPECT_NE(std::string::npos, checked.out.find("Events.Dat.ics:2: ")) << checked.out;
  EXPECT_EQ("brimday-events: 1 problem in Events.Dat\n", checked.err);
  // step stops with status 1 and puts the problem on standard error, where check lists it on
  // standard output. The event file must come out of both runs byte for byte as it was.
  const Result step = Run({"step"});
  EXPECT_EQ(1, step.status);
  EXPECT_NE(std::string::npos, step.err.find("Events.Dat.ics:2: ")) << step.err;
  EXPECT_EQ(file, ReadBytes(path_));
}

}  // namespace
}  // namespace brimday
