#include "events/event.h"

#include <charconv>
#include <cstring>


namespace brimday {

std::optional<EventKind> Event::kind() const {
  if (single + weekly + monthly + yearly != 1) return std::nullopt;
  if (single) return EventKind::kOnce;
  if (weekly) return EventKind::kWeekly;
  if (monthly) return EventKind::kMonthly;
  return EventKind::kYearly;
}

Event EventOf(const EventView& view) {
  Event event;
  event.number = view.number;
  event.line = view.line;
  event.due_date = view.due_date;
  event.warn_days = view.warn_days;
  event.single = view.single;
  event.weekly = view.weekly;
  event.monthly = view.monthly;
  event.yearly = view.yearly;
  event.acknowledged = view.acknowledged;
  event.message = std::string(view.message);
  if (view.problem != nullptr) event.problem = *view.problem;
  return event;
}

size_t WriteWhenText(DateValue due, DateValue today, char* out) {
  const long days = static_cast<long>(due - today);
  auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  auto number = [&out](long n) { out = std::to_chars(out, out + 24, n).ptr; };
  char* const start = out;
  if (days == 0) {
    put("Today");
  } else if (days == 1) {
    put("Tomorrow");
  } else if (days > 1) {
    put("in ");
    number(days);
    put(" days");
  } else if (days == -1) {
    put("1 day overdue");
  } else {
    number(-days);
    put(" days overdue");
  }
  return static_cast<size_t>(out - start);
}

std::string WhenText(DateValue due, DateValue today) {
  char text[kWhenTextRoom];
  return std::string(text, WriteWhenText(due, today, text));
}

}  // namespace brimday
