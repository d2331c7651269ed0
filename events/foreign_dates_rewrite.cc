#include "events/foreign_dates_rewrite.h"

#include <utility>

#include "engine/foreign_dates.h"
#include "eventfile/error.h"

namespace brimday {

std::optional<DatesRewritten> RewriteDates(EventStore& store, int current_year) {
  // Each round reads without the lock; the save takes it and writes only
  // over what was read. Another program's change in between costs a round.
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    DatesRewritten done;
    done.before = store.Read();
    const std::optional<char> written =
        ForeignSeparatorOf(done.before, store.settings(), current_year);
    if (!written) return std::nullopt;
    done.written = *written;
    done.after = done.before;
    done.dates = RewriteForeignDates(done.after, *written, store.settings(), current_year);
    if (store.ReplaceIfUnchanged(done.before, done.after)) return done;
  }
  throw Error("The file kept changing while its dates were rewritten; nothing was written",
              Error::Kind::kInvalidInput);
}

}  // namespace brimday
