#ifndef BRIMDAY_SYNC_SYNC_ENGINE_H_
#define BRIMDAY_SYNC_SYNC_ENGINE_H_

// One two-way sync of an event file with a calendar collection.
//
// The sync state (what each side held at the last sync) lives in a folder
// of its own, saved atomically next to its lock; the last sync's result is
// kept there too for `sync status` and the window.

#include <ctime>
#include <string>
#include <vector>

#include "events/event_store.h"
#include "sync/collection.h"

namespace brimday {

// What one sync did, and what it found it must tell a person.
struct SyncResult {
  std::time_t finished = 0;  // when it ended (0: never ran)
  bool ok = false;           // false: it stopped with error
  std::string error;         // the sentence a person reads, when !ok
  int added_here = 0, changed_here = 0, removed_here = 0;     // in the file
  int added_there = 0, changed_there = 0, removed_there = 0;  // on the server
  int requests = 0;          // requests made to the server
  // Both sides changed the same event: each names it as a person finds it
  // ("Dentist, 20/12/2026: changed on both sides; both versions kept").
  std::vector<std::string> conflicts;
  // Resources on the server this program cannot hold as an event, left
  // untouched: each with its href and why ("…/abc.ics: every 2 weeks").
  std::vector<std::string> not_representable;
};

class SyncEngine {
 public:
  // store: the event file; state_dir: the folder of the sync state (created
  // 0700 when missing); now: the clock for stamps and today.
  SyncEngine(EventStore& store, Collection& collection, std::string state_dir);

  // Syncs once, both ways, and records the result in the state folder.
  // Throws brimday::Error (after recording it) when it cannot finish; what
  // was done by then is consistent on each side and the next sync converges.
  SyncResult Run();

 private:
  EventStore& store_;
  Collection& collection_;
  std::string state_dir_;
};

// The result the last sync recorded in state_dir (finished == 0: none).
SyncResult LastSyncResult(const std::string& state_dir);

// Removes the sync state and the recorded result (the events stay).
void ForgetSyncState(const std::string& state_dir);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_ENGINE_H_
