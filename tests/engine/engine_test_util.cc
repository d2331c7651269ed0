#include "tests/engine/engine_test_util.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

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

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

WorkingCopy CopyOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WorkingCopy copy;
  copy.SetText(text);
  return copy;
}

std::vector<std::string> LinesOf(const WorkingCopy& copy) {
  std::vector<std::string> lines;
  for (int i = 0; i < copy.Count(); ++i) lines.push_back(copy.Get(i));
  return lines;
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

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brimday-engine-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteEventFile(const std::string& path, const std::vector<std::string>& lines) {
  WorkingCopy copy = CopyOf(lines);
  EventFile file(path, EventFile::IfMissing::kCreate);
  file.Save(copy);
}

std::vector<std::string> ReadEventFile(const std::string& path) {
  WorkingCopy copy;
  EventFile file(path);
  file.Load(copy);
  return LinesOf(copy);
}

std::string RawBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
}  // namespace brimday
