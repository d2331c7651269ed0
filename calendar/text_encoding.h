#ifndef BRIMDAY_CALENDAR_TEXT_ENCODING_H_
#define BRIMDAY_CALENDAR_TEXT_ENCODING_H_

// Character sets at the edge of the calendar formats: iCalendar and vCard
// 4.0 are UTF-8, while an event file written by the old program, or an old
// address book's vCard 2.1, holds Windows-1252 or ISO-8859-1 text, a vCard
// may name its own (CHARSET=KOI8-R), and address books on Windows and the
// Mac write UTF-16. The iCalendar and vCard readers both read a file's bytes
// through UnicodeText and then the character set the file or a value names
// or CharsetGuess finds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brimday {

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// text as UTF-8: itself when it already is, else read as Windows-1252 (the
// old program's and old address books' character set, ISO-8859-1 with
// printable characters in 0x80-0x9F).
std::string Utf8FromLegacy(std::string_view text);

// The length of the longest prefix of text of at most limit bytes that does
// not cut a UTF-8 character in two (limit itself for text that starts with
// no character).
size_t Utf8Prefix(std::string_view text, size_t limit);

// A file's bytes as the readers take them, before any character set is
// chosen for the bytes beyond ASCII.
struct FileText {
  std::string_view text;  // into the bytes, or into the storage UnicodeText was given
  // The file said it is Unicode: a byte-order mark, or UTF-16. Text that
  // names no character set is then UTF-8.
  bool unicode = false;
};

// bytes with a UTF-8 byte-order mark taken off, or UTF-16 in either byte
// order (named by its mark, or, without one, seen from a first character in
// ASCII: "B\0" or "\0B") converted to UTF-8 in storage, each unpaired
// surrogate and a last odd byte as U+FFFD, U+0000 as a zero byte. Other
// bytes come back as they are, without a copy.
FileText UnicodeText(std::string_view bytes, std::string& storage);

// The character set of text that names none.
enum class Charset { kUtf8, kWindows1252 };

// Tells from the bytes of a whole file (added in pieces) which character
// set it is written in: UTF-8 when it holds no more bytes beyond ASCII that
// are not part of a UTF-8 character than UTF-8 characters beyond ASCII (a
// UTF-8 file that a program mangled a byte of stays UTF-8, while Windows-1252
// text hardly ever holds a UTF-8 character); Windows-1252 otherwise.
class CharsetGuess {
 public:
  void Add(std::string_view text);
  Charset Result() const;

 private:
  size_t characters_ = 0;  // UTF-8 characters of two bytes or more
  size_t stray_ = 0;       // bytes that start no UTF-8 character
};

// text read in charset as UTF-8. In kUtf8, each byte that starts no UTF-8
// character becomes U+FFFD; in kWindows1252, every byte is a character.
std::string Utf8FromCharset(std::string_view text, Charset charset);

// text in the character set of that name (as a vCard's CHARSET= and MIME
// name them: UTF-8, WINDOWS-1251, KOI8-R, ISO-8859-5, ...) as UTF-8, through
// the C library's iconv; bytes that set cannot read become U+FFFD, and so
// does U+0000. ISO-8859-1 is read as Windows-1252, which programs mean by
// it. nullopt when the name is none the C library knows.
std::optional<std::string> Utf8FromNamedCharset(std::string_view text, std::string_view name);

// A whole file's bytes as UTF-8: UnicodeText, then, unless the file said it
// is Unicode, the character set CharsetGuess finds for it. The text is
// bytes itself when it already is UTF-8 without a mark, else in storage.
std::string_view Utf8OfFile(std::string_view bytes, std::string& storage);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_TEXT_ENCODING_H_
