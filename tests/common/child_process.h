#ifndef BRIMDAY_TESTS_COMMON_CHILD_PROCESS_H_
#define BRIMDAY_TESTS_COMMON_CHILD_PROCESS_H_

// Programs the tests run as child processes: the real companion, a shell,
// a window manager. One place sets up a child's folder, environment,
// standard streams and user before it starts the program.

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace brimday {
namespace test {

struct Command {
  // argv[0] is the program: a path, or a name looked up in the test's PATH.
  std::vector<std::string> argv;
  // The child's whole environment as NAME=value entries; unset: the test's.
  std::optional<std::vector<std::string>> env;
  // The child's working folder; empty: the test's.
  std::string folder;
  // Files for the standard streams (output files are created or emptied,
  // mode 0600); empty: the test's own stream.
  std::string stdin_path;
  std::string stdout_path;
  std::string stderr_path;
  // When not 0, the child is killed this many seconds after it starts, so a
  // program that hangs fails its test instead of stopping the suite.
  unsigned alarm_seconds = 0;
  // When not -1, the child takes this user and group id, and no other
  // groups, before the program starts (for tests of permissions).
  int as_uid = -1;
  // The most bytes the program may write to any one file (ulimit -f);
  // RLIM_INFINITY: no limit of the test's making.
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Starts command in a child process; its pid, or -1 when no child could be
// made. A child that cannot be set up exits with status 126, one whose
// program cannot be started with 127.
pid_t StartCommand(const Command& command);

// For a child the test has made itself (with forkpty, say): sets it up as
// command says and replaces it with the program; never returns.
[[noreturn]] void ExecCommand(const Command& command);

// Waits for the child pid to end; its exit status, or -1 when it did not
// exit (a signal ended it) or could not be waited for.
int WaitForExit(pid_t pid);

// StartCommand, then WaitForExit.
int RunCommand(const Command& command);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_COMMON_CHILD_PROCESS_H_
