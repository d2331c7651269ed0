#ifndef BRIMDAY_SYNC_STATE_TEXT_H_
#define BRIMDAY_SYNC_STATE_TEXT_H_

// The text form the sync's own files share (its state, and the record of
// the last sync): a head line "<name> <version>", then lines of words
// separated by single spaces, each word a field escaped by EscapeField, and
// an end line. Each file is saved atomically and durably.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimday {

// A field as the sync's files hold it: every byte outside printable ASCII,
// a space and '%' written as %XX; the empty text as "-" (and "-" itself as
// "%2D"). UnescapeField returns false for text that is no such field.
std::string EscapeField(std::string_view text);
bool UnescapeField(std::string_view field, std::string& text);

namespace internal {

// The value of a hexadecimal digit; -1 for any other character.
int HexValue(char c);

// One line split into its words.
std::vector<std::string_view> Words(std::string_view line);

// Reads a text of lines "<keyword> <field>..." after its head line; throws
// the Error for a damaged text, naming the file and the line.
class TextReader {
 public:
  // what names the text in messages ("sync state").
  TextReader(std::string_view text, std::string path, const char* what);

  // The next line's words; false at the end of the text.
  bool Next(std::vector<std::string_view>& words);
  // Checks the head line: "<head> <version>", of a version from oldest to
  // newest; returns the version.
  int Head(const char* head, int oldest, int newest);
  std::string Field(std::string_view field);
  std::optional<int64_t> Integer(std::string_view field) const;
  int64_t IntegerOrFail(std::string_view field, int64_t low, int64_t high);
  bool YesNo(std::string_view field);
  [[noreturn]] void Fail() const;
  // Fails unless the text ended with its end line.
  void End(bool ended);

 private:
  std::string_view text_;
  std::string path_;
  std::string what_;
  size_t pos_ = 0;
  int line_ = 0;
};

// Adds the words as one line.
void AddLine(std::string& out, const std::vector<std::string>& words);
std::string YesNoWord(bool value);
std::string JoinPath(const std::string& folder, const char* name);

// Reads the first lines of the file at path into text, up to and with its
// count'th line break (or the whole file when it has fewer, or count is
// negative); false when there is no file. Throws Error when it cannot read.
bool ReadFirstLines(const std::string& path, int count, std::string& text);
// Reads the file at path into text; false when there is none.
bool ReadWholeFile(const std::string& path, std::string& text);
// Writes text to path, in folder, atomically and makes the rename itself
// durable.
void SaveFile(const std::string& folder, const std::string& path, const std::string& text);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_SYNC_STATE_TEXT_H_
