#include "tests/common/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brimday {
namespace test {

namespace {

// The argument and environment arrays exec takes, made before the fork so
// the child only makes system calls.
struct ExecArrays {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecArrays(const Command& command)
      : args(command.argv), env(command.env.value_or(std::vector<std::string>())) {
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

bool Redirect(const std::string& path, int flags, int fd) {
  if (path.empty()) return true;
  const int opened = open(path.c_str(), flags, 0600);
  return opened >= 0 && dup2(opened, fd) == fd;
}

[[noreturn]] void Exec(const Command& command, ExecArrays& arrays) {
  if (!command.folder.empty() && chdir(command.folder.c_str()) != 0) _exit(126);
  if (!Redirect(command.stdin_path, O_RDONLY, 0) ||
      !Redirect(command.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1) ||
      !Redirect(command.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2)) {
    _exit(126);
  }
  // The alarm outlives the exec.
  if (command.alarm_seconds != 0) alarm(command.alarm_seconds);
  if (command.as_uid != -1 &&
      (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(command.as_uid)) != 0 ||
       setuid(static_cast<uid_t>(command.as_uid)) != 0)) {
    _exit(126);
  }
  const rlimit file_size = {command.file_size_limit, command.file_size_limit};
  if (command.file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
    _exit(126);
  }
  char** envp = command.env ? arrays.envp.data() : environ;
  if (arrays.argv[0] != nullptr) execvpe(arrays.argv[0], arrays.argv.data(), envp);
  _exit(127);
}

}  // namespace

pid_t StartCommand(const Command& command) {
  ExecArrays arrays(command);
  const pid_t pid = fork();
  if (pid == 0) Exec(command, arrays);
  return pid;
}

void ExecCommand(const Command& command) {
  ExecArrays arrays(command);
  Exec(command, arrays);
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunCommand(const Command& command) { return WaitForExit(StartCommand(command)); }

}  // namespace test
}  // namespace brimday
