/*
 * Turns day offsets into date text and runs one scan over a fresh copy of the given lines,
 * collecting its outcome for the tests.
 */
#include "tests/engine/engine_test_util.h"

#include "eventfile/error.h"

namespace brimday {
namespace test {

std::string Day(int offset, Ymd day) {
  return WriteDate(EncodeDate(day.year, day.month, day.day) + offset, DateSettings());
}

ScanResult ScanLines(const std::vector<std::string>& lines, std::vector<bool> answers, Ymd today) {
  RecordingShell shell(std::move(answers));
  Check check(shell, DateSettings(), [today] { return today; });
  WorkingCopy copy = CopyOf(lines);
  ScanResult result;
  try {
    check.Scan(copy);
  } catch (const Error& e) {
    result.error = e.what();
  }
  // Collected after the catch, so notices and changes made before an error are still reported.
  result.notices = shell.notices();
  result.lines = LinesOf(copy);
  return result;
}

}  // namespace test
}  // namespace brimday
