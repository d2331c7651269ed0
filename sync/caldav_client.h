#ifndef BRIMDAY_SYNC_CALDAV_CLIENT_H_
#define BRIMDAY_SYNC_CALDAV_CLIENT_H_

// A calendar collection on a CalDAV server (RFC 4791) over HTTP: the
// Collection the sync works through, spoken with libcurl.
//
// One client is meant for one sync: all its requests go through one libcurl
// handle, so that they share one connection as long as the server keeps it
// open. Certificates are always verified (against the system's, or the one
// the person pinned for the server), redirects never followed (they
// could lead the password elsewhere), and plain http:// is refused except to
// this machine's loopback address. The password is sent with Basic
// authentication, or with Digest from the first time the server asks for
// Digest alone, and never appears in a URL or a message.
//
// Hrefs it returns, and takes, are paths on the server in the normal form of
// webdav.h's NormalPath, so that one resource always has one href whatever
// the server's spelling of it; absolute URLs on the same server are taken as
// their paths. To the server, though, a resource is named as the server
// itself last wrote it in an answer (some servers match paths byte for
// byte): the normal form only for one it never named, and the collection
// itself as its URL spells it. Only the collection's
// direct members are reported: the collection itself, sub-collections and
// anything outside it are left out. A member listed without an ETag is
// reported with an empty one, never left out: its absence is no removal.
//
// Every answer is taken only up to a limit (a larger one ends its request
// as soon as it passes it, with nothing kept beyond it), and every request
// ends by a deadline set when the client is made: one client is one sync,
// and a server that drips or never ends its answers ends the sync rather
// than holding it, and every other, up.
//
// Errors are brimday::Error (kind kOther, or kInvalidInput for a URL refused
// before any request) with the sentence a person reads.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/collection.h"
#include "sync/webdav.h"

namespace brimday {

// The most of one answer's body the client takes, counted as it arrives
// after decompression: far above what any real calendar's listing or event
// needs, far below what would exhaust the memory of the machine.
inline constexpr std::size_t kAnswerLimitBytes = std::size_t{64} << 20;

struct ClientLimits {
  // Every request ends by this long after the client was made.
  int seconds = kSyncTimeLimitSeconds;
  // The most bytes of one answer's body.
  std::size_t answer_bytes = kAnswerLimitBytes;
};

// An answer as the server gave it, to a request of Request's.
struct DavAnswer {
  long status = 0;
  std::string reason;
  std::string location;  // the Location header, as the server wrote it
  std::string body;      // empty when too_large
  bool too_large = false;
};

// The sentence for a URL at which the server has nothing (404, 410).
std::string NothingThereMessage(const std::string& url);

class CalDavClient : public Collection {
 public:
  // url: the calendar collection. user empty: no login (the server asks for
  // none). Throws Error for a URL that ParseCollectionUrl refuses; makes no
  // request. The time limit counts from here.
  CalDavClient(const std::string& url, std::string user, std::string password,
               ClientLimits limits = {});
  ~CalDavClient() override;
  CalDavClient(const CalDavClient&) = delete;
  CalDavClient& operator=(const CalDavClient&) = delete;

  CollectionInfo Probe() override;
  std::vector<RemoteItem> List() override;
  std::optional<CollectionChanges> Changes(const std::string& token) override;
  // Every href asked comes back once, with its data or with its problem:
  // the server answered something other than the resource for it, gave no
  // calendar-data, or an answer too large even for it alone. An answer too
  // large for several is asked again in halves; one that does not read (a
  // resource's text holding what XML cannot carry) is asked again one
  // resource at a time, each with a plain GET.
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override;
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override;
  WriteResult Remove(const std::string& href, const std::string& if_match) override;
  std::string HrefFor(const std::string& name) const override;

  // From the next request on, trusts the certificate pem (PEM, the one the
  // person pinned for this server: pinned_certificate.h) and nothing else
  // in place of the system's certificates. A server that shows another is
  // refused in the handshake, before anything is sent, with a message that
  // says so and how to trust a new one.
  void TrustOnly(std::string pem) { pinned_ = std::move(pem); }

  // One request of the setup's own (discovery.h) to path, a path on this
  // client's server as RequestLinePath makes it, with the client's login,
  // limits and deadline, counted in requests(). A redirect is returned as
  // it came, never followed. Throws Error as the sync's requests do when no
  // answer came.
  DavAnswer Request(const char* method, const std::string& path,
                    const std::vector<std::string>& headers, const std::string* body);
  // Throws the Error the sync words for an answer it does not expect (the
  // login refused, nothing there, a redirect, any other status).
  [[noreturn]] void Refuse(const char* method, const std::string& path,
                           const DavAnswer& answer) const;

  // The requests made so far (each one sent, whatever its answer), each time
  // it was sent: a request the server first answered with a 401 asking for
  // Digest counts twice.
  int requests() const override { return requests_; }
  // The connections opened so far: 1 for any number of requests while the
  // server keeps the connection open.
  int connections() const { return connections_; }
  // The collection's URL in normal form ("https://host/path/").
  const std::string& url() const { return url_.url; }

 private:
  struct Answer;
  struct CurlFree {
    void operator()(void* handle) const;
  };
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);

  // Sends one request to origin + path and returns the answer, whose body
  // is empty and too_large set when it passed the limit. Throws Error when
  // no answer came (the server unreachable, a certificate refused) or the
  // deadline came first (then before sending, once it has passed). Sent
  // again once with Digest when the server refuses Basic for Digest.
  Answer Send(const char* method, const std::string& path, const std::vector<std::string>& headers,
              const std::string* body);
  // Send's one exchange with the login scheme of the moment.
  Answer Exchange(const char* method, const std::string& path,
                  const std::vector<std::string>& headers, const std::string* body);
  [[noreturn]] void TimeUp() const;
  // The error for an answer no caller expects: the login refused, no such
  // collection, a redirect, any other status.
  [[noreturn]] void Fail(const char* method, const std::string& path, const Answer& answer) const;
  // The multistatus of answer (which must have status 207), read.
  Multistatus ReadAnswer(const char* method, const std::string& path, const Answer& answer);
  // The normal href of a response's href, or "" when it is not one of the
  // collection's direct members.
  std::string MemberHref(const std::string& href) const;
  // The normal path an href given to the client stands for.
  std::string PathOf(const std::string& href) const;
  // Whether a response's href names the collection itself.
  bool IsCollection(const std::string& href) const;
  // Keeps how the server wrote href, whose normal form is path.
  void Learn(const std::string& href, const std::string& path);
  // The server's own spelling of path, as the last answer naming it wrote
  // it (path itself when none did).
  std::string Spelling(const std::string& path) const;
  // Spelling(path) as it may go into a request line.
  std::string RequestPath(const std::string& path) const;
  // Get's work for paths, in normal form and each once: their items
  // appended to items.
  void Multiget(const std::vector<std::string>& paths, std::vector<RemoteItem>& items);
  // The resource at path, read with a plain GET.
  RemoteItem Fetch(const std::string& path);

  CollectionUrl url_;
  std::string user_;
  std::string password_;
  ClientLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
  // Normal path to the server's own spelling, for those it spells otherwise.
  std::map<std::string, std::string> spellings_;
  std::unique_ptr<void, CurlFree> curl_;
  // Whether the login is sent with Digest: Basic until the server asks for
  // Digest alone, Digest from then on.
  bool digest_ = false;
  // The certificate trusted alone; empty: the system's.
  std::string pinned_;
  int requests_ = 0;
  int connections_ = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_SYNC_CALDAV_CLIENT_H_
