// Peak memory of `brimday-events export --ics -o FILE` over 100,000 events,
// against the size of the calendar it writes. Usage:
// ics_export_memory [events] (default 100,000).
//
// The export runs in a child that starts afresh through exec, so its peak
// resident size is its own; wait4 reports that child's figure alone. A child
// that only starts and exits gives the runtime's own share for comparison.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_peak.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "tools/calendar_commands.h"

using brimday::bench::RunChild;

namespace {

constexpr brimday::Ymd kToday{2025, 6, 15};

// The plain text (lines ending CR LF) of n events of every kind, with
// messages of the lengths people write and some acknowledged.
std::string EventText(long n) {
  const brimday::DateSettings settings;
  const brimday::DateValue today = brimday::EncodeDate(kToday.year, kToday.month, kToday.day);
  static const char* const kKinds[] = {"Yes\r\nNo\r\nNo\r\nNo\r\n", "No\r\nYes\r\nNo\r\nNo\r\n",
                                       "No\r\nNo\r\nYes\r\nNo\r\n", "No\r\nNo\r\nNo\r\nYes\r\n"};
  std::string text;
  text.reserve(static_cast<size_t>(n) * 110);
  for (long r = 0; r < n; ++r) {
    text += "********************\r\n";
    text += brimday::WriteDate(today + static_cast<double>(r % 700), settings);
    text += "\r\n" + std::to_string(r % 10) + "\r\n";
    text += "Event " + std::to_string(r) + ": dentist appointment at ten, bring the card\r\n";
    text += kKinds[r % 4];
    text += r % 7 == 0 ? "Yes\r\n" : "No\r\n";
    text += "No\r\n";
  }
  return text;
}

void WriteEventFile(const char* path, long n) {
  brimday::WorkingCopy copy;
  copy.SetText(EventText(n));
  brimday::EventFile file(path, brimday::EventFile::IfMissing::kCreate);
  file.Save(copy);
}

int Export(const char* path, const char* output) {
  std::istringstream in;
  std::ostringstream out, err;
  brimday::ToolEnvironment env{in, out, err, brimday::DateSettings(), [] { return kToday; },
                               {}, {}, {}, ""};
  const int rc = brimday::ExportIcs(path, output, env);
  std::cerr << err.str();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 4 && std::strcmp(argv[1], "--export") == 0) return Export(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
      WriteEventFile(argv[2], std::atol(argv[3]));
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  const long events = argc >= 2 ? std::atol(argv[1]) : 100000;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  std::string dir = (std::filesystem::temp_directory_path() / "brimday-export-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  const std::string path = dir + "/Events.Dat";
  const std::string output = dir + "/calendar.ics";

  int rc = 1;
  struct stat file {
  }, calendar{};
  if (RunChild(self, {"--write", path, std::to_string(events)}) >= 0 &&
      stat(path.c_str(), &file) == 0) {
    const long idle = RunChild(self, {"--idle"});
    const long peak = RunChild(self, {"--export", path, output});
    if (peak >= 0 && stat(output.c_str(), &calendar) == 0) {
      rc = 0;
      const double calendar_kib = static_cast<double>(calendar.st_size) / 1024.0;
      std::printf("events: %ld; event file %.1f MiB, calendar written %.1f MiB\n", events,
                  static_cast<double>(file.st_size) / (1 << 20), calendar_kib / 1024.0);
      std::printf("peak resident size of the export: %.1f MiB (idle process: %.1f MiB)\n",
                  peak / 1024.0, idle / 1024.0);
      std::printf("peak / calendar size: %.2f (without the idle share: %.2f)  goal: at most 2\n",
                  peak / calendar_kib, (peak - idle) / calendar_kib);
    }
  }
  std::filesystem::remove_all(dir);
  if (rc != 0) std::fprintf(stderr, "measurement failed\n");
  return rc;
}
