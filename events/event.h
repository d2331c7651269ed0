#ifndef BRIMDAY_EVENTS_EVENT_H_
#define BRIMDAY_EVENTS_EVENT_H_

// One event of the event file as every front end sees it: the record model
// below the companion tool and the event window. No window toolkit, no
// command-line parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/record_flags.h"
#include "eventfile/text_forms.h"

namespace brimday {

// A fault of the file, with the 1-based line it concerns. For an event,
// why the check cannot read it: the exact message the check would stop with.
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
  RecordFlags flags;
  std::string message;
  // Set when the check could not read the record (a bad due date or warning
  // days); due_date and warn_days are then 0.
  std::optional<EventProblem> problem;
};

// One event as a list of many shows it, without copying anything: the
// fields of Event, with the message a view of the copy's line and the
// problem (null for a readable record) owned by the EventIndex the view
// came from. Valid while those live and the copy is unchanged.
struct EventView {
  int number = 0;
  int line = 0;
  DateValue due_date = 0;
  int32_t warn_days = 0;
  RecordFlags flags;
  std::string_view message;
  const EventProblem* problem = nullptr;
};

// The event a view shows, with its own copy of the message.
Event EventOf(const EventView& view);

// The kind flags in words, as every front end writes them: "once",
// "weekly", "monthly" or "yearly", several joined by commas ("once,weekly"),
// and "-" when none is set.
std::string_view KindText(const KindFlags& kinds);

// How far due is from today in words: "Today", "Tomorrow", "in 12 days",
// "1 day overdue", "3 days overdue". WriteWhenText writes it to out, which
// has room for kWhenTextRoom bytes, and returns its length.
inline constexpr size_t kWhenTextRoom = 32;
size_t WriteWhenText(DateValue due, DateValue today, char* out);
std::string WhenText(DateValue due, DateValue today);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_H_
