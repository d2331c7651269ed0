#ifndef BRIMDAY_SYNC_COLLECTION_H_
#define BRIMDAY_SYNC_COLLECTION_H_

// A calendar collection on a CalDAV server (RFC 4791), as the sync sees it:
// resources named by their href, each one iCalendar object with its ETag.
// The sync engine works through this interface alone; the CalDAV client
// speaks it over HTTP, and the tests' in-memory collection speaks it too.
//
// Every call is one request (Get of several hrefs too: calendar-multiget).
// Errors are brimday::Error with the sentence a person reads: the server
// unreachable, the login refused, a URL that is not a calendar collection,
// an answer the client cannot read.

#include <optional>
#include <string>
#include <vector>

namespace brimday {

// One resource of the collection. data is its iCalendar text when the call
// that returned it fetched it, else empty.
struct RemoteItem {
  // The path on the server, one spelling for one resource (the CalDAV
  // client undoes the server's own percent-encoding into one normal form),
  // so that equal hrefs are the same resource.
  std::string href;
  std::string etag;  // with its quotes, as the server sent it
  std::string data;
  // Set by Get for a resource it asked for and could not read (the server
  // answered 404 for it, gave no calendar-data, an answer too large or that
  // does not read): why, in words a person reads. data is then empty.
  std::string problem;
};

// How long one sync may take in all, whoever runs it (the companion, the
// window through it, the daily timer): a server that drips its answers ends
// the sync by then rather than holding it, and every other sync, up.
inline constexpr int kSyncTimeLimitSeconds = 240;

// What the collection is, found once per sync before anything else.
struct CollectionInfo {
  // The server answers REPORT sync-collection (RFC 6578) here.
  bool sync_collection = false;
};

// The changes since a sync token (RFC 6578).
struct CollectionChanges {
  std::string token;                  // the token to give next time
  std::vector<RemoteItem> changed;    // added or changed: href and etag
  std::vector<std::string> removed;   // hrefs
};

// The outcome of a conditional write or removal.
enum class WriteResult {
  kDone,
  kPreconditionFailed,  // 412: someone changed (or created) it meanwhile
  kGone,                // 404 on a removal: it was already removed
};

struct PutOutcome {
  WriteResult result = WriteResult::kDone;
  // The new ETag when the server sent one with its answer (else empty: the
  // next listing tells it).
  std::string etag;
};

class Collection {
 public:
  virtual ~Collection() = default;

  // Checks that the URL names a calendar collection and what it offers.
  virtual CollectionInfo Probe() = 0;
  // Every resource's href and etag (PROPFIND, Depth 1), no data.
  virtual std::vector<RemoteItem> List() = 0;
  // What changed since token (empty token: everything there is), hrefs and
  // etags, no data. std::nullopt when the server no longer knows the token
  // (RFC 6578's valid-sync-token precondition): list everything instead.
  virtual std::optional<CollectionChanges> Changes(const std::string& token) = 0;
  // The resources at hrefs with their data (calendar-multiget REPORT). An
  // href that cannot be read comes back with its problem set, or is left
  // out; either way the caller takes it for a resource it could not read
  // this time, never for one removed (only a listing tells a removal).
  virtual std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) = 0;
  // Writes data at href: only when its etag is still if_match, or, with an
  // empty if_match, only when nothing is there yet (If-None-Match: *).
  virtual PutOutcome Put(const std::string& href, const std::string& data,
                         const std::string& if_match) = 0;
  // Removes href only when its etag is still if_match.
  virtual WriteResult Remove(const std::string& href, const std::string& if_match) = 0;
  // The href a new resource named name (no slashes) gets in this collection;
  // HrefFor("") is the collection's own path, which the sync state records
  // to know its collection.
  virtual std::string HrefFor(const std::string& name) const = 0;
  // The requests made so far, each one sent whatever its answer: what a sync
  // cost is the difference.
  virtual int requests() const = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_SYNC_COLLECTION_H_
