#include "events/event.h"

#include <charconv>
#include <cstring>

namespace brimday {

namespace {

// KindText of every combination of flags, indexed by the flags as bits:
// single 1, weekly 2, monthly 4, yearly 8.
constexpr std::string_view kKindTexts[16] = {
    "-",
    "once",
    "weekly",
    "once,weekly",
    "monthly",
    "once,monthly",
    "weekly,monthly",
    "once,weekly,monthly",
    "yearly",
    "once,yearly",
    "weekly,yearly",
    "once,weekly,yearly",
    "monthly,yearly",
    "once,monthly,yearly",
    "weekly,monthly,yearly",
    "once,weekly,monthly,yearly",
};

}  // namespace

Event EventOf(const EventView& view) {
  Event event;
  event.number = view.number;
  event.line = view.line;
  event.due_date = view.due_date;
  event.warn_days = view.warn_days;
  event.flags = view.flags;
  event.message = std::string(view.message);
  if (view.problem != nullptr) event.problem = *view.problem;
  return event;
}

std::string_view KindText(const KindFlags& kinds) {
  return kKindTexts[kinds.single | kinds.weekly << 1 | kinds.monthly << 2 | kinds.yearly << 3];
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
