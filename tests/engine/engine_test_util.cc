#include "tests/engine/engine_test_util.h"

#include "eventfile/error.h"
#include "eventfile/event_file.h"

namespace brimday {
namespace test {

bool ScriptedShell::ShowNotice(const std::string& text, bool due_today) {
  notices.push_back(Notice{text, due_today});
  const bool answer = next_ < answers_.size() ? answers_[next_] : false;
  ++next_;
  return answer && !due_today;
}

std::string Day(int offset, Ymd day) {
  return WriteDate(EncodeDate(day.year, day.month, day.day) + offset, DateSettings());
}

std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& kind, bool acknowledged,
                             const std::string& message) {
  auto flag = [&](const char* name) {
    return kind.find(name) != std::string::npos ? "Yes" : "No";
  };
  return {"********************", due, warn, message,
          flag("single"), flag("weekly"), flag("monthly"), flag("yearly"),
          acknowledged ? "Yes" : "No"};
}

ScanResult ScanLines(const std::vector<std::string>& lines, std::vector<bool> answers, Ymd today) {
  ScriptedShell shell(std::move(answers));
  Check check(shell, DateSettings(), [today] { return today; }, "unused");
  WorkingCopy copy = CopyOf(lines);
  ScanResult result;
  try {
    check.Scan(copy);
  } catch (const Error& e) {
    result.error = e.what();
  }
  result.notices = shell.notices;
  result.lines = LinesOf(copy);
  return result;
}

}  // namespace test
}  // namespace brimday
