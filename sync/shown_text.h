#ifndef BRIMDAY_SYNC_SHOWN_TEXT_H_
#define BRIMDAY_SYNC_SHOWN_TEXT_H_

// Text that came from a server (an event's summary, a resource's href, a
// reason it gave), made fit to show a person on one line of the program's
// own: it can neither break the line, nor turn the text around it (bidi
// controls), nor hide in invisible characters, nor run on for megabytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimday {

// How many characters of a name the sync shows (an event, a resource).
inline constexpr size_t kShownNameChars = 200;
// How many characters of a sentence it shows (an error with what it names).
inline constexpr size_t kShownSentenceChars = 2000;

// server_text as it is shown: its valid UTF-8 kept; a line break, tab and
// carriage return shown as \n, \t and \r; every other control character
// (C0, DEL, C1), the bidi controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), the line and paragraph separators and the invisible
// format characters (U+200B, U+2060-U+2064, U+206A-U+206F, U+FEFF,
// U+FFF9-U+FFFB) shown as \uXXXX; each byte that is no part of valid UTF-8
// shown as \xNN. A backslash stays as it is, so that showing shown text
// again changes nothing. At most max_chars characters, each of an escape
// counted: a longer text is cut before the character that would not fit
// whole, and ends with "…" (which counts as one). Reads no further into
// server_text than it shows, so a cut of a huge text costs what is shown.
std::string ShownText(std::string_view server_text, size_t max_chars);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SHOWN_TEXT_H_
