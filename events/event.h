#ifndef BRIMDAY_EVENTS_EVENT_H_
#define BRIMDAY_EVENTS_EVENT_H_

// One event of the event file as every front end sees it: the record model
// below the companion tool and the event window. No window toolkit, no
// command-line parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "eventfile/text_forms.h"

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

// One event as a list of many shows it, without copying anything: the
// fields of Event, with the message a view of the copy's line and the
// problem (null for a readable record) owned by the EventIndex the view
// came from. Valid while those live and the copy is unchanged.
struct EventView {
  int number = 0;
  int line = 0;
  DateValue due_date = 0;
  int32_t warn_days = 0;
  bool single = false;
  bool weekly = false;
  bool monthly = false;
  bool yearly = false;
  bool acknowledged = false;
  std::string_view message;
  const EventProblem* problem = nullptr;
};

// The event a view shows, with its own copy of the message.
Event EventOf(const EventView& view);

// How far due is from today in words: "Today", "Tomorrow", "in 12 days",
// "1 day overdue", "3 days overdue". WriteWhenText writes it to out, which
// has room for kWhenTextRoom bytes, and returns its length.
inline constexpr size_t kWhenTextRoom = 32;
size_t WriteWhenText(DateValue due, DateValue today, char* out);
std::string WhenText(DateValue due, DateValue today);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_H_
