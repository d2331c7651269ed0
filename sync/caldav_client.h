#ifndef BRIMDAY_SYNC_CALDAV_CLIENT_H_
#define BRIMDAY_SYNC_CALDAV_CLIENT_H_

// A calendar collection on a CalDAV server (RFC 4791) over HTTP: the
// Collection the sync works through, spoken with libcurl.
//
// One client is meant for one sync: all its requests go through one libcurl
// handle, so that they share one connection as long as the server keeps it
// open. Certificates are always verified, redirects never followed (they
// could lead the password elsewhere), and plain http:// is refused except to
// this machine's loopback address. The password is sent with Basic
// authentication and never appears in a URL or a message.
//
// Hrefs it returns, and takes, are paths on the server in the normal form of
// webdav.h's NormalPath, so that one resource always has one href whatever
// the server's spelling of it; absolute URLs on the same server are taken as
// their paths. Only the collection's direct members are reported: the
// collection itself, sub-collections and anything outside it are left out.
//
// Errors are brimday::Error (kind kOther, or kInvalidInput for a URL refused
// before any request) with the sentence a person reads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/collection.h"
#include "sync/webdav.h"

namespace brimday {

class CalDavClient : public Collection {
 public:
  // url: the calendar collection. user empty: no login (the server asks for
  // none). Throws Error for a URL that ParseCollectionUrl refuses; makes no
  // request.
  CalDavClient(const std::string& url, std::string user, std::string password);
  ~CalDavClient() override;
  CalDavClient(const CalDavClient&) = delete;
  CalDavClient& operator=(const CalDavClient&) = delete;

  CollectionInfo Probe() override;
  std::vector<RemoteItem> List() override;
  std::optional<CollectionChanges> Changes(const std::string& token) override;
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override;
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override;
  WriteResult Remove(const std::string& href, const std::string& if_match) override;
  std::string HrefFor(const std::string& name) const override;

  // The requests made so far (each one sent, whatever its answer).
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

  // Sends one request to origin + path and returns the answer. Throws Error
  // when no answer came (the server unreachable, a certificate refused).
  Answer Send(const char* method, const std::string& path, const std::vector<std::string>& headers,
              const std::string* body);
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

  CollectionUrl url_;
  std::string user_;
  std::string password_;
  std::unique_ptr<void, CurlFree> curl_;
  int requests_ = 0;
  int connections_ = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_SYNC_CALDAV_CLIENT_H_
