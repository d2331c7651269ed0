#ifndef BRIMDAY_CALENDAR_VCARD_LINES_H_
#define BRIMDAY_CALENDAR_VCARD_LINES_H_

// The content lines of a vCard, taken apart: physical lines, the name,
// group and parameters of each line, and its value's text decoded to UTF-8.
// What the card reader (vcard.cc) stands on. Not part of the library's API.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/text_encoding.h"

namespace brimday {
namespace internal {

struct PhysicalLine {
  std::string_view text;
  int number;
};

// The lines of text, numbered from 1; CR LF, lone CR and lone LF each end one.
std::vector<PhysicalLine> SplitLines(std::string_view text);

// ASCII letters in upper case, and a comparison that ignores their case.
std::string Upper(std::string_view text);
bool IEquals(std::string_view a, std::string_view b);

// One content line taken apart: [group.]NAME;PARAM=...:value.
struct ContentLine {
  std::string group;                                         // upper case; "" for none
  std::string name;                                          // upper case, no group
  std::vector<std::pair<std::string, std::string>> params;  // names upper case
  std::string value;
  int line = 0;

  const std::string* Param(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // vCard 2.1 writes some parameters bare: "N;QUOTED-PRINTABLE:...".
  bool HasBare(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key && v.empty()) return true;
    }
    return false;
  }
  bool QuotedPrintable() const {
    const std::string* encoding = Param("ENCODING");
    return HasBare("QUOTED-PRINTABLE") || (encoding && IEquals(*encoding, "QUOTED-PRINTABLE"));
  }
};

// The end of the name and parameters: the first colon outside quotes.
size_t ValueColon(std::string_view line);

// The line's parts; nullopt for a line without a value (no colon).
std::optional<ContentLine> ParseContentLine(std::string_view text, int number);

// The value's bytes: quoted-printable decoded, in no character set yet.
std::string RawText(const ContentLine& line);

// The value's text in UTF-8: decoded, in the character set its CHARSET=
// names (Windows-1252 for a name the C library does not know), else in
// unnamed, the file's. Text
// that already is UTF-8 stays as it is whatever the line names, as some
// programs label their UTF-8 ISO-8859-1.
std::string DecodedText(const ContentLine& line, Charset unnamed);

// The components of a structured value (N), split at unescaped ';', each
// with its escapes undone and its list commas read as spaces.
std::vector<std::string> Components(std::string_view text);

// The text with its backslash escapes undone, \n and \N read as a space.
std::string Unescaped(std::string_view text);
// The text without the spaces and tabs at either end.
std::string Trimmed(std::string text);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VCARD_LINES_H_
