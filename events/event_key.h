#ifndef BRIMDAY_EVENTS_EVENT_KEY_H_
#define BRIMDAY_EVENTS_EVENT_KEY_H_

// When an event to add is already in the file: an import adds nothing that
// the file, or an entry before it, holds with the same kind, due date and
// message, so that importing the same calendar twice adds nothing the
// second time.

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {

struct EventKey {
  EventKind kind;
  DateValue due;
  std::string message;
  bool operator<(const EventKey& o) const {
    return std::tie(kind, due, message) < std::tie(o.kind, o.due, o.message);
  }
};

// The keys of the events the file holds: every readable one of one kind.
inline std::set<EventKey> HeldKeys(const std::vector<Event>& events) {
  std::set<EventKey> held;
  for (const Event& e : events) {
    const std::optional<EventKind> kind = OneKind(e.flags);
    if (!e.problem && kind) held.insert(EventKey{*kind, e.due_date, e.message});
  }
  return held;
}

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_KEY_H_
