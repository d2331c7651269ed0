#ifndef BRIMDAY_EVENTS_PROBLEMS_H_
#define BRIMDAY_EVENTS_PROBLEMS_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/record.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event.h"

namespace brimday {

// The zero byte the text was cut at when copy was read, as a problem of the
// line it stood on; nullopt when the text had none.
std::optional<EventProblem> ZeroByteProblem(const WorkingCopy& copy);

// A record cut short: fewer than its nine lines, by the next separator or the
// end of the file ("record has only 5 of its 9 lines", on its separator's
// line). Its missing lines read as empty: a missing kind line sets no kind,
// a missing acknowledged line keeps no acknowledgement. nullopt for a whole
// record.
std::optional<EventProblem> ShortRecordProblem(RecordSpan span);

// A whole record the check reads but never shows a notice for: none of its
// four kind lines is exactly "Yes" ("yes", "Maybe" and "No" set no kind), so
// the check passes it over on every run, also once its day has come. The
// problem is on its first kind line and quotes the four lines. nullopt when
// a kind is set, and for a record cut short, which ShortRecordProblem names.
std::optional<EventProblem> NeverShownProblem(const WorkingCopy& copy, RecordSpan span);

// What a person should mend in a record the check can read: the first of
// ShortRecordProblem and NeverShownProblem.
std::optional<EventProblem> QuietRecordProblem(const WorkingCopy& copy, RecordSpan span);

// Every problem a check would meet, or that would spoil a save, in line
// order: bad due dates and warning days (with the check's own messages),
// records cut short, lines that belong to no record, a separator on the last
// line, lines LineStorageProblem refuses, and the zero byte the text was cut
// at when it was read (WorkingCopy::ZeroByteLine). A check stops at the
// first; this finds them all. Records the check passes over without a word
// are FindNeverShown's.
std::vector<EventProblem> FindProblems(const WorkingCopy& copy, const DateSettings& settings,
                                       int current_year);

// NeverShownProblem of every record, in line order.
std::vector<EventProblem> FindNeverShown(const WorkingCopy& copy);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_PROBLEMS_H_
