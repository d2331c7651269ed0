// The check over 100,000 records with nothing due, and with half of them
// one-off events due today (answered at once). Removing records must keep the
// scan linear: compare the two "half" figures with the "nothing" ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdlib.h>

#include "bench/engine/bench_events.h"
#include "engine/check.h"
#include "eventfile/event_file.h"
#include "eventfile/working_copy.h"

namespace brimday {
namespace {

constexpr long kRecords = 100000;

void BM_Scan(benchmark::State& state, bool half_due) {
  const std::string text = bench::EventText(kRecords, half_due);
  bench::QuickShell shell;
  Check check(shell, DateSettings(), [] { return bench::kBenchToday; }, "unused");
  for (auto _ : state) {
    state.PauseTiming();
    WorkingCopy copy;
    copy.SetText(text);
    state.ResumeTiming();
    check.Scan(copy);
    benchmark::DoNotOptimize(copy.Count());
  }
  state.counters["notices"] = static_cast<double>(shell.shown) / state.iterations();
}
BENCHMARK_CAPTURE(BM_Scan, nothing_due, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, half_one_off_due, true)->Unit(benchmark::kMillisecond);

// The whole check: lock, load, scan, save.
void BM_Run(benchmark::State& state, bool half_due) {
  std::string dir = (std::filesystem::temp_directory_path() / "brimday-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = dir + "/Events.Dat";
  WorkingCopy plain;
  plain.SetText(bench::EventText(kRecords, half_due));
  bench::QuickShell shell;
  Check check(shell, DateSettings(), [] { return bench::kBenchToday; }, path);
  for (auto _ : state) {
    state.PauseTiming();
    {
      WorkingCopy copy = plain;
      EventFile file(path, EventFile::IfMissing::kCreate);
      file.Save(copy);
    }
    state.ResumeTiming();
    check.Run();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_Run, nothing_due, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, half_one_off_due, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brimday
