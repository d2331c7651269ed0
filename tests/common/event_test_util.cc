/*
 * Builds the temporary folders, record lines and files that tests work on. Plain lines pass
 * through a WorkingCopy on their way to and from disk: WriteEventFile and ReadEventFile convert
 * with CopyOf and LinesOf and leave the stored form to EventFile. ReadBytes and WriteBytes go
 * around that path, so a test can inspect or plant the exact bytes of a file.
 */
#include "tests/common/event_test_util.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"

namespace brimday {
namespace test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/brimday-test.XXXXXX";
  // mkdtemp overwrites the six X in pattern itself, so path_ may be taken from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing, which would end the
  // test program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& kind, bool acknowledged,
                             const std::string& message) {
  // A substring search: "single+weekly" gives Yes, Yes, No, No, and "" or an unknown word gives
  // four times No.
  auto flag = [&](const char* name) { return kind.find(name) != std::string::npos ? kYes : kNo; };
  return {kSeparator,
          due,
          warn,
          message,
          flag("single"),
          flag("weekly"),
          flag("monthly"),
          flag("yearly"),
          acknowledged ? kYes : kNo};
}

std::string UnstorableLine() {
  // The first byte scrambles with the initial key alone.
  for (int c = 1; c < 256; ++c) {
    const std::string line = std::string(1, static_cast<char>(c)) + " Dentist";
    if (!HoldsBreakOrZero(line) && HoldsBreakOrZero(ScrambleLine(line))) return line;
  }
  throw std::runtime_error("every single byte scrambles to a storable form");
}

WorkingCopy CopyOf(const std::vector<std::string>& lines) {
  WorkingCopy copy;
  copy.SetLines(lines, true);
  return copy;
}

std::vector<std::string> LinesOf(const WorkingCopy& copy) {
  std::vector<std::string> lines;
  for (int i = 0; i < copy.Count(); ++i) lines.push_back(copy.Get(i));
  return lines;
}

std::string BracketedLines(const WorkingCopy& copy) {
  std::string out;
  for (int i = 0; i < copy.Count(); ++i) out += "[" + copy.Get(i) + "]";
  return out;
}

void WriteEventFile(const std::string& path, const std::vector<std::string>& lines) {
  EventFile file(path, EventFile::IfMissing::kCreate);
  WorkingCopy copy = CopyOf(lines);
  file.Save(copy);
}

std::vector<std::string> ReadEventFile(const std::string& path) {
  EventFile file(path);
  WorkingCopy copy;
  file.Load(copy);
  return LinesOf(copy);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing brings a write error out here, before the destructor could swallow it; a failed open
  // is caught too, as the stream stays failed.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace test
}  // namespace brimday
