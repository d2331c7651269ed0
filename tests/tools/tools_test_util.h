#ifndef BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_
#define BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_

#include <string>
#include <vector>

#include "eventfile/working_copy.h"

namespace brimday {
namespace test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The nine plain lines of a record; kind is the word written "Yes" among
// "once", "weekly", "monthly", "yearly" (anything else sets none).
std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& message, const std::string& kind = "once",
                             bool acknowledged = false);
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// A working copy holding lines, its text ending with a line break.
WorkingCopy CopyOf(const std::vector<std::string>& lines);
std::vector<std::string> LinesOf(const WorkingCopy& copy);

// Writes lines as a scrambled event file through the event file's own save,
// and reads one back through its load.
void WriteEventFile(const std::string& path, const std::vector<std::string>& lines);
std::vector<std::string> ReadEventFile(const std::string& path);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_
