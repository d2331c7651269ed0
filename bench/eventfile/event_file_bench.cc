// Event file speed, as ratios measured in one run:
//   LoadSave: load and unscramble, then scramble and save, a file of N records,
//     against reading the same bytes plainly and writing them plainly the same
//     way (temporary file, fsync, rename, fsync of the folder). Counter
//     "ratio" (goal: at most 1.5).
//   DeleteScattered: deleting every second nine-line record of the loaded copy,
//     line by line while walking forward, against the load itself. Counter
//     "ratio" (goal: at most 2); with N and 2N records the per-line cost
//     "ns_per_line" stays flat when deleting is linear.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "eventfile/working_copy.h"

namespace brimday {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string ScrambledFile(int records) {
  std::string bytes;
  auto line = [&bytes](const std::string& plain) {
    bytes += ScrambleLine(plain);
    bytes += "\r\n";
  };
  for (int r = 0; r < records; ++r) {
    line(kSeparator);
    line(std::to_string(10 + r % 18) + "/0" + std::to_string(1 + r % 9) + "/2024");
    line(std::to_string(r % 30));
    line("Reminder number " + std::to_string(r) + ": call about the meeting");
    line(r % 4 == 0 ? kYes : kNo);
    line(r % 4 == 1 ? kYes : kNo);
    line(r % 4 == 2 ? kYes : kNo);
    line(r % 4 == 3 ? kYes : kNo);
    line(kNo);
  }
  return bytes;
}

// A folder with the event file, removed at the end.
class Folder {
 public:
  explicit Folder(const std::string& bytes) {
    char name[] = "/tmp/eventfile_bench.XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    dir_ = name;
    path_ = dir_ + "/Events.Dat";
    WriteAll(path_, bytes);
  }
  ~Folder() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

  static void WriteAll(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) std::abort();
    ::close(fd);
  }

 private:
  std::string dir_;
  std::string path_;
};

// Reads the file whole and writes the same bytes back as a save would.
void PlainReadWrite(const Folder& folder) {
  const int fd = ::open(folder.path().c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  ::fstat(fd, &st);
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, &bytes[have], bytes.size() - have);
    if (n <= 0) std::abort();
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  const std::string temp = folder.dir() + "/.plain";
  Folder::WriteAll(temp, bytes);
  if (::rename(temp.c_str(), folder.path().c_str()) != 0) std::abort();
  // A save is durable only once the rename is: the folder is synced too.
  const int dir = ::open(folder.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) std::abort();
  ::close(dir);
  benchmark::DoNotOptimize(bytes.data());
}

void LoadSave(benchmark::State& state) {
  const Folder folder(ScrambledFile(static_cast<int>(state.range(0))));
  double plain = 0;
  double ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    PlainReadWrite(folder);
    plain += Seconds(start);

    start = Clock::now();
    EventFile file(folder.path());
    WorkingCopy copy;
    file.Load(copy);
    file.Save(copy);
    ours += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["load_save_ms"] = ours / n * 1e3;
  state.counters["ratio"] = ours / plain;
}
BENCHMARK(LoadSave)->Arg(100000)->Unit(benchmark::kMillisecond);

void DeleteScattered(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const Folder folder(ScrambledFile(records));
  double load = 0;
  double deleting = 0;
  for (auto _ : state) {
    EventFile file(folder.path());
    WorkingCopy copy;
    Clock::time_point start = Clock::now();
    file.Load(copy);
    load += Seconds(start);

    // Every second record goes, as a scan removes finished records while it
    // walks forward.
    start = Clock::now();
    int line = 0;
    for (int r = 0; r < records; ++r) {
      if (r % 2 == 0) {
        copy.DeleteRange(line, kRecordLines);
      } else {
        line += kRecordLines;
      }
    }
    deleting += Seconds(start);
    if (copy.Count() != records / 2 * kRecordLines) std::abort();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["delete_ms"] = deleting / n * 1e3;
  state.counters["ratio"] = deleting / load;
  state.counters["ns_per_line"] = deleting / n * 1e9 / (records * kRecordLines);
}
BENCHMARK(DeleteScattered)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The console's table, then each benchmark's ratio next to its goal.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  GoalReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      ratios_.push_back(
          {run.run_name.function_name, run.benchmark_name(), run.counters.at("ratio")});
    }
  }

  void PrintGoals() const {
    static const struct {
      const char* function;
      const char* what;
      const char* goal;
    } kGoals[] = {
        {"LoadSave", "load and save / plain read and write", "at most 1.5"},
        {"DeleteScattered", "deleting every second record / load", "at most 2"},
    };
    std::printf("ratios against their goals:\n");
    for (const Ratio& ratio : ratios_) {
      for (const auto& goal : kGoals) {
        if (ratio.function != goal.function) continue;
        std::printf("  %-24s %-38s %5.2f  goal: %s\n", ratio.name.c_str(), goal.what, ratio.value,
                    goal.goal);
      }
    }
  }

 private:
  struct Ratio {
    std::string function;
    std::string name;
    double value;
  };
  std::vector<Ratio> ratios_;
};

}  // namespace
}  // namespace brimday

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  brimday::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintGoals();
  return 0;
}
