#ifndef BRIMDAY_BENCH_ENGINE_BENCH_EVENTS_H_
#define BRIMDAY_BENCH_ENGINE_BENCH_EVENTS_H_

#include <cstdio>
#include <string>

#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {
namespace bench {

// The day every benchmark check runs on.
inline constexpr Ymd kBenchToday{2024, 6, 14};

// The plain text (lines ending CR LF) of records events. With half_due every
// other record is a one-off due today; the rest are weekly events a month
// ahead, which are read and tested but not due.
inline std::string EventText(long records, bool half_due) {
  const DateSettings settings;
  const DateValue today = EncodeDate(kBenchToday.year, kBenchToday.month, kBenchToday.day);
  const std::string due_today = WriteDate(today, settings);
  const std::string later = WriteDate(today + 30, settings);
  std::string text;
  text.reserve(static_cast<size_t>(records) * 100);
  for (long r = 0; r < records; ++r) {
    const bool single = half_due && r % 2 == 0;
    text += "********************\r\n";
    text += single ? due_today : later;
    text += "\r\n7\r\nDentist appointment at ten, bring the card\r\n";
    text += single ? "Yes\r\nNo\r\n" : "No\r\nYes\r\n";
    text += "No\r\nNo\r\nNo\r\n";
  }
  return text;
}

// Writes an event file of records events (see EventText) at path.
inline void WriteEventFile(const char* path, long records, bool half_due) {
  WorkingCopy copy;
  copy.SetText(EventText(records, half_due));
  EventFile file(path, EventFile::IfMissing::kCreate);
  file.Save(copy);
}

// A whole check of the file at path on kBenchToday, every notice answered
// with OK at once; prints how many were shown.
inline void CheckEventFile(const char* path) {
  RecordingShell shell({}, false);
  Check check(shell, DateSettings(), [] { return kBenchToday; });
  RunCheck(check, path);
  std::printf("notices shown: %zu\n", shell.shown());
}

}  // namespace bench
}  // namespace brimday

#endif  // BRIMDAY_BENCH_ENGINE_BENCH_EVENTS_H_
