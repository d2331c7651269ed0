// The step that moves rule-events on, over an event file of 10,000 events
// of which 1,000 are rule-events (each its one-off record, and its series in
// the sidecar), against a check of the same file: the step runs before and
// after every check, so it should cost no more than about one. Two steps
// are measured: one with every record there (nothing to write, the usual
// case) and one with all 1,000 records finished by the check on their day
// (1,000 next occurrences found and appended, both files written), and one
// between, with a day's share of 50 finished. Each is printed as a ratio
// to the check, next to its goal: at most 1.5.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/engine/bench_events.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/rule_occurrence.h"
#include "calendar/rule_step.h"

namespace brimday {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr long kEvents = 10000;
constexpr long kRuleEvents = 1000;

// Rules of the shapes people use, each starting on its own day in 2023.
const char* const kRules[] = {
    "FREQ=WEEKLY;INTERVAL=2",           "FREQ=MONTHLY;BYDAY=-1FR",
    "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "FREQ=MONTHLY;INTERVAL=3",
    "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=20301231",
    "FREQ=DAILY;INTERVAL=10",           "FREQ=WEEKLY;COUNT=200",
};

std::string Ical(DateValue date) {
  const Ymd d = DecodeDate(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

struct Files {
  std::string events;   // the event file's plain text
  std::string sidecar;  // the sidecar's text
};

// The files, each rule-event's record on its next occurrence from today on,
// but for every finished_every-th (none for 0), remembered as due today and
// gone: the check took it.
Files MakeFiles(long finished_every) {
  const DateSettings settings;
  const DateValue today =
      EncodeDate(bench::kBenchToday.year, bench::kBenchToday.month, bench::kBenchToday.day);
  Files files;
  files.events = bench::EventText(kEvents - kRuleEvents, false);
  files.sidecar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (long i = 0; i < kRuleEvents; ++i) {
    const DateValue start = EncodeDate(2023, 1, 1) + static_cast<double>(i % 365);
    const std::string message = "Rule event " + std::to_string(i);
    std::string vevent =
        "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "@bench\r\nDTSTART;VALUE=DATE:" + Ical(start) +
        "\r\nRRULE:" + kRules[i % std::size(kRules)] + "\r\nSUMMARY:" + message + "\r\n";
    const std::string head = "BEGIN:VCALENDAR\r\n" + vevent +
                             "X-BRIMDAY-RECORD;X-DUE=20240101;X-WARN-DAYS=0:\"x\"\r\n" +
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::vector<RuleSeries> parsed = ParseSidecar(head, "bench");
    const DateValue record_day = NextOccurrence(parsed[0], today).value_or(today);
    const bool finished = finished_every != 0 && i % finished_every == 0;
    if (!finished) {
      files.events += "********************\r\n" + WriteDate(record_day, settings) + "\r\n2\r\n" +
                      message + "\r\nYes\r\nNo\r\nNo\r\nNo\r\nNo\r\n";
    }
    vevent += "X-BRIMDAY-RECORD;X-DUE=" + Ical(finished ? today : record_day) +
              ";X-WARN-DAYS=2:\"" + message + "\"\r\nEND:VEVENT\r\n";
    files.sidecar += vevent;
  }
  files.sidecar += "END:VCALENDAR\r\n";
  return files;
}

void Put(const std::string& path, const Files& files) {
  WorkingCopy copy;
  copy.SetText(files.events);
  {
    EventFile file(path, EventFile::IfMissing::kCreate);
    file.Save(copy);
  }
  FILE* f = std::fopen(SidecarPath(path).c_str(), "wb");
  std::fwrite(files.sidecar.data(), 1, files.sidecar.size(), f);
  std::fclose(f);
}

// The best of kRuns runs of run, each after prepare (not timed).
double Best(const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace
}  // namespace brimday

int main() {
  using namespace brimday;
  char folder[] = "/tmp/brimday-rule-step-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string path = std::string(folder) + "/Events.Dat";
  const DateValue today =
      EncodeDate(bench::kBenchToday.year, bench::kBenchToday.month, bench::kBenchToday.day);
  const Files present = MakeFiles(0);
  // About a day's share: 1,000 rule-events a few weeks apart each.
  const Files some = MakeFiles(20);
  const Files finished = MakeFiles(1);

  const double check = Best([&] { Put(path, present); },
                            [&] {
                              RecordingShell shell({}, false);
                              Check c(shell, DateSettings(), [] { return bench::kBenchToday; });
                              RunCheck(c, path);
                            });
  size_t said = 0;
  const double quiet = Best([&] { Put(path, present); },
                            [&] { said = StepRuleEvents(path, DateSettings(), today).size(); });
  const size_t quiet_said = said;
  const double day = Best([&] { Put(path, some); },
                          [&] { said = StepRuleEvents(path, DateSettings(), today).size(); });
  const size_t day_said = said;
  const double moving = Best([&] { Put(path, finished); },
                             [&] { said = StepRuleEvents(path, DateSettings(), today).size(); });
  ::unlink(path.c_str());
  ::unlink(SidecarPath(path).c_str());
  ::rmdir(folder);

  std::printf(
      "%ld events, %ld of them rule-events (best of %d): check %.1f ms; step with every "
      "record there %.1f ms (%zu said), moving 50 on %.1f ms (%zu said), moving all on "
      "%.1f ms (%zu said)\n",
      kEvents, kRuleEvents, kRuns, check * 1e3, quiet * 1e3, quiet_said, day * 1e3, day_said,
      moving * 1e3, said);
  std::printf("ratios against their goals (step / check of the same file):\n");
  std::printf("  %-44s %5.2f  goal: at most 1.5\n", "step, every record there", quiet / check);
  std::printf("  %-44s %5.2f  goal: at most 1.5\n", "step, 50 moved on (a day's share)",
              day / check);
  std::printf("  %-44s %5.2f  goal: at most 1.5\n", "step, all 1,000 moved on at once",
              moving / check);
  return 0;
}
