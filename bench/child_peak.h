#ifndef BRIMDAY_BENCH_CHILD_PEAK_H_
#define BRIMDAY_BENCH_CHILD_PEAK_H_

// The peak memory of a benchmark's work measured in a child that starts
// afresh through exec, so that its peak resident size is its own: wait4
// reports that child's figure alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace brimday {
namespace bench {

// Runs the program self again with args and returns the child's peak
// resident size in KiB, or -1 when it failed.
inline long RunChild(const char* self, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(self)};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execv(self, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace bench
}  // namespace brimday

#endif  // BRIMDAY_BENCH_CHILD_PEAK_H_
