#include "editor/check_run.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace brimday::editor {

namespace {

// The most of the program's standard error kept for its last line.
constexpr size_t kKeptOutput = 4096;

// What a child that could not become the program tells its parent, through
// a pipe that a successful exec closes.
struct StartFailure {
  int step;  // kEnterFolder or kExec
  int error_number;
};
constexpr int kEnterFolder = 1;
constexpr int kExec = 2;

std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The environment for the program: this one's, each variable that extra
// names replaced by extra's entry.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const std::string& e : extra) {
      const size_t equals = e.find('=');
      if (equals != std::string::npos && text.substr(0, equals + 1) == e.substr(0, equals + 1)) {
        replaced = true;
      }
    }
    if (!replaced) result.emplace_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

void WriteAll(int fd, const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t put = ::write(fd, data + at, size - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += static_cast<size_t>(put);
  }
}

// A pipe's reading end from which secret and a line end can be read, then
// its end; -1 (errno set) when there is none. Written whole before the
// program starts, it fits in the pipe (a secret is at most
// CheckRun::kMaxSecret bytes), so the write neither waits nor can meet a
// reader gone (SIGPIPE).
int SecretInput(const std::string& secret) {
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  WriteAll(in[1], secret.data(), secret.size());
  WriteAll(in[1], "\n", 1);
  ::close(in[1]);
  return in[0];
}

}  // namespace

CheckRun::CheckRun(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& extra_environment) {
  Start({program}, folder, extra_environment, false, nullptr);
}

CheckRun::CheckRun(const std::vector<std::string>& argv, const std::string& folder) {
  Start(argv, folder, {}, true, nullptr);
}

CheckRun::CheckRun(const std::vector<std::string>& argv, const std::string& folder,
                   std::string& secret) {
  if (secret.size() > kMaxSecret) {
    Finish(nullptr);
    outcome_ = "the password is too long (more than " + std::to_string(kMaxSecret) + " characters)";
  } else {
    Start(argv, folder, {}, true, &secret);
  }
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

void CheckRun::Start(const std::vector<std::string>& args, const std::string& folder,
                     const std::vector<std::string>& extra_environment, bool with_output,
                     std::string* secret) {
  const std::string& program = args.front();
  // Everything the child needs is made before the fork: after it, the child
  // only changes folder and starts the program.
  const std::vector<std::string> environment = Environment(extra_environment);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int input = secret != nullptr ? SecretInput(*secret)
                    : with_output     ? ::open("/dev/null", O_RDONLY | O_CLOEXEC)
                                      : -1;

  int err[2];
  int started[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    if (input >= 0) ::close(input);
    Finish(nullptr);
    outcome_ = "cannot start " + program + ": " + std::strerror(errno);
    return;
  }
  if (::pipe2(started, O_CLOEXEC) != 0) {
    const int error_number = errno;
    if (input >= 0) ::close(input);
    ::close(err[0]);
    ::close(err[1]);
    Finish(nullptr);
    outcome_ = "cannot start " + program + ": " + std::strerror(error_number);
    return;
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The companion's run (a sync) ends with the window, also when the
    // window is killed; the check goes on, as its notices may still show.
    if (with_output) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
      // Gone before that: no one waits for this run any more.
      if (::getppid() != parent) ::_exit(127);
    }
    // The window may close before the check ends, and its end of the pipe
    // with it: the check's later words to standard error must not end it
    // in the middle of its work (an ignored signal stays ignored in the
    // program started).
    ::signal(SIGPIPE, SIG_IGN);
    StartFailure failure{kEnterFolder, 0};
    const bool streams = ::dup2(err[1], STDERR_FILENO) >= 0 &&
                         (!with_output || (::dup2(err[1], STDOUT_FILENO) >= 0 && input >= 0 &&
                                           ::dup2(input, STDIN_FILENO) >= 0));
    if (streams && ::chdir(folder.c_str()) == 0) {
      failure.step = kExec;
      ::execvpe(program.c_str(), argv.data(), envp.data());
    }
    failure.error_number = errno;
    WriteAll(started[1], reinterpret_cast<const char*>(&failure), sizeof failure);
    ::_exit(127);
  }
  const int fork_error = errno;
  if (input >= 0) ::close(input);
  ::close(err[1]);
  ::close(started[1]);
  if (pid_ < 0) {
    ::close(err[0]);
    ::close(started[0]);
    Finish(nullptr);
    outcome_ = "cannot start " + program + ": " + std::strerror(fork_error);
    return;
  }
  // The exec closes the pipe, or the child says why there was none: a
  // moment's wait.
  StartFailure failure{0, 0};
  ssize_t got;
  do {
    got = ::read(started[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(started[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Finish(&status);
    outcome_ = failure.step == kEnterFolder
                   ? "could not open the folder " + folder + " to run " + program +
                         " there: " + std::strerror(failure.error_number)
                   : "could not run " + program + ": " + std::strerror(failure.error_number);
    return;
  }
  err_fd_ = err[0];
  ::fcntl(err_fd_, F_SETFL, ::fcntl(err_fd_, F_GETFL) | O_NONBLOCK);
}

CheckRun::~CheckRun() {
  if (err_fd_ >= 0) ::close(err_fd_);
  // A check still running is left to end by itself; taking its exit then
  // falls to whoever is its parent by then.
}

bool CheckRun::Poll() {
  if (ended_) return true;
  Drain();
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    Drain();  // what it wrote just before it ended
    Finish(&status);
  } else if (done < 0) {
    Finish(nullptr);  // not ours to take: nothing is known of how it ended
  }
  return ended_;
}

void CheckRun::Stop(double grace_seconds) {
  if (ended_ || pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  pid_t done = 0;
  // Short steps: a sync ends at once on SIGTERM, and the window waits on it.
  constexpr int kStepMicroseconds = 10 * 1000;
  for (double waited = 0; waited < grace_seconds; waited += kStepMicroseconds / 1e6) {
    do {
      done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != 0) break;
    ::usleep(kStepMicroseconds);
  }
  if (done == 0) {
    ::kill(pid_, SIGKILL);
    do {
      done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
  }
  Finish(done == pid_ ? &status : nullptr);
}

void CheckRun::Drain() {
  char buffer[1024];
  while (!output_ended_) {
    const ssize_t got = ::read(err_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      output_ended_ = true;
      return;
    }
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(got));
    output_.append(buffer, static_cast<size_t>(got));
    if (output_.size() > 2 * kKeptOutput) output_.erase(0, output_.size() - kKeptOutput);
  }
}

void CheckRun::Finish(const int* status) {
  ended_ = true;
  output_ended_ = true;
  succeeded_ = status != nullptr && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (status == nullptr || succeeded_) return;
  outcome_ = LastLine(output_);
}

}  // namespace brimday::editor
