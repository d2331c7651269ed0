// brimday-events sync setup, sync, sync status and sync forget run as real
// processes against a real CalDAV server (Radicale on 127.0.0.1, asking for
// a login; and what needs none against Xandikos too), each with a home,
// config and data folder of its own under a temporary folder and no session
// bus (so the password goes to its file), unless a test starts one.
#include <dirent.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sync/pinned_certificate.h"
#include "sync/private_file.h"
#include "sync/sync_engine.h"
#include "sync/sync_settings.h"
#include "sync/sync_state.h"
#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/caldav_server.h"
#include "tests/sync/radicale_server.h"
#include "tests/sync/xandikos_server.h"
#include "tests/sync/setup_test_util.h"

namespace brimday {
namespace {

using test::CalDavServer;
using test::RadicaleServer;
using test::ReadBytes;

constexpr char kUser[] = "ann";
constexpr char kPassword[] = "correct horse 7";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Every file under folder with its bytes, by path relative to it.
void Snapshot(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>& files) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      files[prefix + name + "/"] = "";
      Snapshot(path, prefix + name + "/", files);
    } else {
      files[prefix + name] = ReadBytes(path);
    }
  }
  ::closedir(dir);
}

class SyncCli : public ::testing::Test {
 protected:
  std::string Config() const { return dir_.File("config/brimday"); }
  std::string Data() const { return dir_.File("data/brimday"); }
  std::string EventFile() const { return Data() + "/Events.Dat"; }

  // The environment of every run: folders of the test's own, no session bus,
  // and no sync in the background after a change (each test counts its
  // server's requests).
  std::vector<std::string> Env() const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "LC_ALL=" + locale_,
                                    "TZ=UTC",
                                    "HOME=" + dir_.path(),
                                    "XDG_CONFIG_HOME=" + dir_.File("config"),
                                    "XDG_DATA_HOME=" + dir_.File("data"),
                                    "XDG_RUNTIME_DIR=" + dir_.path(),
                                    "BRIMDAY_SYNC=0"};
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    return env;
  }

  test::Command Command(const std::vector<std::string>& args) const {
    test::Command command;
    command.argv = {BRIMDAY_EVENTS_BINARY};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = Env();
    command.folder = dir_.path();
    command.alarm_seconds = 60;
    return command;
  }

  // Starts brimday-events with args, input on its standard input (not a
  // terminal); Finish waits for it.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "") {
    test::WriteBytes(dir_.File(".in"), input);
    test::Command command = Command(args);
    command.stdin_path = dir_.File(".in");
    command.stdout_path = dir_.File(".out");
    command.stderr_path = dir_.File(".err");
    return test::StartCommand(command);
  }
  Result Finish(pid_t pid) {
    Result r;
    r.status = test::WaitForExit(pid);
    r.out = ReadBytes(dir_.File(".out"));
    r.err = ReadBytes(dir_.File(".err"));
    outputs_ += r.out + r.err;
    return r;
  }
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    return Finish(Start(args, input));
  }

  // Runs brimday-events on a terminal of its own, typing typed at the
  // password's prompt, then each of then's texts once its prompt shows;
  // all the terminal showed, without carriage returns.
  std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                            int* status,
                            std::vector<std::pair<std::string, std::string>> then = {}) {
    then.insert(then.begin(), {"Password for ", typed});
    return RunOnTerminal(args, then, status);
  }
  // The same, typing each answer once its prompt is there, in turn.
  std::string RunOnTerminal(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& answers,
                            int* status) {
    const test::Command command = Command(args);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) test::ExecCommand(command);
    std::string shown;
    char buffer[4096];
    size_t next = 0;
    size_t seen = 0;  // shown up to here was before the last answer typed
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
      // Typed once the prompt is there, so the echo is off by then.
      const size_t prompt =
          next < answers.size() ? shown.find(answers[next].first, seen) : std::string::npos;
      if (prompt != std::string::npos) {
        const std::string& typed = answers[next++].second;
        EXPECT_EQ(static_cast<ssize_t>(typed.size()),
                  ::write(master, typed.data(), typed.size()));
        seen = shown.size();
      }
    }
    ::close(master);
    *status = test::WaitForExit(pid);
    std::string text;
    for (const char c : shown) {
      if (c != '\r') text += c;
    }
    outputs_ += text;
    return text;
  }

  // Everything the test's config and data folders hold.
  std::map<std::string, std::string> Local() const {
    std::map<std::string, std::string> files;
    Snapshot(dir_.File("config"), "config/", files);
    Snapshot(dir_.File("data"), "data/", files);
    return files;
  }

  Result Setup(const std::string& url, const std::string& password = kPassword) {
    return Run({"sync", "setup", url, "--user", kUser}, password + "\n");
  }

  test::TempDir dir_;
  std::vector<std::string> extra_env_;
  std::string locale_ = "C.UTF-8";  // of every run
  std::string outputs_;  // every output of every run, for the password's absence
};

// ---- Without a server ----

TEST_F(SyncCli, PlainHttpToAnotherMachineIsRefusedBeforeAnythingIsAsked) {
  const Result r = Setup("http://cal.example.org/dav/ann/calendar/");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "brimday-events: plain http:// is refused for cal.example.org: the password and the "
      "events would cross the network unencrypted; give https://cal.example.org/dav/ann/"
      "calendar/ (http:// only to this machine)\n",
      r.err);
  EXPECT_TRUE(Local().empty());
}

TEST_F(SyncCli, WithoutASetupEachCommandSaysSo) {
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"sync"}, 1, "",
       "brimday-events: sync is not set up; brimday-events sync setup URL sets it up\n"},
      {{"sync", "--if-set-up"}, 0, "", ""},
      {{"sync", "status"}, 0, "sync is not set up; brimday-events sync setup URL sets it up\n",
       ""},
      {{"sync", "forget"}, 0, "sync was not set up; nothing to forget\n", ""},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args.back();
    EXPECT_EQ(c.out, r.out) << c.args.back();
    EXPECT_EQ(c.err, r.err) << c.args.back();
  }
  EXPECT_TRUE(Local().empty());
}

TEST_F(SyncCli, AMistypedSyncCommandIsToldWhatItLikelyMeant) {
  static const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"sync", "stauts"}, "unknown command 'stauts'; did you mean 'status'?"},
      {{"--file", "setup", "sync", "forgt"}, "unknown command 'forgt'; did you mean 'forget'?"},
      {{"sync", "--if-set-up", "frobnicate"},
       "unknown command 'frobnicate'; see 'brimday-events help'"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(2, r.status) << c.error;
    EXPECT_EQ(std::string("brimday-events: ") + c.error + "\n", r.err);
  }
}

// A server that takes connections (the kernel does, into the backlog) and
// never answers: a program asking it waits until it is stopped.
class SilentServer {
 public:
  SilentServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ann/calendar/";
  }
  ~SilentServer() {
    if (listener_ >= 0) ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  const std::string& url() const { return url_; }

 private:
  int listener_;
  std::string url_;
};

// Waits until pid has done what it does before asking the server (a
// moment at least) and sleeps, waiting for the answer.
void WaitUntilAsking(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ReadBytes(stat).find(" S ") != std::string::npos && i >= 10) return;
  }
}

// The password reaches the program through standard input alone: while it
// waits on a server that never answers, neither its command line nor its
// environment holds it.
TEST_F(SyncCli, ThePasswordIsNeitherOnTheCommandLineNorInTheEnvironment) {
  const SilentServer server;
  const pid_t pid =
      Start({"sync", "setup", server.url(), "--user", kUser}, std::string(kPassword) + "\n");
  ASSERT_GT(pid, 0);
  WaitUntilAsking(pid);
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string cmdline = ReadBytes(proc + "/cmdline");
  const std::string environ = ReadBytes(proc + "/environ");
  EXPECT_NE(std::string::npos, cmdline.find("setup"));
  EXPECT_EQ(std::string::npos, cmdline.find(kPassword));
  // Holding the password, it lets no other process of its user read its
  // environment (nor its memory): only root may.
  if (::geteuid() == 0) {
    EXPECT_NE(std::string::npos, environ.find("XDG_CONFIG_HOME="));
  }
  EXPECT_EQ(std::string::npos, environ.find(kPassword));
  ::kill(pid, SIGTERM);
  Finish(pid);
  EXPECT_EQ(std::string::npos, outputs_.find(kPassword)) << outputs_;
  EXPECT_TRUE(Local().empty());
}

// From the moment it reads a password (setup's, typed; sync's, kept) the
// companion leaves no core dump that would hold it: the kernel makes the
// files of such a process's /proc folder root's, not its user's. Run as a
// user of its own when the test runs as root, whose processes' files are
// root's anyway.
TEST_F(SyncCli, HoldingAPasswordItLeavesNoCoreDump) {
  const SilentServer server;
  const int uid = ::geteuid() == 0 ? 65534 : -1;
  SaveSyncSettings(Config(), {server.url(), kUser, EventFile()});
  WritePrivateFile(Config(), "sync-password",
                   "url=" + server.url() + "\nuser=ann\npassword=" + kPassword + "\n");
  if (uid != -1) {
    test::Command chown;
    chown.argv = {"chown", "-R", "65534:65534", dir_.path()};
    ASSERT_EQ(0, test::RunCommand(chown));
  }
  static const std::vector<std::string> commands[] = {
      {"sync", "setup", "URL", "--user", kUser},
      {"sync"},
  };
  for (std::vector<std::string> args : commands) {
    if (args.size() > 2) args[2] = server.url();
    test::WriteBytes(dir_.File(".in"), std::string(kPassword) + "\n");
    test::Command command = Command(args);
    command.stdin_path = dir_.File(".in");
    command.stdout_path = dir_.File(".out");
    command.stderr_path = dir_.File(".err");
    command.as_uid = uid;
    const pid_t pid = test::StartCommand(command);
    ASSERT_GT(pid, 0);
    WaitUntilAsking(pid);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = ReadBytes(proc + "/status");
    struct stat st {};
    EXPECT_EQ(0, ::stat((proc + "/status").c_str(), &st));
    ::kill(pid, SIGTERM);
    const Result r = Finish(pid);
    const size_t uid_line = status.find("\nUid:\t");
    ASSERT_NE(std::string::npos, uid_line) << status;
    EXPECT_NE("0", status.substr(uid_line + 6, status.find('\t', uid_line + 6) - uid_line - 6))
        << status;
    EXPECT_EQ(0u, st.st_uid) << args.back() << "\n" << r.err;
  }
}

// What the last sync recorded came from a server: status shows each name on
// a line of its own, cut short, its line breaks, bidi and other controls
// visible, so that no line a server wrote can pass for one of status's own
// ("last sync: ...", which the window reads).
TEST_F(SyncCli, StatusShowsWhatAServerWroteOnLinesOfItsOwn) {
  SaveSyncSettings(Config(), {"https://cal.example.org/dav/ann/calendar/", "", EventFile()});
  const std::string forged = "last sync: 01/01/27 00:00, nothing changed (0 requests)";
  std::string huge;
  while (huge.size() < 5 << 20) huge += "Gym\n\xE2\x80\xAE";
  SyncResult last;
  last.finished = 1798761600;  // 01/01/27 00:00 UTC
  last.ok = true;
  last.changed_here = 1;
  last.requests = 3;
  last.conflicts = {{"Dentist\n" + forged, EncodeDate(2099, 6, 20),
                     "changed on both sides; both versions kept"},
                    SyncNote::Worded(huge)};
  last.not_representable = {{"/ann/calendar/\xE2\x80\xAEscf.ics", std::nullopt, "every 2 weeks"}};
  last.not_sent = {{"Rent\t\x1B[31m", EncodeDate(2099, 7, 1), "marked as more than one kind"}};
  last.unread = {"/ann/calendar/caf\xE9.ics: the server did not give it"};
  MakePrivateFolder(Data() + "/sync");
  test::WriteBytes(Data() + "/sync/" + kSyncResultFile, WriteSyncResult(last));

  Result r = Run({"sync", "status"});
  EXPECT_EQ(0, r.status) << r.err;
  // 200 characters: 18 of its 11-character lines shown, a "G" and the "…".
  std::string cut_huge;
  for (int i = 0; i < 18; ++i) cut_huge += "Gym\\n\\u202E";
  const std::string setup =
      "calendar: https://cal.example.org/dav/ann/calendar/\nevent file: " + EventFile() + "\n";
  EXPECT_EQ(setup +
            "last sync: 01/01/27 00:00, 1 changed here (3 requests)\n"
            "conflicts, both versions kept:\n"
            "  Dentist\\n" + forged + ", 06/20/99: changed on both sides; both versions kept\n"
            "  " + cut_huge + "G\xE2\x80\xA6\n"
            "on the server, left untouched (Brimday cannot keep them):\n"
            "  /ann/calendar/\\u202Escf.ics: every 2 weeks\n"
            "in the file only, kept here (the server cannot be given them):\n"
            "  Rent\\t\\u001B[31m, 07/01/99: marked as more than one kind\n"
            "on the server, not read (nothing changed for them; the next sync tries again):\n"
            "  /ann/calendar/caf\\xE9.ics: the server did not give it\n",
            r.out);

  // A failed sync's reason, which may quote the server, on its line too.
  last = SyncResult();
  last.finished = 1798761600;
  last.error = "the server answered 500 \xE2\x80\x9COops\r\n" + forged + "\xE2\x80\x9D";
  last.requests = 1;
  test::WriteBytes(Data() + "/sync/" + kSyncResultFile, WriteSyncResult(last));
  r = Run({"sync", "status"});
  EXPECT_EQ(setup +
            "last sync failed (01/01/27 00:00): the server answered 500 \xE2\x80\x9COops\\r\\n" +
                forged + "\xE2\x80\x9D (1 request)\n",
            r.out);
}

// The last result keeps its dates as dates: status writes them in its own
// locale's form, whatever the locale of the sync that stored them; a result
// an older program stored, its dates already written, still reads and
// shows as it was written.
TEST_F(SyncCli, StatusWritesTheResultsDatesInItsOwnLocaleAndReadsAnOlderResult) {
  SaveSyncSettings(Config(), {"https://cal.example.org/dav/ann/calendar/", "", EventFile()});
  MakePrivateFolder(Data() + "/sync");
  SyncResult last;
  last.finished = 1798761600;  // 01/01/27 00:00 UTC
  last.ok = true;
  last.requests = 3;
  last.conflicts = {{"Dentist", EncodeDate(2099, 6, 20), "changed on both sides; both versions kept"}};
  last.not_sent = {{"Rent", EncodeDate(2099, 7, 1), "marked as more than one kind"}};
  test::WriteBytes(Data() + "/sync/" + kSyncResultFile, WriteSyncResult(last));
  static const struct {
    const char* locale;
    const char* dentist;
    const char* rent;
  } cases[] = {
      {"de_DE.UTF-8", "20.06.2099", "01.07.2099"},
      {"en_GB.UTF-8", "20/06/99", "01/07/99"},
  };
  for (const auto& c : cases) {
    locale_ = c.locale;
    const Result r = Run({"sync", "status"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string("\n  Dentist, ") + c.dentist +
                         ": changed on both sides; both versions kept\n"))
        << c.locale << "\n" << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string("\n  Rent, ") + c.rent + ": marked as more than one kind\n"))
        << c.locale << "\n" << r.out;
  }
  // As the program before wrote it.
  test::WriteBytes(Data() + "/sync/" + kSyncResultFile,
                   "brimday-sync-result 1\nfinished 1798761600\nok yes\nerror -\nhere 0 1 0\n"
                   "there 0 0 0\nrequests 3\nconflict "
                   "Dentist,%2020/06/2099:%20changed%20on%20both%20sides;%20both%20versions%20kept\n"
                   "not-sent Rent,%2001/07/2099:%20marked%20as%20more%20than%20one%20kind\nend\n");
  const Result r = Run({"sync", "status"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("conflicts, both versions kept:\n"
                       "  Dentist, 20/06/2099: changed on both sides; both versions kept\n"
                       "in the file only, kept here (the server cannot be given them):\n"
                       "  Rent, 01/07/2099: marked as more than one kind\n"))
      << r.out;
}

// A failure is one sentence: the error, which starts as a sentence of its
// own, goes on after the line's colon without its capital; a word written
// in capitals keeps them.
TEST_F(SyncCli, StatusTellsAFailedSyncAsOneSentence) {
  SaveSyncSettings(Config(), {"https://cal.example.org/dav/ann/calendar/", "", EventFile()});
  MakePrivateFolder(Data() + "/sync");
  static const struct {
    const char* error;
    const char* told;
  } cases[] = {
      {"Could not reach the calendar server at 127.0.0.1:5501: the connection was refused",
       "could not reach the calendar server at 127.0.0.1:5501: the connection was refused"},
      {"HTTP 500 from the calendar server", "HTTP 500 from the calendar server"},
      {"the server answered 404", "the server answered 404"},
  };
  for (const auto& c : cases) {
    SyncResult last;
    last.finished = 1798761600;  // 01/01/27 00:00 UTC
    last.error = c.error;
    last.requests = 2;
    test::WriteBytes(Data() + "/sync/" + kSyncResultFile, WriteSyncResult(last));
    const Result r = Run({"sync", "status"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string("\nlast sync failed (01/01/27 00:00): ") + c.told +
                         " (2 requests)\n"))
        << c.error << "\n" << r.out;
  }
}

// ---- Against Radicale ----

class SyncCliWithServer : public SyncCli {
 protected:
  RadicaleServer server_{RadicaleServer::Options{kUser, kPassword}};
  const std::string url_ = server_.MakeCalendar("calendar");
  const std::string host_ = server_.base_url().substr(std::string("http://").size());
};

// The same on each server, by name: Radicale asks for a login; Xandikos has
// none of its own, so its setup names no user and keeps no password.
class SyncCliOnServer : public SyncCli, public ::testing::WithParamInterface<std::string> {
 protected:
  static std::unique_ptr<CalDavServer> StartServer(const std::string& name) {
    if (name == "Radicale")
      return std::make_unique<RadicaleServer>(RadicaleServer::Options{kUser, kPassword});
    return test::StartCalDavServer(name);
  }
  Result Setup(const std::string& url) {
    return login_ ? SyncCli::Setup(url) : Run({"sync", "setup", url});
  }

  const bool login_ = GetParam() == "Radicale";
  std::unique_ptr<CalDavServer> server_ = StartServer(GetParam());
  const std::string url_ = server_->MakeCalendar("calendar");
  const std::string host_ = server_->base_url().substr(std::string("http://").size());
};

INSTANTIATE_TEST_SUITE_P(Servers, SyncCliOnServer, ::testing::ValuesIn(test::CalDavServerNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_F(SyncCliWithServer, OnATerminalThePasswordIsAskedWithoutEcho) {
  int status = -1;
  const std::string shown =
      RunOnTerminal({"sync", "setup", url_, "--user", kUser}, std::string(kPassword) + "\n",
                    &status);
  EXPECT_EQ(0, status) << shown;
  EXPECT_EQ(0u, shown.find("Password for ann at " + host_ + ": \n")) << shown;
  EXPECT_NE(std::string::npos, shown.find("sync set up with " + url_ + " as ann\n")) << shown;
  EXPECT_EQ(std::string::npos, shown.find(kPassword)) << shown;
  EXPECT_EQ(0, Run({"sync", "status"}).status);
}

TEST_P(SyncCliOnServer, SetupStatusSyncAndForget) {
  ASSERT_EQ(0, Run({"add", "2099-06-20", "--warn", "7", "Dentist"}).status);
  const std::string events = ReadBytes(EventFile());

  Result r = Setup(url_);
  ASSERT_EQ(0, r.status) << r.err;
  const std::string password_file = Config() + "/sync-password";
  const std::string kept = "password: kept in " + password_file + ", readable by you alone\n";
  EXPECT_EQ("sync set up with " + url_ + (login_ ? " as ann" : "") + "\n" +
                "event file: " + EventFile() + "\n" + (login_ ? kept : "") +
                "brimday-events sync runs the first sync\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0600u, test::Mode(Config() + "/sync.conf"));
  EXPECT_EQ(login_ ? 0600u : 0u, test::Mode(password_file));
  EXPECT_EQ(0700u, test::Mode(Config()));
  EXPECT_EQ(std::string::npos, ReadBytes(Config() + "/sync.conf").find(kPassword));

  r = Run({"sync", "status"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("calendar: " + url_ + "\n" + (login_ ? "user: ann\n" + kept : "") +
                "event file: " + EventFile() + "\nlast sync: never; brimday-events sync runs one\n",
            r.out);

  r = Run({"sync"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("synced with " + host_ + ": 1 added on the server\n", r.out);
  r = Run({"sync", "status"});
  EXPECT_EQ(0, r.status);
  const size_t last = r.out.find("\nlast sync: ");
  EXPECT_NE(std::string::npos, last) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(", 1 added on the server (", last)) << r.out;
  // Its day as every date shown to a person is: here the C locale's short form.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char today[16];
  std::strftime(today, sizeof today, "%m/%d/%y", ::gmtime_r(&now, &utc));
  EXPECT_EQ(std::string("\nlast sync: ") + today + " ", r.out.substr(last, 21)) << r.out;
  r = Run({"sync"});
  EXPECT_EQ("synced with " + host_ + ": nothing changed\n", r.out);

  r = Run({"sync", "forget"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "sync forgotten: the setup, the password and the sync state are removed; your events "
      "stay in " +
          EventFile() + "\n",
      r.out);
  // The sync's lock may stay (another sync may be waiting on it); nothing
  // else of the sync does.
  const std::map<std::string, std::string> left = Local();
  for (const auto& [path, bytes] : left) {
    EXPECT_TRUE(path == "config/" || path == "config/brimday/" || path == "data/" ||
                path == "data/brimday/" || path == "data/brimday/Events.Dat" ||
                path == "data/brimday/sync/" || path == "data/brimday/sync/lock")
        << path;
  }
  EXPECT_EQ(events, ReadBytes(EventFile()));
  EXPECT_EQ(std::string::npos, outputs_.find(kPassword));
}

// A setup the server refuses keeps nothing, and an earlier setup stays as it was.
TEST_F(SyncCliWithServer, WhatTheServerRefusesIsSaidAndNothingChangesLocally) {
  ASSERT_EQ(0, Run({"add", "2099-06-20", "Dentist"}).status);
  const std::string nothing = server_.base_url() + "/ann/nothing/";
  const std::map<std::string, std::string> before = Local();
  static const struct {
    std::string url;
    std::string password;
    std::string message;
  } cases[] = {
      {url_, "wrong", "the server refused the login for ann; run brimday-events sync setup again"},
      {nothing, kPassword, nothing + " does not exist on the server"},
  };
  for (const auto& c : cases) {
    const Result r = Setup(c.url, c.password);
    EXPECT_EQ(1, r.status) << c.url;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("brimday-events: " + c.message + "; nothing was set up\n", r.err);
    EXPECT_EQ(before, Local()) << c.url;
  }

  // A good setup; then a password the server no longer takes.
  ASSERT_EQ(0, Setup(url_).status);
  ASSERT_EQ(0, Run({"sync"}).status);
  WritePrivateFile(Config(), "sync-password",
                   "url=" + url_ + "\nuser=ann\npassword=no longer\n");
  const std::string events = ReadBytes(EventFile());
  const std::string state = ReadBytes(Data() + "/sync/state");
  const Result r = Run({"sync"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "brimday-events: the server refused the login for ann; run brimday-events sync setup "
      "again\n",
      r.err);
  EXPECT_EQ(events, ReadBytes(EventFile()));
  EXPECT_EQ(state, ReadBytes(Data() + "/sync/state"));

  // The server down: the same, said.
  const std::string setup = ReadBytes(Config() + "/sync.conf");
  server_.Stop();
  const Result down = Setup(url_);
  EXPECT_EQ(1, down.status);
  EXPECT_EQ(0u, down.err.find("brimday-events: Could not reach the calendar server at " + host_ +
                              ": "))
      << down.err;
  EXPECT_NE(std::string::npos, down.err.find("; nothing was set up\n")) << down.err;
  EXPECT_EQ(setup, ReadBytes(Config() + "/sync.conf"));
  EXPECT_EQ(events, ReadBytes(EventFile()));
  EXPECT_EQ(std::string::npos, outputs_.find(kPassword));
}

// A setup for another collection starts anew: the state of the old one
// must not make the first sync with the new one take its events for
// removed. Setting up the same collection again (a new password) keeps it;
// a state left without a setup belongs to no collection known.
TEST_P(SyncCliOnServer, ASetupForAnotherCollectionDropsTheOldState) {
  const std::string state = Data() + "/sync/state";
  ASSERT_EQ(0, Run({"add", "2099-06-20", "Dentist"}).status);
  ASSERT_EQ(0, Setup(url_).status);
  ASSERT_EQ(0, Run({"sync"}).status);
  const std::string synced = ReadBytes(state);
  ASSERT_EQ(0, Setup(url_).status);
  EXPECT_EQ(synced, ReadBytes(state));

  const std::string second = server_->MakeCalendar("second");
  ASSERT_EQ(0, Setup(second).status);
  EXPECT_EQ(0u, test::Mode(state));
  ASSERT_EQ(0, Run({"sync"}).status);
  // The event is still here, and now on the second calendar too.
  EXPECT_NE(std::string::npos, Run({"list", "--plain"}).out.find("Dentist"));
  EXPECT_NE(0u, test::Mode(state));

  ASSERT_EQ(0, ::unlink((Config() + "/sync.conf").c_str()));
  ASSERT_EQ(0, Setup(second).status);
  EXPECT_EQ(0u, test::Mode(state));
}

// What the sync leaves alone is said: an event of the file the server
// cannot be given (here: marked as two kinds at once) stays in the file,
// and status names it.
TEST_P(SyncCliOnServer, WhatTheSyncLeavesAloneIsNamed) {
  ASSERT_EQ(0, ::mkdir(dir_.File("data").c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(Data().c_str(), 0700));
  test::WriteEventFile(EventFile(),
                       test::Join({test::Rec("20/06/2099", "7", "single", false, "Dentist"),
                                   test::Rec("01/07/2099", "0", "single+monthly", false, "Rent")}));
  ASSERT_EQ(0, Setup(url_).status);
  Result r = Run({"sync"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("synced with " + host_ +
                ": 1 added on the server\n"
                "1 event of the file the server cannot be given, kept here only "
                "(brimday-events sync status names them)\n",
            r.out);
  r = Run({"sync", "status"});
  const size_t named = r.out.find("in the file only, kept here (the server cannot be given "
                                  "them):\n  Rent, ");
  EXPECT_NE(std::string::npos, named) << r.out;
  EXPECT_EQ(2u, test::ReadEventFile(EventFile()).size() / 9);
}

// A password kept in a desktop secret store that does not run here (over
// ssh, say) is not at hand, and the message says why.
// Status says the same: not that the secret store holds it.
TEST_F(SyncCliWithServer, APasswordNotAtHandIsToldWhy) {
  ASSERT_EQ(0, Setup(url_).status);
  ASSERT_EQ(0, ::unlink((Config() + "/sync-password").c_str()));
  const Result r = Run({"sync"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: no password for ann at " + host_ +
                " is at hand: no desktop secret store runs here, and " + Config() +
                "/sync-password holds none; run brimday-events sync setup again\n",
            r.err);
  const Result status = Run({"sync", "status"});
  EXPECT_EQ(0, status.status);
  EXPECT_NE(std::string::npos,
            status.out.find("\npassword: not in " + Config() +
                            "/sync-password, and no desktop secret store runs here to ask "
                            "whether it holds it\n"))
      << status.out;
}

// A session bus with no Secret Service running on it (one it could start
// does not count: outside a desktop it cannot open its keyring without a
// prompt no one sees): the password goes to its file, without waiting.
TEST_F(SyncCliWithServer, ASessionBusWithoutASecretServiceFallsBackToTheFile) {
  test::Command command = Command({"sync", "setup", url_, "--user", kUser});
  command.argv.insert(command.argv.begin(), {"dbus-run-session", "--"});
  test::WriteBytes(dir_.File(".in"), std::string(kPassword) + "\n");
  command.stdin_path = dir_.File(".in");
  command.stdout_path = dir_.File(".out");
  command.stderr_path = dir_.File(".err");
  command.alarm_seconds = 30;
  EXPECT_EQ(0, test::RunCommand(command)) << ReadBytes(dir_.File(".err"));
  EXPECT_NE(std::string::npos,
            ReadBytes(dir_.File(".out"))
                .find("password: kept in " + Config() + "/sync-password, readable by you alone"))
      << ReadBytes(dir_.File(".out"));
  EXPECT_EQ(0600u, test::Mode(Config() + "/sync-password"));
}

// With a Secret Service on the session bus (GNOME Keyring, its login
// keyring unlocked), the password goes there and no file holds it; a sync
// in the same session finds it there, and forget removes it.
TEST_F(SyncCliWithServer, WithASecretServiceThePasswordIsKeptThere) {
  if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0) {
    GTEST_SKIP() << "no gnome-keyring-daemon here";
  }
  const std::string tool = BRIMDAY_EVENTS_BINARY;
  const std::string script =
      "printf 'keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 9\n"
      "echo '" + std::string(kPassword) + "' | '" + tool + "' sync setup '" + url_ +
      "' --user ann || exit 1\n"
      "[ ! -e '" + Config() + "/sync-password' ] || exit 2\n"
      "'" + tool + "' sync </dev/null || exit 3\n"
      "'" + tool + "' sync forget </dev/null || exit 4\n"
      // The same setup again, without its password: the keyring has none.
      "(umask 077 && printf 'url=%s\\nuser=ann\\nfile=%s\\n' '" + url_ + "' '" + EventFile() +
      "' > '" + Config() + "/sync.conf') || exit 5\n"
      "'" + tool + "' sync </dev/null 2>&1\n"
      "[ $? = 1 ] || exit 6\n"
      "'" + tool + "' sync status </dev/null | grep '^password: '\n"
      "echo '" + std::string(kPassword) + "' | '" + tool + "' sync setup '" + url_ +
      "' --user ann >/dev/null || exit 7\n"
      "'" + tool + "' sync status </dev/null\n";
  test::Command command = Command({});
  command.argv = {"dbus-run-session", "--", "sh", "-c", script};
  command.stdout_path = dir_.File(".out");
  command.stderr_path = dir_.File(".err");
  const int status = test::RunCommand(command);
  const std::string out = ReadBytes(dir_.File(".out"));
  EXPECT_EQ(0, status) << out << ReadBytes(dir_.File(".err"));
  EXPECT_NE(std::string::npos, out.find("password: kept in the desktop's secret store\n")) << out;
  EXPECT_NE(std::string::npos, out.find("brimday-events: no password is kept for ann at " +
                                         host_ + "; run brimday-events sync setup again\n"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find("password: none kept; run brimday-events sync setup again to keep one\n"))
      << out;
  EXPECT_EQ(0u, test::Mode(Config() + "/sync-password"));
  EXPECT_EQ(std::string::npos, out.find(kPassword));
}

// A locked keyring (the Secret Service runs, but nothing can show its
// unlock prompt: no display) is said to be locked, with what unlocks it:
// by sync, which finds no password it can read, by status, and by a setup
// whose password it cannot take. Locked by the desktop (the password's
// item shows, locked), and as a session without a display starts it (the
// login keyring on disk, not unlocked: what it holds does not show).
TEST_F(SyncCliWithServer, ALockedKeyringIsSaidToBeLocked) {
  if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 ||
      ::access("/usr/bin/busctl", X_OK) != 0) {
    GTEST_SKIP() << "no gnome-keyring-daemon or busctl here";
  }
  const std::string tool = "'" + std::string(BRIMDAY_EVENTS_BINARY) + "'";
  const std::string setup = "echo '" + std::string(kPassword) + "' | " + tool + " sync setup '" +
                            url_ + "' --user ann 2>&1\n";
  // Each run's output, then its status on a line of its own.
  const std::string runs = tool + " sync </dev/null 2>&1; echo \"[$?]\"\n" + tool +
                           " sync status </dev/null | grep '^password: '\n" + setup +
                           "echo \"[$?]\"\n";
  const std::string lock =
      "busctl --user call org.freedesktop.secrets /org/freedesktop/secrets "
      "org.freedesktop.Secret.Service Lock ao 1 /org/freedesktop/secrets/aliases/default "
      ">/dev/null || exit 8\n";
  const auto session = [&](const std::string& script) {
    test::Command command = Command({});
    command.argv = {"dbus-run-session", "--", "sh", "-c", script};
    command.stdout_path = dir_.File(".out");
    command.stderr_path = dir_.File(".err");
    EXPECT_EQ(0, test::RunCommand(command)) << ReadBytes(dir_.File(".err"));
    return ReadBytes(dir_.File(".out"));
  };
  const std::string locked_sync =
      "brimday-events: the desktop's keyring is locked, so the password for ann at " + host_ +
      " cannot be read from it: unlock the keyring (logging in to the desktop does) and sync "
      "again\n[1]\n";
  const std::string locked_setup =
      "brimday-events: the desktop's keyring is locked, so it cannot keep the password: unlock "
      "the keyring (logging in to the desktop does) and run brimday-events sync setup again\n"
      "[1]\n";

  const std::string by_desktop = session(
      "printf 'keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || "
      "exit 9\n" +
      setup + "[ $? = 0 ] || exit 1\n" + lock + runs);
  EXPECT_EQ(locked_sync +
                "password: kept in the desktop's secret store, whose keyring is locked: unlock it "
                "(logging in to the desktop does) for a sync to read it\n" +
                locked_setup,
            by_desktop.substr(by_desktop.find("brimday-events sync runs the first sync\n") + 40));

  const std::string at_start =
      session("gnome-keyring-daemon --components=secrets </dev/null >/dev/null || exit 9\n" + runs);
  EXPECT_EQ(locked_sync +
                "password: none found: the desktop's keyring is locked, and may hold it; unlock it "
                "(logging in to the desktop does) and ask again\n" +
                locked_setup,
            at_start);
  EXPECT_EQ(0u, test::Mode(Config() + "/sync-password"));
  EXPECT_EQ(std::string::npos, (by_desktop + at_start).find(kPassword));
}

// ---- Finding the calendar, against any CalDAV server ----

// A server the discovery tests run against, as they need it: where it is,
// the login it asks for, and how the account's collections are made (as
// another program would make them).
struct AccountServer {
  std::string base_url;
  std::string user;  // empty: the server asks for no login
  std::string password;
  // Makes a calendar at segment of the account's calendar home, named
  // display_name; its URL, ending in '/'.
  std::function<std::string(const std::string& segment, const std::string& display_name)>
      make_calendar;
  // Makes a collection of the account's that is no calendar; its URL.
  std::function<std::string(const std::string& segment)> make_collection;
  std::shared_ptr<void> running;  // the server, stopped when the last copy goes
  // The server keeps the components MKCALENDAR asks a calendar to hold
  // (Xandikos makes every calendar take them all).
  bool keeps_components = true;
};

// Gives the collection at url a display name, as another client would.
void GiveName(const std::string& url, const std::string& name, const std::string& user,
              const std::string& password) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set>"
      "<D:prop><D:displayname>" +
      name + "</D:displayname></D:prop></D:set></D:propertyupdate>";
  const test::PlainAnswer named = test::PlainRequest(
      "PROPPATCH", url, {"Content-Type: application/xml; charset=utf-8"}, body, user, password);
  if (named.status != 207) {
    throw std::runtime_error("PROPPATCH " + url + " answered " + std::to_string(named.status));
  }
}

AccountServer StartRadicale() {
  auto server = std::make_shared<RadicaleServer>(RadicaleServer::Options{kUser, kPassword});
  RadicaleServer* radicale = server.get();
  AccountServer account;
  account.base_url = server->base_url();
  account.user = kUser;
  account.password = kPassword;
  account.make_calendar = [radicale](const std::string& segment, const std::string& name) {
    const std::string url = radicale->MakeCalendar(segment);
    GiveName(url, name, kUser, kPassword);
    return url;
  };
  account.make_collection = [radicale](const std::string& segment) {
    return radicale->MakeCollection(segment);
  };
  account.running = server;
  return account;
}

// Xandikos asks for no login: every request is its one principal's.
AccountServer StartXandikos() {
  auto server = std::make_shared<test::XandikosServer>();
  test::XandikosServer* xandikos = server.get();
  AccountServer account;
  account.base_url = server->base_url();
  // In the calendar home Xandikos names (its fixture's own calendars lie
  // beside it).
  account.make_calendar = [xandikos](const std::string& segment, const std::string& name) {
    const std::string url = xandikos->base_url() + "/ann/calendars/" + segment + "/";
    const long made = test::PlainRequest("MKCALENDAR", url).status;
    if (made != 201) throw std::runtime_error("MKCALENDAR " + url + " answered " + std::to_string(made));
    GiveName(url, name, "", "");
    return url;
  };
  account.make_collection = [xandikos](const std::string& segment) {
    const std::string url = xandikos->base_url() + "/ann/calendars/" + segment + "/";
    const long made = test::PlainRequest("MKCOL", url).status;
    if (made != 201) throw std::runtime_error("MKCOL " + url + " answered " + std::to_string(made));
    return url;
  };
  account.running = server;
  account.keeps_components = false;
  return account;
}

// The URL of the collection that holds the one at url.
std::string Above(const std::string& url) {
  return url.substr(0, url.rfind('/', url.size() - 2) + 1);
}

class SyncCliDiscovery : public SyncCli, public ::testing::WithParamInterface<AccountServer (*)()> {
 protected:
  std::vector<std::string> SetupArgs(const std::string& url,
                                     const std::vector<std::string>& options = {}) const {
    std::vector<std::string> args = {"sync", "setup", url};
    if (!server_.user.empty()) args.insert(args.end(), {"--user", server_.user});
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  Result SetupAt(const std::string& url, const std::vector<std::string>& options = {}) {
    return Run(SetupArgs(url, options), server_.password + "\n");
  }
  // The calendar the setup keeps; "" when there is none.
  std::string Kept() const {
    const std::optional<SyncSettings> settings = LoadSyncSettings(Config());
    return settings ? settings->url : "";
  }
  std::string SetUpLine(const std::string& url) const {
    return "sync set up with " + url + (server_.user.empty() ? "" : " as " + server_.user) + "\n";
  }

  AccountServer server_ = GetParam()();
};

TEST_P(SyncCliDiscovery, OneCalendarIsFoundFromTheServersAddressOrAnyUrlOfTheAccount) {
  const std::string personal = server_.make_calendar("personal", "Personal");
  const std::string contacts = server_.make_collection("contacts");
  for (const std::string& url : {server_.base_url, server_.base_url + "/",
                                 server_.base_url + "/.well-known/caldav", contacts}) {
    const Result r = SetupAt(url);
    EXPECT_EQ(0, r.status) << url << ": " << r.err;
    EXPECT_EQ(0u, r.out.find(SetUpLine(personal))) << url << ": " << r.out;
    EXPECT_EQ(personal, Kept()) << url;
  }
  ASSERT_EQ(0, Run({"add", "2099-06-20", "Dentist"}).status);
  const Result r = Run({"sync"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(": 1 added on the server\n")) << r.out;
  EXPECT_EQ(std::string::npos, outputs_.find(kPassword));
}

TEST_P(SyncCliDiscovery, OfSeveralCalendarsOneIsNamedOrChosenAndListIsKeptNowhere) {
  const std::string work = server_.make_calendar("work", "Work");
  const std::string family = server_.make_calendar("family", "Family");
  const std::map<std::string, std::string> before = Local();

  Result r = SetupAt(server_.base_url, {"--list"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(family + "\tFamily\n" + work + "\tWork\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(before, Local());

  r = SetupAt(server_.base_url);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "brimday-events: the server has 2 calendars ('Family', 'Work'); choose one with "
      "--calendar NAME; nothing was set up\n",
      r.err);
  EXPECT_EQ(before, Local());

  r = SetupAt(server_.base_url, {"--calendar", "Nope"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "brimday-events: no calendar found is named 'Nope'; the calendars found are 'Family', "
      "'Work'; nothing was set up\n",
      r.err);
  EXPECT_EQ(before, Local());

  // By display name, or by the last segment of its URL.
  static const struct {
    const char* name;
    const char* segment;
  } picks[] = {{"Work", "work/"}, {"family", "family/"}};
  for (const auto& p : picks) {
    r = SetupAt(server_.base_url, {"--calendar", p.name});
    EXPECT_EQ(0, r.status) << p.name << ": " << r.err;
    EXPECT_EQ(Above(work) + p.segment, Kept()) << p.name;
  }

  int status = -1;
  std::vector<std::pair<std::string, std::string>> answers;
  if (!server_.user.empty()) answers.push_back({"Password for ", server_.password + "\n"});
  answers.push_back({"Calendar to sync with (1-2): ", "2\n"});
  const std::string shown = RunOnTerminal(SetupArgs(server_.base_url), answers, &status);
  EXPECT_EQ(0, status) << shown;
  EXPECT_NE(std::string::npos, shown.find("The server has 2 calendars:\n  1. Family\n  2. Work\n"
                                          "Calendar to sync with (1-2): 2\n"))
      << shown;
  EXPECT_NE(std::string::npos, shown.find(SetUpLine(work))) << shown;
  EXPECT_EQ(work, Kept());
  if (!server_.password.empty()) {
    EXPECT_EQ(std::string::npos, outputs_.find(server_.password));
  }
}

TEST_P(SyncCliDiscovery, CreateMakesACalendarForEventsOnlyOnce) {
  const std::string personal = server_.make_calendar("personal", "Personal");
  const std::string taken = server_.make_collection("brimday-reminders");
  const std::string made = Above(taken) + "brimday-reminders-2/";
  Result r = SetupAt(server_.base_url, {"--create", "Brimday reminders"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u,
            r.out.find("made the calendar 'Brimday reminders' at " + made + "\n" + SetUpLine(made)))
      << r.out;
  EXPECT_EQ(made, Kept());

  r = SetupAt(server_.base_url, {"--list"});
  EXPECT_EQ(made + "\tBrimday reminders\n" + personal + "\tPersonal\n", r.out);
  const test::PlainAnswer components = test::PlainRequest(
      "PROPFIND", made, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"},
      "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop><C:supported-calendar-component-set/>"
      "</D:prop></D:propfind>",
      server_.user, server_.password);
  EXPECT_NE(std::string::npos, components.body.find("VEVENT")) << components.body;
  if (server_.keeps_components) {
    EXPECT_EQ(std::string::npos, components.body.find("VTODO")) << components.body;
  }

  r = SetupAt(server_.base_url, {"--create", "Brimday reminders"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("brimday-events: a calendar named 'Brimday reminders' is there already (" + made +
                "); --calendar uses it, or --create another name makes a new one; nothing was "
                "set up\n",
            r.err);
  EXPECT_EQ(made, Kept());
}

TEST_P(SyncCliDiscovery, ACalendarsUrlIsUsedAsWrittenAndOneMissingIsSaidToBe) {
  const std::string work = server_.make_calendar("work", "Work");
  server_.make_calendar("family", "Family");
  const std::string written = work.substr(0, work.size() - 1);
  Result r = SetupAt(written);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find(SetUpLine(written))) << r.out;
  EXPECT_EQ(written, Kept());
  ASSERT_EQ(0, Run({"add", "2099-06-20", "Dentist"}).status);
  r = Run({"sync"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(": 1 added on the server\n")) << r.out;

  const std::string setup = ReadBytes(Config() + "/sync.conf");
  const std::string nothing = Above(work) + "nothing/";
  r = SetupAt(nothing);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("brimday-events: " + nothing + " does not exist on the server; nothing was set up\n",
            r.err);
  EXPECT_EQ(setup, ReadBytes(Config() + "/sync.conf"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncCliDiscovery,
                         ::testing::Values(&StartRadicale, &StartXandikos),
                         [](const ::testing::TestParamInfo<AccountServer (*)()>& info) {
                           return std::string(info.param == &StartRadicale ? "Radicale"
                                                                           : "Xandikos");
                         });

}  // namespace
}  // namespace brimday

namespace brimday {
namespace {

// ---- A server with a certificate of its own ----

class SyncCliWithOwnCertificate : public SyncCli {
 protected:
  static RadicaleServer::Options TlsOptions() {
    RadicaleServer::Options options{kUser, kPassword};
    options.tls = true;
    return options;
  }
  std::string Pin() const { return Config() + "/sync-certificate.pem"; }

  RadicaleServer server_{TlsOptions()};
  const std::string url_ = server_.MakeCalendar("calendar");
  const std::string host_ = server_.base_url().substr(std::string("https://").size());
  const std::string fingerprint_ = FingerprintOf(ReadBytes(server_.certificate_path()));
  const size_t logged_ = server_.Requests().size();
};

TEST_F(SyncCliWithOwnCertificate, WithoutATerminalOnlyItsFingerprintTrustsIt) {
  Result r = Run({"sync", "setup", "--trust-certificate", url_, "--user", kUser},
                 std::string(kPassword) + "\n");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(0u, r.out.find("the certificate of " + host_ +
                           " is not one the system trusts:\n  subject: CN = 127.0.0.1\n"
                           "  issuer: CN = 127.0.0.1\n  valid from "))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n  SHA-256 fingerprint: " + fingerprint_ + "\n"))
      << r.out;
  EXPECT_EQ("brimday-events: the certificate of " + host_ +
                " is trusted only once you confirm it: on a terminal, or by giving its "
                "fingerprint, --trust-certificate=" + fingerprint_ +
                ", once you have checked it is your server's; nothing was set up\n",
            r.err);
  // Another certificate's fingerprint trusts nothing either.
  std::string other = fingerprint_;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  r = Run({"sync", "setup", "--trust-certificate=" + other, url_, "--user", kUser},
          std::string(kPassword) + "\n");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("brimday-events: the certificate of " + host_ +
                " is not the one given: its SHA-256 fingerprint is " + fingerprint_ + ", not " +
                other + "; nothing was set up\n",
            r.err);
  EXPECT_TRUE(Local().empty());
  // Nothing went to the server: no request, no password.
  EXPECT_EQ(logged_, server_.Requests().size()) << server_.Log();

  // Its fingerprint, as a program that showed it passes the person's yes
  // on, in lower case and without colons.
  std::string bare;
  for (const char c : fingerprint_) {
    if (c != ':') bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  r = Run({"sync", "setup", "--trust-certificate=" + bare, url_, "--user", kUser},
          std::string(kPassword) + "\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("certificate: trusted for " + host_ + " alone, kept in " + Pin() + "\n"))
      << r.out;
  EXPECT_EQ(0600u, test::Mode(Pin()));
  EXPECT_EQ(fingerprint_, FingerprintOf(ReadBytes(Pin())));
  r = Run({"sync"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("synced with " + host_ + ": nothing changed\n", r.out);
}

TEST_F(SyncCliWithOwnCertificate, OnATerminalThePersonConfirmsIt) {
  int status = -1;
  std::string shown = RunOnTerminal({"sync", "setup", "--trust-certificate", url_, "--user", kUser},
                                    {{"alone? [y/N] ", "n\n"}}, &status);
  EXPECT_EQ(1, status) << shown;
  EXPECT_NE(std::string::npos, shown.find("SHA-256 fingerprint: " + fingerprint_ + "\n")) << shown;
  EXPECT_NE(std::string::npos,
            shown.find("brimday-events: the certificate of " + host_ +
                       " was not trusted; nothing was set up\n"))
      << shown;
  EXPECT_EQ(std::string::npos, shown.find("Password for")) << shown;
  EXPECT_TRUE(Local().empty());
  EXPECT_EQ(logged_, server_.Requests().size()) << server_.Log();

  shown = RunOnTerminal({"sync", "setup", "--trust-certificate", url_, "--user", kUser},
                        {{"Trust this certificate for " + host_ + " alone? [y/N] ", "y\n"},
                         {"Password for ", std::string(kPassword) + "\n"}},
                        &status);
  EXPECT_EQ(0, status) << shown;
  EXPECT_NE(std::string::npos, shown.find("sync set up with " + url_ + " as ann\n")) << shown;
  EXPECT_EQ(fingerprint_, FingerprintOf(ReadBytes(Pin())));
  EXPECT_EQ(0, Run({"sync"}).status);
}

TEST_F(SyncCliWithOwnCertificate, AChangedCertificateIsRefusedAndForgetRemovesThePin) {
  ASSERT_EQ(0, Run({"sync", "setup", "--trust-certificate=" + fingerprint_, url_, "--user", kUser},
                   std::string(kPassword) + "\n")
                   .status);
  // The same setup without the option keeps the pin for the same server.
  Result r = Setup(url_);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(PinnedCertificateFor(Config(), url_));
  ASSERT_EQ(0, Run({"sync"}).status);

  // The server now shows another certificate (another server, taken for
  // this one: the setup and the pin name its address).
  RadicaleServer other(TlsOptions());
  const std::string other_url = other.MakeCalendar("calendar");
  const size_t other_logged = other.Requests().size();
  const std::string other_host = other.base_url().substr(std::string("https://").size());
  SavePinnedCertificate(Config(), {other_host, ReadBytes(server_.certificate_path())});
  const std::map<std::string, std::string> before = Local();
  r = Setup(other_url);
  EXPECT_EQ(1, r.status);
  // Setup names the server's address, from which it finds the calendar.
  EXPECT_EQ("brimday-events: cannot make a safe connection to " + other_host +
                ": its certificate is not the one you trusted for it (SSL certificate problem: "
                "self-signed certificate); if the server's certificate was changed, trust the "
                "new one with brimday-events sync setup --trust-certificate " +
                other.base_url() + "/" + "; nothing was set up\n",
            r.err);
  EXPECT_EQ(before, Local());
  EXPECT_EQ(other_logged, other.Requests().size()) << other.Log();

  r = Run({"sync", "forget"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("sync forgotten: the setup, the password, the certificate trusted and "
                           "the sync state are removed"))
      << r.out;
  EXPECT_FALSE(LoadPinnedCertificate(Config()));
}

}  // namespace
}  // namespace brimday
