#ifndef BRIMDAY_EVENTFILE_EVENT_FILE_FORMAT_H_
#define BRIMDAY_EVENTFILE_EVENT_FILE_FORMAT_H_

// The event file's layout, shared by every reader and writer.
// See docs/event-file-format.md.

#include <cstdint>

namespace brimday {

// The file a check reads and writes, in the current directory.
inline constexpr char kEventFileName[] = "Events.Dat";

// The line that starts a record: twenty asterisks.
inline constexpr char kSeparator[] = "********************";
// A flag line is true only when it is exactly this text.
inline constexpr char kYes[] = "Yes";
// What the program writes into an acknowledged line to clear it.
inline constexpr char kNo[] = "No";

// Offsets of a record's lines from its separator.
inline constexpr int kDueDateLine = 1;
inline constexpr int kWarnDaysLine = 2;
inline constexpr int kMessageLine = 3;
inline constexpr int kSingleLine = 4;
inline constexpr int kWeeklyLine = 5;
inline constexpr int kMonthlyLine = 6;
inline constexpr int kYearlyLine = 7;
inline constexpr int kAckLine = 8;
// Lines in a record, separator included.
inline constexpr int kRecordLines = 9;

// The line cipher's three constants, the same for every line of every file.
// Chosen so that no line of printable ASCII, tab or bytes 128-255 scrambles
// to a form holding a zero byte, CR or LF (docs/event-file-format.md).
// They only hide text from a glance; they are no secret.
// Set in event_file_format.cc with their reasoning.
extern const uint16_t kCipherKey;         // initial key of every line
extern const uint16_t kCipherMultiplier;  // key multiplier
extern const uint16_t kCipherAddend;      // key addend

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_EVENT_FILE_FORMAT_H_
