// A sync with nothing changed over 100,000 events, against the tests'
// collection held in memory (so that only the sync's own work is timed):
//
//   (a) the quiet sync: the same day as the last sync, the file and the
//       server as it left them, which stops at the state's first lines;
//   (b) the first sync of a new day with nothing changed, which reads the
//       whole state and the file and merges them, as every sync did before.
//
// Printed: each one's median time over its rounds and its peak resident
// memory above what the process held before it (Linux's VmHWM, reset before
// each sync through /proc/self/clear_refs), and (a) as a ratio to (b).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event_store.h"
#include "sync/sync_engine.h"
#include "tests/sync/memory_collection.h"

namespace brimday {
namespace {

constexpr long kEvents = 100000;
constexpr int kRounds = 5;

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
long StatusKib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
  double seconds = 0;
  long peak_kib = 0;
};

// A sync of the file with the collection on *day, at noon UTC.
class Machine {
 public:
  Machine(const std::string& folder, Collection& collection, const DateValue* day)
      : folder_(folder),
        collection_(collection),
        day_(day),
        store_(folder + "/Events.Dat", DateSettings(), [day] { return DecodeDate(*day); }) {}

  SyncResult Sync() {
    const DateValue* day = day_;
    // Day 0 is 30 December 1899; the Unix epoch is day 25569.
    SyncEngine engine(store_, collection_, folder_ + "/sync", [day] {
      return static_cast<std::time_t>((static_cast<long long>(*day) - 25569) * 86400 + 43200);
    });
    return engine.Run();
  }

 private:
  std::string folder_;
  Collection& collection_;
  const DateValue* day_;
  EventStore store_;
};

Figures Measure(Machine& machine, DateValue& day, bool new_day) {
  std::vector<double> times;
  long peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (new_day) day += 1;
    const long before = StatusKib("VmRSS:");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const SyncResult r = machine.Sync();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, StatusKib("VmHWM:") - before);
    if (r.added_here + r.changed_here + r.removed_here + r.added_there + r.changed_there +
            r.removed_there !=
        0) {
      std::fprintf(stderr, "a sync with nothing changed changed something\n");
    }
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], peak};
}

int Main() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / "brimday-quiet-sync-bench").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const DateSettings settings;
  DateValue day = EncodeDate(2026, 3, 10);
  std::string text;
  for (long i = 0; i < kEvents; ++i) {
    text += "********************\r\n" + WriteDate(day + 30 + i % 300, settings) + "\r\n7\r\n";
    text += "Event " + std::to_string(i) + "\r\n";
    text += i % 2 == 0 ? "No\r\nYes\r\nNo\r\nNo\r\nNo\r\n" : "No\r\nNo\r\nYes\r\nNo\r\nNo\r\n";
  }
  {
    WorkingCopy copy;
    copy.SetText(text);
    EventFile file(folder + "/Events.Dat", EventFile::IfMissing::kCreate);
    file.Save(copy);
  }
  test::MemoryCollection server;
  Machine machine(folder, server, &day);
  machine.Sync();  // the first sync: every event to the server
  std::printf("%ld events synced; %d rounds each\n", kEvents, kRounds);
  const Figures full = Measure(machine, day, true);
  const Figures quiet = Measure(machine, day, false);
  std::printf("first sync of a new day, nothing changed: %.3f s, peak +%ld KiB\n", full.seconds,
              full.peak_kib);
  std::printf("quiet sync, same day:                     %.4f s, peak +%ld KiB\n", quiet.seconds,
              quiet.peak_kib);
  std::printf("quiet / new day: time %.4f, peak memory %.4f\n", quiet.seconds / full.seconds,
              full.peak_kib > 0 ? static_cast<double>(quiet.peak_kib) / full.peak_kib : 0.0);
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace brimday

int main() { return brimday::Main(); }
