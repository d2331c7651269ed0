#ifndef BRIMDAY_TOOLS_BACKGROUND_SYNC_H_
#define BRIMDAY_TOOLS_BACKGROUND_SYNC_H_

// The sync that follows a change: a change to the event file of the sync
// setup, by brimday-events or the event window, brings one sync a few
// seconds later, in a process of its own that outlives the program that made
// the change (brimday-events sync --after-change, in a session of its own).
// Several changes in a row, from any number of processes, bring one sync:
// each change touches a stamp in the sync state folder, and one process at a
// time (it holds a lock beside the stamp) waits until no change has come for
// kSyncSoonSeconds, then syncs. The sync's own lock keeps it apart from any
// other sync.

#include <string>

#include "tools/events_tool.h"
#include "tools/sync_commands.h"

namespace brimday {

// How long after the last change the sync starts.
inline constexpr int kSyncSoonSeconds = 5;
// The longest the sync waits for the changes to stop: a long run of changes
// is synced on the way too.
inline constexpr int kSyncSoonMostSeconds = 60;

// The files of the sync state folder it uses.
inline constexpr char kChangedStampFile[] = "changed";
inline constexpr char kWaitingLockFile[] = "waiting";
inline constexpr char kBackgroundLogFile[] = "background.log";

// After a change to the event file changed_file (empty: the file of the
// setup): when sync is set up for that very file and wanted
// (BackgroundSyncWanted), touches the stamp and, unless a process waits
// already, starts `program sync --after-change` in a session of its own, its
// standard streams on /dev/null, and returns at once. Does nothing else, and
// starts nothing, when sync is not set up (beyond reading that there is no
// setup), not wanted or set up for another file. Throws Error when the
// stamp cannot be touched or the process cannot be started.
void SyncSoon(const SyncPlaces& places, const std::string& changed_file,
              const std::string& program);

// The started process's work: returns 0 at once when another process waits
// already; otherwise waits until no change has come for kSyncSoonSeconds (or
// kSyncSoonMostSeconds have passed), then, if sync is still set up and
// wanted, syncs as brimday-events sync does, what it tells written to
// background.log in the sync state folder (replaced each time).
int SyncAfterChanges(const SyncPlaces& places, ToolEnvironment& env);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_BACKGROUND_SYNC_H_
