#ifndef BRIMDAY_TOOLS_EVENT_RECORDS_H_
#define BRIMDAY_TOOLS_EVENT_RECORDS_H_

// What brimday-events needs to know about a working copy beyond what the
// check itself reads: every problem at once, and whether a line survives a
// save. Built on the engine's record primitives and
// the event file's text forms; nothing here reads a field its own way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/record.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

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

// Why the companion refuses plain as a line of the file: longer than its
// policy of 255 bytes (kMaxLineBytes; the file itself stores lines of any
// length), or a scrambled form that would not read back (LineCanBeStored).
// nullopt when it takes it.
std::optional<std::string> LineStorageProblem(std::string_view plain);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENT_RECORDS_H_
