#ifndef BRIMDAY_TESTS_ENGINE_ENGINE_TEST_UTIL_H_
#define BRIMDAY_TESTS_ENGINE_ENGINE_TEST_UTIL_H_

#include <ostream>
#include <string>
#include <vector>

#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "tests/common/event_test_util.h"

namespace brimday {

// How a failed assertion prints a notice: its text with each CR as \r.
inline void PrintTo(const RecordingShell::Notice& notice, std::ostream* out) {
  *out << '"';
  for (char c : notice.text) {
    if (c == '\r') {
      *out << "\\r";
    } else {
      *out << c;
    }
  }
  *out << '"' << (notice.due_today ? " due today" : "");
}

namespace test {

using Notice = RecordingShell::Notice;

// The date every in-memory scan runs on unless told otherwise: 14 June 1999.
inline constexpr Ymd kToday{1999, 6, 14};

// "dd/mm/yyyy" of the day offset days from day.
std::string Day(int offset, Ymd day = kToday);

struct ScanResult {
  std::vector<Notice> notices;
  std::vector<std::string> lines;  // the copy after the scan
  std::string error;               // the Error's message, if one ended the scan
};

// Scans a copy of lines on today with a scripted shell.
ScanResult ScanLines(const std::vector<std::string>& lines, std::vector<bool> answers = {},
                     Ymd today = kToday);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_ENGINE_ENGINE_TEST_UTIL_H_
