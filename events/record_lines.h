#ifndef BRIMDAY_EVENTS_RECORD_LINES_H_
#define BRIMDAY_EVENTS_RECORD_LINES_H_

// The lines of an event's record as the event store's changes set, read
// and splice them. Not part of the library's API.

#include <string>
#include <utility>
#include <vector>

#include "engine/record.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event_store.h"

namespace brimday {
namespace internal {

// The line texts a change sets, by their offset in the record; every field
// checked before anything is read or written.
std::vector<std::pair<int, std::string>> ChangeLines(const EventChange& change,
                                                     const DateSettings& settings,
                                                     int current_year);

// The whole record of a new event, every field of change checked; Error
// (kInvalidInput) when change lacks one Add needs.
std::vector<std::string> NewRecord(const EventChange& change, const DateSettings& settings,
                                   int current_year);

// The lines of span in copy.
std::vector<std::string> SpanLines(const WorkingCopy& copy, const RecordSpan& span);

// Sets lines (by their offset in the record) in the record at span, event
// number of the file at path; a record cut short is refused (Error).
void EditSpan(WorkingCopy& copy, const RecordSpan& span, int number,
              const std::vector<std::pair<int, std::string>>& lines, const std::string& path);

// The number of the event whose record starts at line start (0-based) of
// copy; a record starting there is assumed.
int RecordNumberAt(const WorkingCopy& copy, int start);

// copy with count lines from first replaced by lines.
void Splice(WorkingCopy& copy, int first, int count, const std::vector<std::string>& lines);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTS_RECORD_LINES_H_
