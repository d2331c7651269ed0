#ifndef BRIMDAY_SYNC_SYNC_STATE_H_
#define BRIMDAY_SYNC_SYNC_STATE_H_

// What the sync remembers between two syncs: for each event both sides
// hold, where it lies on the server and what both sides last agreed it is.
// The event file has no ids, so this is how a sync tells a change from an
// addition and a removal on either side.
//
// The state lives in a folder of its own (created 0700), as text in the file
// "state", saved atomically (temporary file, fsync, rename, fsync of the
// folder) while the sync holds the lock on the file "lock" beside it. The
// text is versioned and keeps every byte of every field: a message may hold
// any byte the event file can, an href anything the server sends.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/record_flags.h"
#include "eventfile/text_forms.h"
#include "sync/state_text.h"
#include "sync/sync_result.h"

namespace brimday {

// The fields of an event the sync carries across, in the event file's own
// form (the message as the file's bytes).
struct SyncFields {
  DateValue due_date = 0;
  int32_t warn_days = 0;
  EventKind kind = EventKind::kOnce;
  bool acknowledged = false;
  std::string message;

  bool operator==(const SyncFields& o) const {
    return due_date == o.due_date && warn_days == o.warn_days && kind == o.kind &&
           acknowledged == o.acknowledged && message == o.message;
  }
  bool operator!=(const SyncFields& o) const { return !(*this == o); }
};

// An event both sides hold: the resource at href, whose ETag was etag and
// whose UID is uid when both sides last agreed that it is fields. etag is
// empty when the server did not tell it (the next sync reads the resource).
struct PairedEvent {
  std::string href;
  std::string etag;
  std::string uid;
  SyncFields fields;
};

// A resource this program cannot hold as an event, left as it is on the
// server: read again only when its ETag changes. summary and reason name it
// to a person.
struct SkippedResource {
  std::string href;
  std::string etag;
  std::string uid;
  std::string summary;
  std::string reason;
  // The file's event this resource was paired with until only the server
  // changed it into what the file cannot hold: kept in the file as it was
  // (following the check's moves), unpaired, and never sent while the
  // resource stays so.
  std::optional<SyncFields> kept;
};

// A write to the server recorded in the state before it is sent, so that
// the next sync, whatever moment this one was killed at, tells from the
// server whether it landed: the resource at href holds fields once it has.
struct SentWrite {
  std::string href;
  // A new resource (which may then not exist); else a change of the state's
  // event at href.
  bool create = false;
  std::string uid;  // create: the new resource's UID
  SyncFields fields;
};

// The event file as a sync last saw it: on day, whole as read (its text's
// Fingerprint), and, when stamp is not empty, with that FileStamp; a sync
// that finds it so on the same day and the server unchanged has nothing to
// do.
struct FileSeen {
  DateValue day = 0;  // 0: not seen
  std::string stamp;
  uint64_t fingerprint = 0;

  bool operator==(const FileSeen& o) const {
    return day == o.day && stamp == o.stamp && fingerprint == o.fingerprint;
  }
};

// While a sync saves the event file: what the save puts in and takes out,
// and the file's fingerprint before and after it. Held by the state as the
// save leaves it, saved beside the state ("state.next") before the file is
// saved: the next sync tells from the file whether the save landed.
struct FileSave {
  uint64_t before = 0;
  uint64_t after = 0;
  std::vector<SyncFields> put_in;
  std::vector<SyncFields> taken_out;
};

struct SyncState {
  // What the state was made for: the event file's absolute path and the
  // collection's path. A state is never used with another pair, since its
  // events would all look removed on one side.
  std::string event_file;
  std::string collection;
  // The collection's sync token (RFC 6578) as of the last sync; empty when
  // the server offers none.
  std::string token;
  std::vector<PairedEvent> events;
  std::vector<SkippedResource> skipped;
  // Conflicts a sync found and kept both versions of, not yet told by a
  // sync that finished: saved before the file's save, so a sync killed
  // after it still has them told by the next one.
  std::vector<SyncNote> conflicts;
  // Writes to the server sent, or about to be, since the state was saved.
  std::vector<SentWrite> sending;
  FileSeen seen;
  std::optional<FileSave> file_save;  // only in "state.next"

  bool Empty() const { return token.empty() && events.empty() && skipped.empty(); }
  // Nothing for a sync to tell or find out beyond what changed.
  bool Settled() const { return conflicts.empty() && sending.empty() && !file_save; }
};

// What a state's first lines tell, read without the rest: enough to know
// that a sync has nothing to do.
struct SyncStateHead {
  std::string event_file;
  std::string collection;
  std::string token;
  FileSeen seen;
  bool settled = false;
  // ListingFingerprint of the hrefs and ETags the state knows.
  uint64_t listing = 0;
};

// The state's text, and the state read from it. ReadSyncState throws Error
// with a sentence naming where (path, line) for text that is not a whole
// state of a version this program reads: a damaged state is never taken for
// an empty one, which would pair nothing and double every event.
std::string WriteSyncState(const SyncState& state);
SyncState ReadSyncState(std::string_view text, const std::string& path);
// The head of a state's text (which may be cut short after it); nullopt for
// a state of an earlier version, which has none. Error as above.
std::optional<SyncStateHead> ReadSyncStateHead(std::string_view text, const std::string& path);

// A 64-bit FNV-1a hash of bytes, continued from seed.
uint64_t Fingerprint(std::string_view bytes, uint64_t seed = 14695981039346656037ull);
// The fingerprint of pairs of (href, ETag) in any order.
uint64_t ListingFingerprint(std::vector<std::pair<std::string, std::string>> pairs);
// The file at path as stat tells it ("" when it cannot): changes whenever
// the file is replaced or written.
std::string FileStamp(const std::string& path);

// The sync state folder, locked for as long as the object lives (flock on
// "lock"; another process waiting for it waits up to lock_wait_seconds, then
// gets Error "another sync is running..."). Creates the folder (and missing
// parents) with mode 0700.
class SyncStateFolder {
 public:
  SyncStateFolder(std::string folder, double lock_wait_seconds);
  ~SyncStateFolder();
  SyncStateFolder(const SyncStateFolder&) = delete;
  SyncStateFolder& operator=(const SyncStateFolder&) = delete;

  // The saved state; an empty one when none was saved.
  SyncState Load();
  // The saved state's head alone; nullopt when there is none (or it is of an
  // earlier version).
  std::optional<SyncStateHead> LoadHead();
  // Saves state atomically, unless it is what the folder already holds.
  void Save(const SyncState& state);
  // The state as a save of the event file leaves it (with its file_save),
  // kept beside the state until that save is known to have landed or not.
  std::optional<SyncState> LoadNext();
  void SaveNext(const SyncState& state);
  void RemoveNext();
  bool HasNext() const;
  // Records result as the last sync's, atomically.
  void SaveResult(const SyncResult& result);
  // Removes the state and the last result.
  void Remove();

  const std::string& folder() const { return folder_; }

 private:
  void RemoveStaleTemporaries();

  std::string folder_;
  int lock_fd_ = -1;
  std::string saved_text_;  // what "state" holds, as Load read it or Save wrote it
};

// Removes the sync state and the recorded result (the events stay), once
// no sync holds the state's lock.
void ForgetSyncState(const std::string& state_dir);

// How long a sync waits for another one to finish.
inline constexpr double kSyncLockWaitSeconds = 60;

// The files of the folder (and kSyncResultFile).
inline constexpr char kSyncStateFile[] = "state";
inline constexpr char kSyncNextFile[] = "state.next";
inline constexpr char kSyncLockFile[] = "lock";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_STATE_H_
