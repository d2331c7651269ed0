#ifndef BRIMDAY_EVENTS_FOREIGN_DATES_REWRITE_H_
#define BRIMDAY_EVENTS_FOREIGN_DATES_REWRITE_H_

#include <optional>

#include "eventfile/working_copy.h"
#include "events/event_store.h"

namespace brimday {

// What RewriteDates did to the file.
struct DatesRewritten {
  char written = '/';  // the separator the dates had been written with
  int dates = 0;       // the due-date lines rewritten
  WorkingCopy before;  // the file's lines as they were, to be put back
  WorkingCopy after;   // and as the rewrite left them
};

// Rewrites, in one locked atomic save of store (ReplaceIfUnchanged), every
// due date of the file written with another language's separator in the form
// of store's settings, when the file's dates all fail to read for that alone
// (ForeignSeparatorOf); every other line stays byte for byte. A file changed
// by another program between the read and the save is read again and the
// work redone. nullopt, nothing written, when there is nothing to rewrite.
// Errors are the store's.
std::optional<DatesRewritten> RewriteDates(EventStore& store, int current_year);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_FOREIGN_DATES_REWRITE_H_
