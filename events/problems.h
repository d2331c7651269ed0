#ifndef BRIMDAY_EVENTS_PROBLEMS_H_
#define BRIMDAY_EVENTS_PROBLEMS_H_

#include <optional>
#include <string>
#include <vector>

#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// One fault of the file, with the 1-based line it concerns.
struct Problem {
  int line = 0;
  std::string message;
};

// Every problem a check would meet, or that would spoil a save, in line
// order: bad due dates and warning days (with the check's own messages),
// records cut short, lines that belong to no record, a separator on the last
// line, lines LineStorageProblem refuses, and the zero byte the text was cut
// at when it was read (WorkingCopy::ZeroByteLine). A check stops at the
// first; this finds them all.
// The zero byte the text was cut at when copy was read, as a problem of the
// line it stood on; nullopt when the text had none.
std::optional<Problem> ZeroByteProblem(const WorkingCopy& copy);

std::vector<Problem> FindProblems(const WorkingCopy& copy, const DateSettings& settings,
                                  int current_year);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_PROBLEMS_H_
