// The processes bench/engine/whole_process.py times from outside, so that a
// check and the copy it is compared with pay the same start-up:
//   check_process --write PATH RECORDS none|half   writes an event file
//   check_process --check PATH                     a whole check of PATH
//   check_process --copy FROM TO                   a durable copy of FROM:
//     read, write to a temporary file beside TO, fsync, rename over TO,
//     fsync of the folder (what a save must do at the least)
//   check_process --peak PROGRAM ARGS...           runs PROGRAM, its output
//     thrown away, and prints its peak resident size in KiB: a child of this
//     small process starts with little, so the figure is the program's own
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "bench/engine/bench_events.h"

namespace {

void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void DurableCopy(const char* from, const std::string& to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) Fail(from);
  const auto size = static_cast<size_t>(st.st_size);
  const std::unique_ptr<char[]> bytes(new char[size + 1]);
  size_t have = 0;
  for (ssize_t got; (got = ::read(in, bytes.get() + have, size + 1 - have)) > 0;) {
    have += static_cast<size_t>(got);
  }
  ::close(in);

  const std::string temp = to + ".copy";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) Fail(temp.c_str());
  for (size_t done = 0; done < have;) {
    const ssize_t n = ::write(out, bytes.get() + done, have - done);
    if (n <= 0) Fail("write");
    done += static_cast<size_t>(n);
  }
  if (::fsync(out) != 0) Fail("fsync");
  ::close(out);
  if (::rename(temp.c_str(), to.c_str()) != 0) Fail("rename");
  const int dir = ::open(brimday::DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) Fail("fsync of the folder");
  ::close(dir);
}

// The peak resident size of argv[0] run with argv, in KiB; exits when it
// fails.
long PeakOf(char** argv) {
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) _exit(127);
    ::execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) Fail("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
      brimday::bench::WriteEventFile(argv[2], std::atol(argv[3]), std::strcmp(argv[4], "half") == 0);
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
      brimday::bench::CheckEventFile(argv[2]);
      return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0) {
      std::printf("%ld\n", PeakOf(argv + 2));
      return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) {
      DurableCopy(argv[2], argv[3]);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: check_process --write PATH RECORDS none|half | --check PATH | "
                       "--copy FROM TO | --peak PROGRAM ARGS...\n");
  return 2;
}
