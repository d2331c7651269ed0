#ifndef BRIMDAY_SYNC_SYNC_ENGINE_H_
#define BRIMDAY_SYNC_SYNC_ENGINE_H_

// One two-way sync of an event file with a calendar collection.
//
// The sync state (what each side held at the last sync) lives in a folder
// of its own, saved atomically next to its lock; the last sync's result is
// kept there too for `sync status` and the window.

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "events/event_store.h"
#include "sync/collection.h"
#include "sync/sync_result.h"
#include "sync/sync_state.h"

namespace brimday {

// A sync reads what changed on the server since the last sync (the sync
// token's changes, or every ETag) and what changed in the file, decides
// what each side gets (sync_plan.h; docs/sync-algorithm.md tells the rules
// for a person), puts everything the server brought into the file in one
// locked atomic save (again from the start when the file changed
// meanwhile), then sends the file's changes with conditional requests, each
// change made to the resource as the server holds it (fetched first when
// this sync did not read it) so that what other programs wrote in it
// stays: a 412 means someone changed the resource meanwhile, and the sync
// reads the changes again and merges once more, never overwriting. A sync
// killed at any moment leaves both sides whole, and the next one
// converges: what it finds on both sides alike it pairs. A sync with
// nothing changed makes one request where the server keeps sync tokens
// (two where it does not: finding what the collection offers, and its
// ETags) and writes nothing but its result.
class SyncEngine {
 public:
  // store: the event file; state_dir: the folder of the sync state (created
  // 0700 when missing); now: the clock for stamps and today (unset: the
  // system's); lock_wait_seconds: how long a sync waits for another one
  // holding the state's lock.
  SyncEngine(EventStore& store, Collection& collection, std::string state_dir,
             std::function<std::time_t()> now = nullptr,
             double lock_wait_seconds = kSyncLockWaitSeconds);

  // Syncs once, both ways, and records the result in the state folder.
  // Throws brimday::Error (after recording it) when it cannot finish; what
  // was done by then is consistent on each side and the next sync converges.
  SyncResult Run();

  // For tests: called at named moments of a sync that no request marks, in
  // a round's order: "next saved" (the state the file's save leaves is
  // beside the state, the file not saved yet), "file saved" (the event file
  // holds what the server brought, and nothing is sent yet), "state saved"
  // (the state knows every write about to be sent), "sending" (nothing
  // beside the state is left), "round saved" (the round's outcome is in the
  // state). What it throws ends the sync there, as a kill.
  void AtMoment(std::function<void(const char* moment)> hook) { at_moment_ = std::move(hook); }

 private:
  class Sync;

  EventStore& store_;
  Collection& collection_;
  std::string state_dir_;
  std::function<std::time_t()> now_;
  double lock_wait_seconds_;
  std::function<void(const char* moment)> at_moment_;
};

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_ENGINE_H_
