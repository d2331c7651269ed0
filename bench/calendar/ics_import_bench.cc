// iCalendar import speed: a 10 MB calendar in the shape a desktop calendar
// exports (time zones, timed and all-day events, alarms, repeat rules, long
// folded descriptions) read whole, and read and added to an empty event file
// in one save. Each figure is printed as a ratio to one second, next to its
// goal: "well under a second", at most 0.5.
#include <stdlib.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/calendar_import.h"
#include "calendar/ics_file.h"
#include "events/event_store.h"

namespace brimday {
namespace {

using Clock = std::chrono::steady_clock;
// This is a floor, not an exact size: events are added whole until the text reaches 10,485,760
// bytes, so it ends slightly above that.
constexpr size_t kTargetBytes = size_t{10} << 20;
constexpr int kRuns = 3;

// The TZID here has to stay the same as the one in the timed events' DTSTART and DTEND, which
// refer to this definition by name.
const char kZone[] =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

std::string Calendar() {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  text += kZone;
  const char* const rules[] = {"", "RRULE:FREQ=WEEKLY\r\n", "RRULE:FREQ=YEARLY\r\n",
                               "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n", "RRULE:FREQ=MONTHLY;COUNT=5\r\n"};
  char line[512];
  for (int i = 0; text.size() < kTargetBytes; ++i) {
    // Days stop at 28, so each date exists in any month, February included. For example, i = 13
    // gives 14 February 2023, an all-day event (13 is odd) repeating every second week (rules[3]).
    const int year = 2020 + i % 10, month = 1 + i % 12, day = 1 + i % 28;
    std::snprintf(line, sizeof line,
                  "BEGIN:VEVENT\r\nUID:%d-bench@example.org\r\nDTSTAMP:20250101T000000Z\r\n"
                  "SUMMARY:Event number %d\\, with a comma\r\n",
                  i, i);
    text += line;
    if (i % 2 == 0) {
      std::snprintf(line, sizeof line,
                    "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT093000\r\n"
                    "DTEND;TZID=Europe/Berlin:%04d%02d%02dT103000\r\n",
                    year, month, day, year, month, day);
    } else {
      std::snprintf(line, sizeof line, "DTSTART;VALUE=DATE:%04d%02d%02d\r\n", year, month, day);
    }
    text += line;
    // Five rules against two event shapes: over ten events in a row, each rule meets both a timed
    // and an all-day event.
    text += rules[i % 5];
    // The line break followed by one space is an iCalendar fold. A reader drops both, so "writ"
    // and "e them" join to "write them".
    text +=
        "DESCRIPTION:A description long enough to be folded\\, as calendar programs writ\r\n"
        " e them\\; with a second line\\nand more text after it to fill the line up\r\n"
        "LOCATION:Room 4\r\nX-MOZ-GENERATION:3\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-P2D\r\n"
        "END:VALARM\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

// Keeps the shortest of kRuns runs, which filters out runs slowed by other load. Since run is
// called repeatedly, it must set up its own starting state.
double Best(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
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
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const std::string text = Calendar();
  ImportOptions options;
  // The same day as the store's clock below; change both together.
  options.today = EncodeDate(2025, 6, 15);
  size_t items = 0, added = 0;
  const double read = Best([&] { items = ReadIcs(text, "bench.ics", options).size(); });
  char folder[] = "/tmp/brimday-ics-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string path = std::string(folder) + "/Events.Dat";
  // The timing covers the whole import, from parsing the text again to closing the store.
  // Unlinking first gives each run an empty start; otherwise later runs would meet the events of
  // the one before.
  const double import = Best([&] {
    ::unlink(path.c_str());
    EventStore store(path, DateSettings(), [] { return Ymd{2025, 6, 15}; });
    std::vector<ImportItem> found = ReadIcs(text, "bench.ics", options);
    AddItems(store, found);
    // Reset per run, or the printed count would add up all three runs.
    added = 0;
    for (const ImportItem& item : found) added += item.outcome == ImportItem::Outcome::kAdd;
  });
  ::unlink(path.c_str());
  ::rmdir(folder);
  std::printf("%.1f MB calendar, %zu entries, %zu added to an empty file (best of %d)\n",
              static_cast<double>(text.size()) / (1 << 20), items, added, kRuns);
  std::printf("ratios against their goals (seconds per second):\n");
  std::printf("  %-44s %5.2f  goal: at most 0.5\n", "read the 10 MB .ics", read);
  std::printf("  %-44s %5.2f  goal: at most 0.5\n", "read and add it to an empty file, one save",
              import);
  return 0;
}
