// brimday-events and its modules (tools/command_modules.h) as installed
// elsewhere: the real program copied into a temporary tree, with modules
// missing, swapped or of another build beside it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sync/sync_settings.h"
#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

namespace fs = std::filesystem;

// The standard output of a run is not kept here. It stays in the file .stdout of the temporary
// folder until the next run, and PasswordLine reads it there.
struct Result {
  int status = -1;
  std::string err;
};

// The tree an install makes: bin/brimday-events and, in the modules'
// folder relative to it, what each test puts there.
class ModulesBeside : public ::testing::Test {
 protected:
  // The folders come first because copy_file does not create them. The modules' folder stays empty
  // here, so a test that puts nothing there runs the program without its modules. The event file
  // holds one record.
  ModulesBeside() {
    fs::create_directories(Bin());
    fs::copy_file(BRIMDAY_EVENTS_BINARY, Bin() + "/brimday-events");
    fs::create_directories(ModuleDir());
    test::WriteBytes(dir_.File("a.ics"),
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\n"
                     "UID:1@t\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20300505\r\n"
                     "SUMMARY:Party\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    test::WriteEventFile(dir_.File("Events.Dat"), test::Rec("01/06/2030", "0", "single"));
  }

  // As /proc/self/exe names the program: without symbolic links.
  std::string Bin() const { return fs::canonical(dir_.path()).string() + "/bin"; }
  // As the program spells it, from its own folder.
  std::string ModuleDir() const { return Bin() + "/" BRIMDAY_MODULE_DIR_FROM_PROGRAM; }
  // Source and name are given apart, so a test can put one module under another's name. copy_file
  // throws when the target exists, so a name can be filled once per test.
  void Put(const std::string& from, const char* name) {
    fs::copy_file(from, ModuleDir() + "/" + name);
  }

  Result Run(const std::vector<std::string>& args, const std::vector<std::string>& more_env = {}) {
    test::Command command;
    command.argv = {Bin() + "/brimday-events", "--file", dir_.File("Events.Dat")};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // The home, settings and data folders all lie in the temporary tree, so a run meets no setup
    // or event file of the person running the tests. more_env is appended for what a single test
    // adds.
    command.env = std::vector<std::string>{"PATH=/usr/bin:/bin",
                                           "LC_ALL=C.UTF-8",
                                           "TZ=UTC",
                                           "HOME=" + dir_.path(),
                                           "XDG_CONFIG_HOME=" + dir_.File("config"),
                                           "XDG_DATA_HOME=" + dir_.File("data")};
    command.env->insert(command.env->end(), more_env.begin(), more_env.end());
    command.folder = dir_.path();
    command.stdout_path = dir_.File(".stdout");
    command.stderr_path = dir_.File(".stderr");
    command.alarm_seconds = 20;
    Result result;
    result.status = test::RunCommand(command);
    result.err = test::ReadBytes(dir_.File(".stderr"));
    return result;
  }

  test::TempDir dir_;
};

// Starts with the parenthesis that closes the reason, which the expected messages open before it.
constexpr char kReinstall[] = "): brimday-events is installed incompletely; reinstall brimday\n";

TEST_F(ModulesBeside, WithoutTheModulesTheirCommandsSaySoAndTheOthersWork) {
  const std::string calendar = "brimday-events: cannot load the calendar commands (" + ModuleDir() +
                               "/brimday-calendar.so: cannot open shared object file: No such "
                               "file or directory" +
                               kReinstall;
  const std::string sync = "brimday-events: cannot load the sync commands (" + ModuleDir() +
                           "/brimday-sync.so: cannot open shared object file: No such file or "
                           "directory" +
                           kReinstall;
  const std::vector<std::string> before = test::ReadEventFile(dir_.File("Events.Dat"));
  static const struct {
    std::vector<std::string> args;
    int status;
    bool calendar;  // else the sync's message
  } cases[] = {
      {{"import-ics", "a.ics"}, 1, true}, {{"import-vcard", "a.ics"}, 1, true},
      {{"export", "--ics"}, 1, true},     {{"sync"}, 1, false},
      {{"sync", "status"}, 1, false},     {{"sync", "forget"}, 1, false},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args[0];
    EXPECT_EQ(c.calendar ? calendar : sync, r.err) << c.args[0];
  }
  EXPECT_EQ(before, test::ReadEventFile(dir_.File("Events.Dat")));
  // What needs neither module runs as ever.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list"},
                                             {"due"},
                                             {"--help"},
                                             {"sync", "--help"},
                                             {"add", "2031-01-01", "Dentist"},
                                             {"sync", "--soon"},
                                             {"edit", "2", "--warn", "2"},
                                             {"step"},
                                             {"check"},
                                             {"remove", "2"}}) {
    // These runs share one event file and their order matters: add makes event 2, edit then
    // changes it and remove takes it out again. The empty standard error shows that sync --soon
    // passes quietly without its module.
    const Result r = Run(args);
    EXPECT_EQ(0, r.status) << args[0] << ": " << r.err;
    EXPECT_EQ("", r.err) << args[0];
  }
}

// Series are the calendar module's work: a repeat asked for, or a file with
// its sidecar beside it, loads it; without either nothing does (above).
TEST_F(ModulesBeside, RepeatsAndAFileWithASidecarLoadTheCalendarModule) {
  const std::string calendar = "brimday-events: cannot load the calendar commands (" + ModuleDir() +
                               "/brimday-calendar.so: cannot open shared object file: No such "
                               "file or directory" +
                               kReinstall;
  const Result repeat = Run({"add", "2031-01-03", "--every", "2 weeks", "Bins"});
  EXPECT_EQ(1, repeat.status);
  EXPECT_EQ(calendar, repeat.err);
  test::WriteBytes(dir_.File("Events.Dat.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list"}, {"due"}, {"step"}, {"remove", "1"}, {"edit", "1", "--warn", "1"}}) {
    const Result r = Run(args);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ(calendar, r.err) << args[0];
  }
  // Nine lines are the one record the fixture wrote: neither the refused repeat nor the refused
  // remove and edit touched the file.
  EXPECT_EQ(9u, test::ReadEventFile(dir_.File("Events.Dat")).size());
}

TEST_F(ModulesBeside, TheInstalledModulesDoTheWork) {
  Put(BRIMDAY_CALENDAR_MODULE, "brimday-calendar.so");
  Put(BRIMDAY_SYNC_MODULE, "brimday-sync.so");
  const Result imported = Run({"import-ics", "a.ics"});
  EXPECT_EQ(0, imported.status) << imported.err;
  // The fixture's record and the imported one, nine lines each.
  EXPECT_EQ(2u * 9, test::ReadEventFile(dir_.File("Events.Dat")).size());
  const Result status = Run({"sync", "status"});
  EXPECT_EQ(0, status.status) << status.err;
}

// A sync set up with a login, its password in its file or not.
class SecretsModule : public ModulesBeside {
 protected:
  // The base class has built the tree by the time this runs, so the modules have their folder. The
  // secret store's module is not put there; a test that needs it adds it itself.
  SecretsModule() {
    Put(BRIMDAY_CALENDAR_MODULE, "brimday-calendar.so");
    Put(BRIMDAY_SYNC_MODULE, "brimday-sync.so");
    SaveSyncSettings(Config(), SyncSettings{kUrl, "ann", dir_.File("Events.Dat")});
  }
  // The folder the program looks in: brimday under the XDG_CONFIG_HOME that Run sets.
  std::string Config() const { return dir_.File("config/brimday"); }
  std::string PasswordFile() const { return Config() + "/sync-password"; }
  // The file repeats the URL and the user of the saved settings, and its mode 0600 leaves it to
  // its owner, which is what the expected status line reports as readable by you alone.
  void KeepPasswordInFile() {
    test::WriteBytes(PasswordFile(), std::string("url=") + kUrl + "\nuser=ann\npassword=pw\n");
    ::chmod(PasswordFile().c_str(), 0600);
  }
  // What sync status says of the password, with a session bus's address
  // known (one where no bus answers).
  std::string PasswordLine() {
    // The bus address leads to a socket path where nothing listens, so the run finds no secret
    // store even on a desktop that has one.
    const Result r = Run({"sync", "status"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                                              dir_.File("no-bus")});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string out = test::ReadBytes(dir_.File(".stdout"));
    const size_t at = out.find("password: ");
    // Without such a line the whole output is returned, so a failing comparison shows what the
    // program said instead.
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }

  static constexpr char kUrl[] = "http://127.0.0.1:9/cal/";
};

// The desktop's secret store's module is loaded only when the password's
// file cannot answer: without it, a sync whose password is in its file runs.
TEST_F(SecretsModule, ThePasswordsFileAnswersWithoutTheSecretStoresModule) {
  KeepPasswordInFile();
  EXPECT_EQ("password: kept in " + PasswordFile() + ", readable by you alone", PasswordLine());
}

TEST_F(SecretsModule, AskingTheSecretStoreLoadsItsModule) {
  // No password file exists in this test, so the program turns to the secret store. First its
  // module is missing and the reason is the loader's; once the module is there, it loads and the
  // answer is that no store runs.
  EXPECT_EQ("password: cannot load the desktop's secret store (" + ModuleDir() +
                "/brimday-secrets.so: cannot open shared object file: No such file or directory)",
            PasswordLine());
  Put(BRIMDAY_SECRETS_MODULE, "brimday-secrets.so");
  EXPECT_EQ("password: not in " + PasswordFile() +
                ", and no desktop secret store runs here to ask whether it holds it",
            PasswordLine());
}

TEST_F(ModulesBeside, AModuleInTheWrongPlaceOrOfAnotherBuildIsRefused) {
  // A real module under the sync's name: it loads, but holds none of the commands looked for. The
  // next one has the right name and comes from another build, so it is refused for its version and
  // command number, which differ from the program's.
  Put(BRIMDAY_CALENDAR_MODULE, "brimday-sync.so");
  Put(BRIMDAY_OTHER_BUILD_MODULE, "brimday-calendar.so");
  const Result sync = Run({"sync", "status"});
  EXPECT_EQ(1, sync.status);
  EXPECT_EQ(
      "brimday-events: cannot load the sync commands (brimday-sync.so holds no sync "
      "commands" +
          std::string(kReinstall),
      sync.err);
  const Result calendar = Run({"import-ics", "a.ics"});
  EXPECT_EQ(1, calendar.status);
  EXPECT_EQ("brimday-events: cannot load the calendar commands (" + ModuleDir() +
                "/brimday-calendar.so is from brimday 0.0.0 commands 0, this program from "
                "brimday " BRIMDAY_TEST_VERSION " commands 3" +
                kReinstall,
            calendar.err);
  EXPECT_EQ(9u, test::ReadEventFile(dir_.File("Events.Dat")).size());
}

}  // namespace
}  // namespace brimday
