#include "events/event.h"

#include <charconv>
#include <cstring>

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"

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

EventIndex::EventIndex(const WorkingCopy& copy, const DateSettings& settings, int current_year) {
  // A record takes at least two lines; the pages of what goes unused are
  // never touched.
  events_.reserve(static_cast<size_t>(copy.Count()) / 2 + 1);
  // The walk of FindRecords, reading each record as it is found.
  const int count = copy.Count();
  int i = 0;
  while (i < count) {
    if (!StartsRecord(copy, i)) {
      ++i;
      continue;
    }
    const RecordSpan span{i, RecordEnd(copy, i)};
    EventView& event = events_.emplace_back();
    event.number = static_cast<int>(events_.size());
    event.line = span.start + 1;
    event.message = RecordLineView(copy, span.start, span.end, kMessageLine);
    const RecordFlags flags = ReadRecordFlags(copy, span);
    event.single = flags.single;
    event.weekly = flags.weekly;
    event.monthly = flags.monthly;
    event.yearly = flags.yearly;
    event.acknowledged = flags.acknowledged;
    try {
      const RecordDates dates = ReadRecordDates(copy, span, settings, current_year);
      event.due_date = dates.due_date;
      event.warn_days = dates.warn_days;
    } catch (const Error& e) {
      problems_.push_back(EventProblem{e.line(), e.what()});
      event.problem = &problems_.back();
    }
    i = span.end;
  }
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

std::vector<Event> ReadEvents(const WorkingCopy& copy, const DateSettings& settings,
                              int current_year) {
  const EventIndex index(copy, settings, current_year);
  std::vector<Event> events;
  events.reserve(index.events().size());
  for (const EventView& view : index.events()) events.push_back(EventOf(view));
  return events;
}

}  // namespace brimday
