#ifndef BRIMDAY_EVENTS_VALIDATION_H_
#define BRIMDAY_EVENTS_VALIDATION_H_

// What an event's fields may hold, in one place for every front end. Each
// function throws brimday::Error of kind kInvalidInput whose text says what
// is wrong and how to write it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "eventfile/text_forms.h"

namespace brimday {

class DateWords;

// The companion's limit on a message (and on any line it writes): a policy,
// not the file's. Lines of any length round-trip through the file; a longer
// message is most likely text pasted by mistake.
inline constexpr size_t kMaxMessageBytes = 255;

// The most warning days a person may give: a year and a day. The file holds
// any whole number (a negative one makes the event due only once its date
// has passed); a record that holds another keeps it until its warning days
// are changed.
inline constexpr int32_t kMaxWarnDays = 366;

// Reads a day as a person writes it: YYYY-MM-DD, or the file's own form
// with the locale's separator (dd/mm/yyyy, dd/mm/yy, dd/mm).
DateValue ReadDay(const std::string& text, const DateSettings& settings, int current_year);

// ReadDay for a due date to be stored: also refuses a date the file would
// read back as another one (a year below 100).
DateValue ReadDueDate(const std::string& text, const DateSettings& settings, int current_year);

// Reads due-date text as a person types it (ReadDateWords: "tomorrow", "+3",
// "fri", "20 Dec", YYYY-MM-DD, the numbers in the locale's order...), today
// being today. Refuses an empty text and a date the file would read back as
// another one.
DateValue ReadDueDateWords(const std::string& text, const DateWords& words, DateValue today);
// The same for a day to look at, which is never stored: any year.
DateValue ReadDayWords(const std::string& text, const DateWords& words, DateValue today);

// Refuses a due date the file would read back as another one (a year below
// 100 reads as one of the current century). quoted: how to name it.
void CheckDueDateStorable(DateValue due, const std::string& quoted, const DateSettings& settings,
                          int current_year);

// Reads warning days as a person gives them: a whole number from 0 to
// kMaxWarnDays, written as the file writes integers, spaces around it
// aside. The message says why a text is refused: empty, not a whole number,
// negative, or above the maximum.
int32_t ReadWarnDays(const std::string& text);

// Refuses a message that says nothing or cannot be one line of the file: an
// empty one, a zero byte, a line break, any other control character (below
// 32 except tab, and 127), more than kMaxMessageBytes, the separator line
// itself, or a line whose scrambled form would not read back.
void CheckMessage(const std::string& message);

// Why the companion would not write plain as a line of the file: longer
// than kMaxMessageBytes, holding a CR, LF or zero byte, or a scrambled form
// that would not read back (LineCanBeStored). nullopt when it would.
std::optional<std::string> LineStorageProblem(std::string_view plain);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_VALIDATION_H_
