#ifndef BRIMDAY_TESTS_COMMON_EVENT_VIEWS_H_
#define BRIMDAY_TESTS_COMMON_EVENT_VIEWS_H_

// Views of events a test builds field by field, for the code that takes the
// views an EventIndex hands out.

#include "events/event.h"

namespace brimday {
namespace test {

// The view of event; valid while event lives.
inline EventView ViewOf(const Event& event) {
  EventView view;
  view.number = event.number;
  view.line = event.line;
  view.due_date = event.due_date;
  view.warn_days = event.warn_days;
  view.flags = event.flags;
  view.message = event.message;
  view.problem = event.problem ? &*event.problem : nullptr;
  return view;
}

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_COMMON_EVENT_VIEWS_H_
