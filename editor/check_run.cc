#include "editor/check_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brimday::editor {

namespace {

// The most of the program's standard error kept for its last line.
constexpr size_t kKeptOutput = 4096;

// Reads what the program has written so far, passes it on to this program's
// standard error and keeps its end in kept.
void Drain(int fd, std::string& kept) {
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // nothing more for now, or the end
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = ::write(STDERR_FILENO, buffer + at, static_cast<size_t>(got - at));
      if (put <= 0 && errno != EINTR) break;
      if (put > 0) at += put;
    }
    kept.append(buffer, static_cast<size_t>(got));
    if (kept.size() > 2 * kKeptOutput) kept.erase(0, kept.size() - kKeptOutput);
  }
}

std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

std::string RunCheckIn(const std::string& program, const std::string& folder,
                       const std::function<void()>& handle_events) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    return "cannot start " + program + ": " + std::strerror(errno);
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error_number = errno;
    ::close(err[0]);
    ::close(err[1]);
    return "cannot start " + program + ": " + std::strerror(error_number);
  }
  if (pid == 0) {
    if (::dup2(err[1], STDERR_FILENO) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
  std::string output;
  int status = 0;
  bool ended = false;
  while (!ended) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno != EINTR) break;
    ended = done == pid;
    Drain(err[0], output);
    if (!ended) handle_events();
  }
  ::close(err[0]);
  if (!ended) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "could not run " + program + " in " + folder;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return LastLine(output);
}

}  // namespace brimday::editor
