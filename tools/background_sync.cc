#include "tools/background_sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "eventfile/error.h"
#include "events/data_dir.h"
#include "sync/sync_settings.h"
#include "tools/command_modules.h"

namespace brimday {

namespace {

std::string InState(const SyncPlaces& places, const char* name) {
  return places.state_dir + "/" + name;
}

// Whether a and b name the same file (both there).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Error CannotStart(const std::string& why, int error_number) {
  return Error("cannot start the sync after this change: " + why +
                   (error_number != 0 ? std::string(": ") + std::strerror(error_number) : ""),
               Error::Kind::kCannotCreate, error_number);
}

// Opens (creating) a file of the state folder for this user alone; -1 with
// errno set when it cannot.
int OpenStateFile(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The lock of the one process that waits, taken without waiting; -1 when
// another process holds it (or it cannot be opened: nothing could wait then).
int TryWaitingLock(const std::string& path) {
  const int fd = OpenStateFile(path, O_RDWR);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Starts program with args in a session of its own, its standard streams on
// /dev/null and its folder "/", as a grandchild, so that it belongs to no
// terminal, outlives this process and is never this process's child to
// wait for.
void StartDetached(const std::string& program, const std::vector<std::string>& args) {
  // Built before fork: the child only calls what is safe after it.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw CannotStart("no process", errno);
  if (child == 0) {
    if (::setsid() < 0) ::_exit(126);
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 126 : 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
        ::dup2(null, STDERR_FILENO) < 0 || ::chdir("/") != 0) {
      ::_exit(126);
    }
    // Nothing this process had open is kept open for as long as the sync
    // waits and runs (a pipe kept open would hold its reader).
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw CannotStart("no process", errno);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw CannotStart("no process", 0);
}

double Now(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Seconds since the stamp was last touched; a missing stamp is as old as
// can be, and one from the future (a clock set back) as new.
double SecondsSinceChange(const std::string& stamp) {
  struct stat st;
  if (::stat(stamp.c_str(), &st) != 0) return kSyncSoonSeconds;
  const double touched = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  const double since = Now(CLOCK_REALTIME) - touched;
  return since < 0 ? 0 : since;
}

}  // namespace

void SyncSoon(const SyncPlaces& places, const std::string& changed_file,
              const std::string& program) {
  const std::optional<SyncSettings> settings = LoadSyncSettings(places.config_dir);
  if (!settings || !BackgroundSyncWanted(*settings)) return;
  if (!changed_file.empty() && !SameFile(changed_file, settings->event_file)) return;

  DataDirectoryCreation(places.state_dir).Keep();
  const std::string stamp = InState(places, kChangedStampFile);
  const int fd = OpenStateFile(stamp, O_WRONLY);
  if (fd < 0 || ::futimens(fd, nullptr) != 0) {
    const int error_number = errno;
    if (fd >= 0) ::close(fd);
    throw CannotStart("cannot touch " + stamp, error_number);
  }
  ::close(fd);

  // A process that waits already sees the stamp just touched. One that has
  // stopped waiting has let go of the lock before its sync reads the file,
  // so its sync holds this change; either way no other is needed.
  const int lock = TryWaitingLock(InState(places, kWaitingLockFile));
  if (lock < 0) return;
  ::close(lock);

  char resolved[PATH_MAX];
  const std::string path = ::realpath(program.c_str(), resolved) != nullptr ? resolved : program;
  StartDetached(path, {"brimday-events", "sync", "--after-change"});
}

int SyncAfterChanges(const SyncPlaces& places, ToolEnvironment& env) {
  const int lock = TryWaitingLock(InState(places, kWaitingLockFile));
  if (lock < 0) return 0;
  const std::string stamp = InState(places, kChangedStampFile);
  const double started = Now(CLOCK_MONOTONIC);
  for (;;) {
    const double quiet = SecondsSinceChange(stamp);
    const double waited = Now(CLOCK_MONOTONIC) - started;
    if (quiet >= kSyncSoonSeconds || waited >= kSyncSoonMostSeconds) break;
    const double rest = kSyncSoonSeconds - quiet + 0.05;
    const timespec step{static_cast<time_t>(rest),
                        static_cast<long>((rest - static_cast<long>(rest)) * 1e9)};
    ::nanosleep(&step, nullptr);
  }
  // Let go before the sync reads the file: a change from now on starts a
  // process of its own (see SyncSoon).
  ::close(lock);

  const std::optional<SyncSettings> settings = LoadSyncSettings(places.config_dir);
  if (!settings || !BackgroundSyncWanted(*settings)) return 0;
  // What the sync tells goes where a person can read it; the sync state's
  // last result records it too, for sync status and the window.
  const std::string log_path = InState(places, kBackgroundLogFile);
  const int log = OpenStateFile(log_path, O_WRONLY | O_TRUNC);
  if (log >= 0) {
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::close(log);
  }
  return LoadedSyncCommands().run(places, true, env);
}

}  // namespace brimday
