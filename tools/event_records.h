#ifndef BRIMDAY_TOOLS_EVENT_RECORDS_H_
#define BRIMDAY_TOOLS_EVENT_RECORDS_H_

// What brimday-events needs to know about a working copy beyond what the
// check itself reads: where every record lies, every problem at once, and
// whether a line survives a save. Built on the engine's record primitives and
// the event file's text forms; nothing here reads a field its own way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// The lines [start, end) of one record, as the check walks them.
struct RecordSpan {
  int start = 0;  // index of the separator
  int end = 0;    // RecordEnd(copy, start)
};

// The records in file order, found the way the check walks the copy: a
// separator starts a record unless it is the copy's last line, and the walk
// goes on after the record's last line.
std::vector<RecordSpan> FindRecords(const WorkingCopy& copy);

// One fault of the file, with the 1-based line it concerns.
struct Problem {
  int line = 0;
  std::string message;
};

// Every problem a check would meet, or that would spoil a save, in line
// order: bad due dates and warning days, records cut short, lines that
// belong to no record, and lines that could not be stored.
std::vector<Problem> FindProblems(const WorkingCopy& copy, const DateSettings& settings,
                                  int current_year);

// Why plain would not survive a save and a load unchanged: longer than 255
// bytes, or a scrambled form holding a zero byte, CR or LF. nullopt when it
// would.
std::optional<std::string> LineStorageProblem(std::string_view plain);

// Reads an ISO date "YYYY-MM-DD" (month and day may have one digit); nullopt
// when text is not in that shape. Throws Error("'<text>' is not a valid date")
// for a day that does not exist.
std::optional<DateValue> ReadIsoDate(std::string_view text);
// "YYYY-MM-DD".
std::string WriteIsoDate(DateValue date);

// Rebuilds copy to hold exactly lines, each kept byte for byte, with a final
// line break when ends_with_break (and lines is not empty).
void SetLines(WorkingCopy& copy, const std::vector<std::string>& lines, bool ends_with_break);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENT_RECORDS_H_
