#ifndef BRIMDAY_SYNC_SYNC_PLAN_H_
#define BRIMDAY_SYNC_SYNC_PLAN_H_

// What one round of a sync decides, apart from doing it: given what both
// sides last agreed on (the state), what the server holds now and what the
// file holds now, what goes into the file and what goes to the server. No
// collection, no file and no clock: today is passed in, and the engine
// (sync_engine.h) reads both sides and applies the plan. docs/
// sync-algorithm.md tells the same rules for a person.
//
// The decision runs in three steps:
//   1. Matching: each event the state knows (paired, or kept here apart
//      from a resource the file cannot hold) is found in the file, pass by
//      pass: an event that already is what the server changed it to, the
//      same fields, the same UID, the same message, the same kind and day
//      (MatchEvents).
//   2. What each side did to it since (ServerDid, FileDid), and the one
//      action the table of Decide gives for the pair.
//   3. The file's events no one knows, and the server's resources no one
//      knows, paired when they hold the same fields, else each a new one
//      for the other side.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/event.h"
#include "sync/sync_item.h"
#include "sync/sync_state.h"

namespace brimday {

// A resource the listing showed new or changed, with its text.
struct Fetched {
  std::string href;
  std::string etag;
  std::string data;
  ResourceText text;
};

// What changed on the server since the state.
struct RemoteChanges {
  std::map<std::string, Fetched> changed;  // new or changed, by href
  std::set<std::string> gone;              // the state's hrefs no longer there
  // Listed new or changed but not given, or not readable: why, by href.
  // Never taken for removed; the next sync reads them again.
  std::map<std::string, std::string> unread;
  std::string token;  // the collection's token now
  bool full = false;  // everything there is was listed
};

// What the server did to one event the state knows.
enum class ServerDid {
  kNothing,     // the resource reads as agreed (its ETag may have changed)
  kChanged,     // it reads as other fields now
  kCannotHold,  // it changed into what the file cannot hold
  kStillCannotHold,  // it is still what the file could not hold last time
  kRemoved,
  kUnread,  // changed, but what into is not known this time
};

// What the file did to one event the state knows.
enum class FileDid {
  kNothing,
  // Moved on to a later date, all else but the acknowledgement the same: a
  // repeating event the check moved on once its day had come.
  kMovedOn,
  kChanged,
  // Gone from the file before its day: a person removed it.
  kRemoved,
  // A one-off event gone from the file on or after its day: the check
  // removed it, finished. The server keeps it: it is history there.
  kFinished,
};

// What is done with one event the state knows.
enum class Action {
  kKeep,              // nothing to do
  kSendChange,        // the file's version goes to the server
  kRemoveThere,       // removed on the server (only when unchanged there)
  kForget,            // neither side changes; the pairing ends
  kTakeChange,        // the server's version goes into the file
  kTakeMovedChange,   // the server's version, on the date the check moved to
  kBringBack,         // the server's version comes back into the file
  kPaired,            // the same change on both sides: nothing written
  kBothKept,          // both versions kept, the conflict named
  kKeepApart,         // the file's event stays as it is, unpaired, named
  kRemoveHere,        // removed from the file
  kSendAsNew,         // the file's version goes to the server as a new one
  kWait,              // as last agreed, until the server gives it
};

// The table: the one action for what each side did. Some cells need a
// detail the table cannot see, which MakePlan settles (a conflict that is
// the same change on both sides, a finished event the server moved on to a
// day still to come).
Action Decide(ServerDid server, FileDid file);

// How the server holds one of the state's events now.
struct ServerSide {
  ServerDid did = ServerDid::kNothing;
  std::string etag;             // the ETag now (but kRemoved, kUnread)
  std::string uid;              // kChanged, kCannotHold: the resource's UID now
  SyncFields fields;            // kChanged
  std::string summary, reason;  // kCannotHold, kStillCannotHold
};

// One event of the file as the sync sees it.
struct Local {
  Event event;
  std::optional<SyncFields> fields;  // when the server can be given it
  std::string why_not;               // else why not
  bool taken = false;                // matched to one of the state's events
};

// The file's events as the sync sees them.
std::vector<Local> LocalsOf(std::vector<Event> events);

// What the sync knows of an event both sides held: the state's paired
// events, then the file's events it keeps apart from a resource the file
// cannot hold (as a paired event whose fields are the file's).
std::vector<PairedEvent> KnownEvents(const SyncState& state);

// How the server holds each of KnownEvents(state) now. A resource reads as
// agreed when it does on the reading day (sync_item.h's ReadingDay), or on
// the agreed date itself: a series the check moved on past today still
// comes round on it.
std::vector<ServerSide> ServerSides(const SyncState& state, const RemoteChanges& remote,
                                    DateValue today, const DateSettings& settings);

// For each of known, the index in locals of the file's event it is, or -1;
// those found are marked taken. server: ServerSides of known.
std::vector<int> MatchEvents(const std::vector<PairedEvent>& known,
                             const std::vector<ServerSide>& server, std::vector<Local>& locals);

// What the file did to agreed, now local (nullptr: gone from the file).
FileDid FileDidTo(const SyncFields& agreed, const SyncFields* local, DateValue today);

// What one round does in the file and then on the server.
struct Plan {
  std::map<int, std::optional<SyncFields>> edits;  // by event number; nullopt: removed
  std::vector<SyncFields> adds;
  // The state as the file's save leaves it, before anything is sent.
  std::vector<PairedEvent> events;
  std::vector<SkippedResource> skipped;
  struct Change {
    PairedEvent entry;
    SyncFields fields;
    // The resource's text as the server holds it, when this round read it
    // (else the engine fetches it).
    std::string data;
  };
  std::vector<Change> changes;
  std::vector<PairedEvent> removals;
  std::vector<SyncFields> news;
  // The UID and href each of news gets, chosen before anything is sent.
  std::vector<std::pair<std::string, std::string>> new_names;
  int added_here = 0, changed_here = 0, removed_here = 0;
  std::vector<SyncNote> conflicts, not_representable, not_sent;
};

// The plan of one round. locals: the file's events (LocalsOf), marked taken
// as they are matched.
Plan MakePlan(const SyncState& state, const RemoteChanges& remote,
              const std::vector<ServerSide>& server, std::vector<Local>& locals, DateValue today,
              const DateSettings& settings);

// What the sync tells of an event of the file (its message as the file
// holds it): shown as "Dentist, 20/12/2026: why", the date in the form of
// whoever shows it.
SyncNote Note(const std::string& message, std::optional<DateValue> due, std::string why);
// A resource as a person finds it named: what the server wrote in it shown
// on one line, cut short, and why.
SyncNote NamedResource(const std::string& href, const std::string& summary,
                       const std::string& reason);
// The UID a new resource of fields is given (before any suffix that keeps
// it apart from the server's).
std::string NewUid(const SyncFields& fields);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_PLAN_H_
