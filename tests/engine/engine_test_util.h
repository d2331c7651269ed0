#ifndef BRIMDAY_TESTS_ENGINE_ENGINE_TEST_UTIL_H_
#define BRIMDAY_TESTS_ENGINE_ENGINE_TEST_UTIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "engine/check.h"
#include "engine/shell.h"
#include "tests/common/event_test_util.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {
namespace test {

struct Notice {
  std::string text;
  bool due_today = false;
  bool operator==(const Notice& o) const { return text == o.text && due_today == o.due_today; }
};

// A shell whose user answers from a script: true presses Acknowledge, false
// presses OK. As in the dialog, Acknowledge cannot be pressed for an event due
// today, so that showing answers false whatever the script says. Past the end
// of the script the user presses OK.
class ScriptedShell : public Shell {
 public:
  explicit ScriptedShell(std::vector<bool> answers = {}) : answers_(std::move(answers)) {}

  bool ShowNotice(const std::string& text, bool due_today) override;
  bool NoticeShown() const override { return !notices.empty(); }
  void EndProgram() override { ++end_calls; }

  std::vector<Notice> notices;
  int end_calls = 0;

 private:
  std::vector<bool> answers_;
  std::size_t next_ = 0;
};

// The date every in-memory scan runs on unless told otherwise: 14 June 1999.
inline constexpr Ymd kToday{1999, 6, 14};

// "dd/mm/yyyy" of the day offset days from day.
std::string Day(int offset, Ymd day = kToday);

// The nine lines of one record. kind is "single", "weekly", "monthly",
// "yearly" or "" (no kind flag set); more than one may be joined with "+".
std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& kind, bool acknowledged = false,
                             const std::string& message = "Dentist");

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
