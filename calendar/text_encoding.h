#ifndef BRIMDAY_CALENDAR_TEXT_ENCODING_H_
#define BRIMDAY_CALENDAR_TEXT_ENCODING_H_

// Character sets at the edge of the calendar formats: iCalendar and vCard
// 4.0 are UTF-8, while an event file written by the old program, or an old
// address book's vCard 2.1, holds Windows-1252 or ISO-8859-1 text.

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

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_TEXT_ENCODING_H_
