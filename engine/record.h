#ifndef BRIMDAY_ENGINE_RECORD_H_
#define BRIMDAY_ENGINE_RECORD_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/record_flags.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// True when line is exactly the separator that starts a record.
bool IsSeparator(std::string_view line);

// True when line i starts a record: it is the separator and not the copy's
// last line (a record needs at least its due-date line after it).
bool StartsRecord(const WorkingCopy& copy, int i);

// One past the last line of the record whose separator is at start: the next
// separator within its nine lines, else start + 9, but never past Count().
// A record cut short by a separator or the end of the copy ends there.
int RecordEnd(const WorkingCopy& copy, int start);

// The lines [start, end) of one record, as the check walks them.
struct RecordSpan {
  int start = 0;  // index of the separator
  int end = 0;    // RecordEnd(copy, start)
};

// The records in file order, found the way the check walks the copy: each
// line that StartsRecord starts one, and the walk goes on after the record's
// last line.
std::vector<RecordSpan> FindRecords(const WorkingCopy& copy);

// The kind flags and acknowledged line of a record: each true where its line
// is exactly "Yes".
RecordFlags ReadRecordFlags(const WorkingCopy& copy, RecordSpan span);

// The due date and warning days of a record, read in that order, each
// raising its reader's Error with the 1-based line it read; missing lines
// read as empty.
struct RecordDates {
  DateValue due_date = 0;
  int32_t warn_days = 0;
};
RecordDates ReadRecordDates(const WorkingCopy& copy, RecordSpan span,
                            const DateSettings& settings, int current_year);

// The text of the record's line at offset (a line of event_file_format.h);
// the empty text for a line the record does not have. Valid until the copy
// next changes.
std::string_view RecordLineView(const WorkingCopy& copy, int start, int end, int offset);

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_RECORD_H_
