#ifndef BRIMDAY_EVENTS_EVENT_H_
#define BRIMDAY_EVENTS_EVENT_H_

// One event of the event file as every front end sees it: the record model
// below the companion tool and the event window. No window toolkit, no
// command-line parser.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// What a record repeats as: a one-off event ("single" in the file) is
// removed once its day has come; the others move on by a week, a month or a
// year.
enum class EventKind { kOnce, kWeekly, kMonthly, kYearly };

// Why a record cannot be read: the exact message the check would stop with,
// and the 1-based line of the file it concerns.
struct EventProblem {
  int line = 0;
  std::string message;
  bool operator==(const EventProblem& o) const { return line == o.line && message == o.message; }
};

// One record of the event file, as the check reads it.
struct Event {
  int number = 0;  // 1-based, in file order (what `list` shows)
  int line = 0;    // 1-based line of its separator
  DateValue due_date = 0;
  int32_t warn_days = 0;
  std::string message;
  // The kind flags as the file has them: usually exactly one is set, but a
  // file may set several or none (the check then acts on each, or on none).
  bool single = false;
  bool weekly = false;
  bool monthly = false;
  bool yearly = false;
  bool acknowledged = false;
  // Set when the check could not read the record (a bad due date or warning
  // days); due_date and warn_days then mean nothing.
  std::optional<EventProblem> problem;

  // The kind when exactly one flag is set; nullopt otherwise.
  std::optional<EventKind> kind() const;
};

// The events of a working copy in file order, found and read exactly as the
// check finds and reads them; a record the check could not read is an Event
// with its problem. current_year: the century for two-digit years.
std::vector<Event> ReadEvents(const WorkingCopy& copy, const DateSettings& settings,
                              int current_year);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_H_
