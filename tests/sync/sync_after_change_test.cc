// The sync after a change: brimday-events run as a real process, each change
// to the event file of the sync setup starting one detached process that
// syncs a few seconds later, against a real CalDAV server (Radicale on
// 127.0.0.1). The test process is a child subreaper, so the detached
// process, once its parent has gone, is the test's child: the test sees
// whether one was started, waits for it and reaps it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/radicale_server.h"
#include "tests/sync/setup_test_util.h"

namespace brimday {
namespace {

using test::RadicaleServer;
using test::ReadBytes;

// The brimday-events processes that are this process's children now: the
// detached syncs, which came to it when their parents ended.
std::vector<pid_t> Waiting() {
  std::vector<pid_t> found;
  for (const std::string& name : test::Names("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ..."
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(brimday-events)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

// Waits for pid to end (a zombie counts), at most seconds; its exit status,
// or -1 when it was still running (it is killed then) or was killed.
int Reap(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 20; ++i) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class SyncAfterChange : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0));
    root_ = dir_.path();
  }
  void TearDown() override {
    for (const pid_t pid : Waiting()) Reap(pid, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  }

  // A file under the folder the runs take as their home.
  std::string File(const std::string& name) const { return root_ + "/" + name; }
  std::string Config() const { return File("config/brimday"); }
  std::string State() const { return File("data/brimday/sync"); }
  std::string EventFile() const { return File("data/brimday/Events.Dat"); }

  Result Run(const std::vector<std::string>& args) {
    test::Command command;
    command.argv = {BRIMDAY_EVENTS_BINARY};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = std::vector<std::string>{"PATH=/usr/bin:/bin",
                                           "LC_ALL=C.UTF-8",
                                           "TZ=UTC",
                                           "HOME=" + root_,
                                           "XDG_CONFIG_HOME=" + File("config"),
                                           "XDG_DATA_HOME=" + File("data"),
                                           "XDG_RUNTIME_DIR=" + root_};
    command.env->insert(command.env->end(), extra_env_.begin(), extra_env_.end());
    command.folder = root_;
    command.stdin_path = "/dev/null";
    command.stdout_path = dir_.File(".out");
    command.stderr_path = dir_.File(".err");
    command.alarm_seconds = 60;
    Result r;
    r.status = test::RunCommand(command);
    r.out = ReadBytes(dir_.File(".out"));
    r.err = ReadBytes(dir_.File(".err"));
    return r;
  }

  // A setup written as sync setup writes it, for a server that is never
  // reached (nothing listens on port 9 of 127.0.0.1).
  void WriteSetup(const std::string& more = "") {
    ::mkdir(File("config").c_str(), 0700);
    ::mkdir(Config().c_str(), 0700);
    const std::string path = Config() + "/sync.conf";
    test::WriteBytes(path,
                     "url=http://127.0.0.1:9/ann/calendar/\nfile=" + EventFile() + "\n" + more);
    ::chmod(path.c_str(), 0600);
  }

  test::TempDir dir_;
  std::string root_;
  std::vector<std::string> extra_env_;
};

// Each command that changes the event file starts one detached sync and
// returns; one that leaves the file as it was starts none.
TEST_F(SyncAfterChange, EachChangeStartsOneSyncAndNothingElseDoes) {
  ASSERT_EQ(0, Run({"add", "2099-06-20", "Dentist"}).status);  // no setup yet
  EXPECT_TRUE(Waiting().empty());
  WriteSetup();
  const std::string ics = dir_.File("in.ics");
  test::WriteBytes(ics,
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:a@t\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20990301\r\n"
                   "SUMMARY:Trip\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const std::string vcf = dir_.File("in.vcf");
  test::WriteBytes(vcf,
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nBDAY:1980-03-02\r\nEND:VCARD\r\n");
  const std::string text = dir_.File("in.txt");
  static const struct {
    std::vector<std::string> args;
    bool changes;
  } cases[] = {
      {{"list"}, false},
      {{"due", "--days", "3"}, false},
      {{"check"}, false},
      {{"export"}, false},
      {{"import-ics", "--dry-run", ics}, false},
      {{"edit", "7", "--message", "x"}, false},  // no event 7: refused
      {{"add", "2099-06-21", "Dentist", "again"}, true},
      {{"edit", "1", "--message", "Dentist at 9"}, true},
      {{"import-ics", ics}, true},
      {{"import-ics", ics}, false},  // already there: nothing added
      {{"import-vcard", vcf}, true},
      {{"remove", "2"}, true},
      {{"sync", "--soon"}, true},  // the window's way to ask for one
  };
  for (const auto& c : cases) {
    const std::string command = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const Result r = Run(c.args);
    if (c.changes) {
      EXPECT_EQ("", r.err) << command;
    }
    const std::vector<pid_t> waiting = Waiting();
    EXPECT_EQ(c.changes ? 1u : 0u, waiting.size()) << command;
    // Stopped before it syncs: the next case starts from none.
    for (const pid_t pid : waiting) {
      ::kill(pid, SIGKILL);
      Reap(pid, 10);
    }
  }
  // import replaces the file with what export wrote: a change too.
  test::WriteBytes(text, Run({"export"}).out);
  ASSERT_EQ(0, Run({"import", text}).status);
  EXPECT_EQ(1u, Waiting().size());
}

// Turned off, not set up, or set up for another file: a change starts no
// process and leaves no trace in the sync state folder.
TEST_F(SyncAfterChange, NoSyncWhenOffOrNotSetUpForTheFile) {
  static const struct {
    const char* name;
    const char* env;    // an environment entry, or null
    const char* setup;  // more lines of the setup, or null for none
    bool other_file;    // the change is to a file given with --file
  } cases[] = {
      {"BRIMDAY_SYNC=0", "BRIMDAY_SYNC=0", "", false},
      {"background=no", nullptr, "background=no\n", false},
      {"not set up", nullptr, nullptr, false},
      {"another file", nullptr, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = dir_.File(c.name);
    ::mkdir(root_.c_str(), 0700);
    extra_env_.clear();
    if (c.env != nullptr) extra_env_.push_back(c.env);
    if (c.setup != nullptr) WriteSetup(c.setup);
    const Result r = c.other_file ? Run({"--file", File("Other.Dat"), "add", "2099-06-20", "x"})
                                  : Run({"add", "2099-06-20", "x"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(Waiting().empty());
    EXPECT_EQ(0u, test::Mode(State()));  // no stamp, no state folder at all
  }
  // sync --soon obeys the same rules.
  extra_env_ = {"BRIMDAY_SYNC=0"};
  WriteSetup();
  EXPECT_EQ(0, Run({"sync", "--soon"}).status);
  EXPECT_TRUE(Waiting().empty());
}

// Three changes in a row against a real server: the companion returns at
// once each time, before any request; one process waits, and once the
// changes have stopped for the delay it syncs, once, all three.
TEST_F(SyncAfterChange, ThreeChangesInARowMakeOneSyncAfterTheDelay) {
  RadicaleServer server;
  const std::string url = server.MakeCalendar("calendar");
  ASSERT_EQ(0, Run({"sync", "setup", url}).status);
  ASSERT_EQ(0, Run({"sync"}).status);  // the first sync: the state is there
  const size_t before = server.Requests().size();

  std::vector<pid_t> waiting;
  for (const char* message : {"Dentist", "Team meeting", "Anna's birthday"}) {
    const Result r = Run({"add", "2099-06-20", message});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(before, server.Requests().size()) << message;  // nothing synced yet
    for (const pid_t pid : Waiting()) {
      if (std::find(waiting.begin(), waiting.end(), pid) == waiting.end()) waiting.push_back(pid);
    }
  }
  // The first change's process waits; the later ones found it waiting.
  EXPECT_EQ(1u, waiting.size());
  for (const pid_t pid : waiting) EXPECT_EQ(0, Reap(pid, 60));

  const std::vector<std::string> all = server.Requests();
  const std::vector<std::string> made(all.begin() + static_cast<long>(before), all.end());
  std::string log;
  for (const std::string& line : made) log += line + "\n";
  const auto count = [&made](const std::string& method) {
    return std::count_if(made.begin(), made.end(), [&method](const std::string& line) {
      return line.rfind(method + " ", 0) == 0;
    });
  };
  EXPECT_EQ(3, count("PUT")) << log;
  // One sync made every request since: the last sync's own count is all.
  EXPECT_NE(std::string::npos,
            Run({"sync", "status"})
                .out.find(", 3 added on the server (" + std::to_string(made.size()) + " requests)"))
      << log;
  EXPECT_EQ("synced with " + server.base_url().substr(7) + ": 3 added on the server\n",
            ReadBytes(State() + "/background.log"));
}

}  // namespace
}  // namespace brimday
