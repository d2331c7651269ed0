#include "events/event.h"

#include "engine/record.h"
#include "eventfile/error.h"

namespace brimday {

std::optional<EventKind> Event::kind() const {
  if (single + weekly + monthly + yearly != 1) return std::nullopt;
  if (single) return EventKind::kOnce;
  if (weekly) return EventKind::kWeekly;
  if (monthly) return EventKind::kMonthly;
  return EventKind::kYearly;
}

std::vector<Event> ReadEvents(const WorkingCopy& copy, const DateSettings& settings,
                              int current_year) {
  const std::vector<RecordSpan> spans = FindRecords(copy);
  std::vector<Event> events;
  events.reserve(spans.size());
  for (const RecordSpan& span : spans) {
    Event event;
    event.number = static_cast<int>(events.size()) + 1;
    event.line = span.start + 1;
    Record record = ReadRecordText(copy, span);
    try {
      ReadRecordDates(copy, record, settings, current_year);
    } catch (const Error& e) {
      event.problem = EventProblem{e.line(), e.what()};
      record.due_date = 0;
      record.warn_days = 0;
    }
    event.due_date = record.due_date;
    event.warn_days = record.warn_days;
    event.message = std::move(record.message);
    event.single = record.single;
    event.weekly = record.weekly;
    event.monthly = record.monthly;
    event.yearly = record.yearly;
    event.acknowledged = record.acknowledged;
    events.push_back(std::move(event));
  }
  return events;
}

}  // namespace brimday
