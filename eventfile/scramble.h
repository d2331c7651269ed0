#ifndef BRIMDAY_EVENTFILE_SCRAMBLE_H_
#define BRIMDAY_EVENTFILE_SCRAMBLE_H_

// The event file's lines as stored: each line scrambled on its own by the
// line cipher (crypt32.h) with the file's three constants
// (event_file_format.h). Every reader and writer of the file goes through
// these, never through the cipher with the constants spelled out.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimday {

// The stored form of a plain line, and the plain form of a stored one; the
// result has the length of the argument.
std::string ScrambleLine(std::string_view plain);
std::string UnscrambleLine(std::string_view scrambled);

// True when the stored form of plain holds no zero byte, CR or LF, so that it
// reads back from the file as it was written. Lines of any length can be
// stored; only some control characters spoil a line.
bool LineCanBeStored(std::string_view plain);

// True when text holds a CR, LF or zero byte, which no line of the file holds.
bool HoldsBreakOrZero(std::string_view text);

namespace internal {

// ScrambleLine and UnscrambleLine on raw buffers, for the event file's load
// and save without a string per line. in and out may be the same buffer.
void ScrambleBytes(const char* in, char* out, size_t n);
void UnscrambleBytes(const char* in, char* out, size_t n);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_SCRAMBLE_H_
