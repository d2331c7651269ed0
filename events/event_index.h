#ifndef BRIMDAY_EVENTS_EVENT_INDEX_H_
#define BRIMDAY_EVENTS_EVENT_INDEX_H_

// The events of a working copy, read the way the check reads them.

#include <deque>
#include <vector>

#include "eventfile/large_pages.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event.h"

namespace brimday {

// Views of the events of a whole file: an array that large pages back.
using EventViews = std::vector<EventView, LargePageAllocator<EventView>>;

// The events of a working copy in file order, found and read exactly as the
// check finds and reads them, held as views: reading a file of many events
// copies no message. A record the check could not read is a view with its
// problem. current_year: the century for two-digit years. The copy must
// outlive the index and stay unchanged while its views are used.
class EventIndex {
 public:
  EventIndex(const WorkingCopy& copy, const DateSettings& settings, int current_year);
  EventIndex(const EventIndex&) = delete;
  EventIndex& operator=(const EventIndex&) = delete;

  // The views in file order; a caller may reorder or drop them (they stay
  // valid while the index lives).
  const EventViews& events() const { return events_; }
  EventViews& events() { return events_; }

 private:
  EventViews events_;
  // Where the views' problems live: a deque keeps its elements in place as
  // it grows.
  std::deque<EventProblem> problems_;
};

// The events of a working copy as EventIndex reads them, each with its own
// copy of its message.
std::vector<Event> ReadEvents(const WorkingCopy& copy, const DateSettings& settings,
                              int current_year);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_INDEX_H_
