#include "events/event_index.h"

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"

namespace brimday {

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
    event.flags = ReadRecordFlags(copy, span);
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

std::vector<Event> ReadEvents(const WorkingCopy& copy, const DateSettings& settings,
                              int current_year) {
  const EventIndex index(copy, settings, current_year);
  std::vector<Event> events;
  events.reserve(index.events().size());
  for (const EventView& view : index.events()) events.push_back(EventOf(view));
  return events;
}

}  // namespace brimday
