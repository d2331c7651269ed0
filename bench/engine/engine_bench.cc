// The check over 100,000 records with nothing due, and with half of them
// one-off events due today (answered at once). Removing records must keep the
// scan linear: compare the two "half" figures with the "nothing" ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>

#include "bench/engine/bench_events.h"
#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/event_file.h"
#include "eventfile/working_copy.h"

namespace brimday {
namespace {

constexpr long kRecords = 100000;

void BM_Scan(benchmark::State& state, bool half_due) {
  const std::string text = bench::EventText(kRecords, half_due);
  RecordingShell shell({}, false);
  Check check(shell, DateSettings(), [] { return bench::kBenchToday; });
  for (auto _ : state) {
    state.PauseTiming();
    WorkingCopy copy;
    copy.SetText(text);
    state.ResumeTiming();
    check.Scan(copy);
    benchmark::DoNotOptimize(copy.Count());
  }
  state.counters["notices"] = static_cast<double>(shell.shown()) / state.iterations();
}
BENCHMARK_CAPTURE(BM_Scan, nothing_due, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, half_one_off_due, true)->Unit(benchmark::kMillisecond);

// Both scans in one run, so the goal (the half-due scan within 2x the
// nothing-due one) reads off one figure measured under the same load.
void BM_ScanRatio(benchmark::State& state) {
  const std::string nothing = bench::EventText(kRecords, false);
  const std::string half = bench::EventText(kRecords, true);
  RecordingShell shell({}, false);
  Check check(shell, DateSettings(), [] { return bench::kBenchToday; });
  auto timed_scan = [&check](const std::string& text) {
    WorkingCopy copy;
    copy.SetText(text);
    const auto start = std::chrono::steady_clock::now();
    check.Scan(copy);
    benchmark::DoNotOptimize(copy.Count());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  double nothing_ms = 0, half_ms = 0;
  for (auto _ : state) {
    nothing_ms += timed_scan(nothing);
    half_ms += timed_scan(half);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["nothing_ms"] = nothing_ms / n;
  state.counters["half_due_ms"] = half_ms / n;
  state.counters["ratio"] = half_ms / nothing_ms;
}
BENCHMARK(BM_ScanRatio)->Unit(benchmark::kMillisecond);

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
  RecordingShell shell({}, false);
  Check check(shell, DateSettings(), [] { return bench::kBenchToday; });
  for (auto _ : state) {
    state.PauseTiming();
    {
      WorkingCopy copy = plain;
      EventFile file(path, EventFile::IfMissing::kCreate);
      file.Save(copy);
    }
    state.ResumeTiming();
    RunCheck(check, path);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_Run, nothing_due, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, half_one_off_due, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brimday
