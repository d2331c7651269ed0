// Peak memory of a whole check over a large event file, against the file's
// size. Usage: engine_peak_memory [records] [--half-due]
// (default 1,000,000 records, nothing due).
//
// The check runs in a child that starts afresh through exec, so its peak
// resident size is its own; wait4 reports that child's figure alone. A child
// that only starts and exits gives the runtime's own share for comparison.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_peak.h"
#include "bench/engine/bench_events.h"

using brimday::bench::RunChild;

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) {
      brimday::bench::CheckEventFile(argv[2]);
      return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
    if (argc >= 5 && std::strcmp(argv[1], "--write") == 0) {
      brimday::bench::WriteEventFile(argv[2], std::atol(argv[3]),
                                     std::strcmp(argv[4], "half") == 0);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  long records = 1000000;
  bool half_due = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--half-due") == 0) {
      half_due = true;
    } else {
      records = std::atol(argv[i]);
    }
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  std::string dir = (std::filesystem::temp_directory_path() / "brimday-peak-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  const std::string path = dir + "/Events.Dat";
  const std::string count = std::to_string(records);

  int rc = 0;
  if (RunChild(self, {"--write", path, count, half_due ? "half" : "none"}) < 0) rc = 1;
  struct stat st {};
  if (rc == 0 && stat(path.c_str(), &st) == 0) {
    const long idle = RunChild(self, {"--idle"});
    const long peak = RunChild(self, {"--check", path});
    if (peak < 0) {
      rc = 1;
    } else {
      const double file_kib = static_cast<double>(st.st_size) / 1024.0;
      std::printf("records: %ld (%s)\n", records, half_due ? "half one-off due" : "nothing due");
      std::printf("file size: %.1f MiB\n", file_kib / 1024.0);
      std::printf("peak resident size of the check: %.1f MiB (idle process: %.1f MiB)\n",
                  peak / 1024.0, idle / 1024.0);
      std::printf("peak / file size: %.2f (without the idle share: %.2f)  goal: at most 1.5\n",
                  peak / file_kib, (peak - idle) / file_kib);
    }
  } else {
    rc = 1;
  }
  std::filesystem::remove_all(dir);
  if (rc != 0) std::fprintf(stderr, "measurement failed\n");
  return rc;
}
