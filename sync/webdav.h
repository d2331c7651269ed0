#ifndef BRIMDAY_SYNC_WEBDAV_H_
#define BRIMDAY_SYNC_WEBDAV_H_

// What the CalDAV client needs of WebDAV (RFC 4918) apart from HTTP itself:
// the collection's URL taken apart and checked, hrefs in one normal form,
// request bodies, and multistatus answers read with libxml2. Kept apart from
// the client so that each part can be tried on plain strings.

#include <string>
#include <string_view>
#include <vector>

namespace brimday {

// The URL of a calendar collection, taken apart.
struct CollectionUrl {
  std::string origin;     // "https://host[:port]": where every request goes
  std::string host;       // as the URL names it ("[::1]" for an IPv6 address)
  std::string authority;  // host, with ":port" when the URL gives one
  std::string path;       // in the normal form of NormalPath, ending in '/'
  // The path as the URL wrote it ("/" when it writes none), only what no
  // request line may hold raw percent-encoded: the collection is asked for
  // by this, since a server that answers at the person's spelling may not
  // answer at another.
  std::string request_path;
  std::string url;  // origin + path: the URL messages name
  bool loopback = false;
};

// Takes url apart. Throws Error (kInvalidInput) for a URL that is not
// http(s), that names a user or a password (they never belong in a URL, which
// is stored and shown), or that is plain http to a host other than this
// machine's loopback address: a password sent in clear, and events anyone
// on the way may read or change.
CollectionUrl ParseCollectionUrl(const std::string& url);

// Whether host (as a URL names it) is a loopback address of this machine:
// 127.0.0.0/8, ::1, or the name "localhost".
bool IsLoopbackHost(std::string_view host);

// A URL path in one normal form, so that two spellings of one resource
// compare equal: every byte but the unreserved ones (letters, digits,
// "-._~") and '/' percent-encoded with capital hex digits, every other
// escape undone. An encoded '/' (%2F) stays encoded, being no separator.
std::string NormalPath(std::string_view path);

// path (or an href) as it may go into a request line or a URL, spelt as
// given otherwise: nothing of it can end the line or start a query or a
// fragment (bytes outside printable ASCII, '?', '#' and a '%' that starts no
// escape are percent-encoded).
std::string RequestLinePath(std::string_view path);

// name as one segment of a path in the same normal form ('/' encoded too).
std::string PathSegment(std::string_view name);

// text escaped for an XML element's content.
std::string XmlText(std::string_view text);

// reference (an href or a Location header, absolute or relative) resolved
// against the absolute URL base; empty when it does not read as a URL.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// The bodies of the client's requests (XML, UTF-8).
// PROPFIND at depth 0: the collection's resourcetype and supported reports.
std::string ProbeRequestBody();
// PROPFIND at depth 1: every member's resourcetype and ETag.
std::string ListRequestBody();
// REPORT sync-collection (RFC 6578) of the members' ETags since token
// (empty: everything there is).
std::string SyncCollectionRequestBody(std::string_view token);
// REPORT calendar-multiget (RFC 4791) of the ETags and data at paths.
std::string MultigetRequestBody(const std::vector<std::string>& paths);

// PROPFIND at depth 0 of discovery (RFC 4791, RFC 5397): what the resource
// is, its display name and components, and the account's principal and
// calendar home.
std::string DiscoveryRequestBody();
// PROPFIND at depth 1 of a calendar home: each member's resourcetype,
// display name and components.
std::string HomeListRequestBody();
// MKCALENDAR of a calendar for events named display_name.
std::string MakeCalendarRequestBody(std::string_view display_name);

// One <response> of a multistatus answer, with the properties this program
// asks for, each only from a <propstat> whose status is 2xx.
struct DavResponse {
  std::string href;  // as the server wrote it
  int status = 0;    // its own <status>: 0 when it has none, -1 when unreadable
  bool has_etag = false;
  std::string etag;
  bool collection = false;       // resourcetype holds DAV:collection
  bool calendar = false;         // resourcetype holds CalDAV's calendar
  bool sync_collection = false;  // supported-report-set offers sync-collection
  bool has_calendar_data = false;
  std::string calendar_data;
  std::string displayname;                  // empty when it gives none
  std::string principal;                    // current-user-principal's href
  std::vector<std::string> calendar_homes;  // calendar-home-set's hrefs
  // supported-calendar-component-set: whether it was given, and whether it
  // names VEVENT.
  bool has_components = false;
  bool holds_events = false;
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string sync_token;  // the multistatus's own <sync-token> (RFC 6578)
};

// Reads a multistatus answer. Throws Error (kInvalidInput) with the reason
// for text that is not well-formed XML, whose root is not DAV:multistatus,
// or that has a document type declaration (which no answer needs and whose
// entities could only make a small answer huge). Nothing is fetched: no
// external entity, no DTD.
Multistatus ReadMultistatus(std::string_view xml);

// Whether xml is a DAV:error naming the precondition DAV:valid-sync-token:
// the server no longer knows the sync token it was given (RFC 6578).
bool IsInvalidSyncTokenError(std::string_view xml);

// The status code of a status line such as "HTTP/1.1 404 Not Found"; 0 when
// it reads as none.
int StatusCodeOf(std::string_view status_line);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_WEBDAV_H_
