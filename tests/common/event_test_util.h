#ifndef BRIMDAY_TESTS_COMMON_EVENT_TEST_UTIL_H_
#define BRIMDAY_TESTS_COMMON_EVENT_TEST_UTIL_H_

// Helpers the tests of every library share: temporary folders, working copies
// built from lines, and event files written and read through the event file's
// own save and load.

#include <initializer_list>
#include <string>
#include <vector>

#include "eventfile/working_copy.h"

namespace brimday {
namespace test {

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it
// when the object goes.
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

// Joins groups of lines into one list.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// The nine plain lines of one record. kind names the kind flags written
// "Yes": "single", "weekly", "monthly", "yearly", several joined with "+",
// or "" for none.
std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& kind, bool acknowledged = false,
                             const std::string& message = "Dentist");

// A line free of CR, LF and zero bytes whose scrambled form holds one, so
// that no save may store it.
std::string UnstorableLine();

// A working copy holding lines byte for byte, its text ending with a line break.
WorkingCopy CopyOf(const std::vector<std::string>& lines);
std::vector<std::string> LinesOf(const WorkingCopy& copy);
// The copy's lines in one string, each in brackets: "[first][second]".
std::string BracketedLines(const WorkingCopy& copy);

// Writes lines as a scrambled event file through the event file's own save
// (creating it), and reads one back through its load.
void WriteEventFile(const std::string& path, const std::vector<std::string>& lines);
std::vector<std::string> ReadEventFile(const std::string& path);

// A file's bytes as stored; throws std::runtime_error when it cannot be read.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_COMMON_EVENT_TEST_UTIL_H_
