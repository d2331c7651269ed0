#include "sync/caldav_client.h"

#include <curl/curl.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <utility>

#include "eventfile/error.h"

#ifndef BRIMDAY_VERSION
#define BRIMDAY_VERSION "unknown"
#endif

namespace brimday {

namespace {

constexpr char kXmlType[] = "Content-Type: application/xml; charset=utf-8";
// A sync-collection answer cut short (RFC 6578, 507 on the collection) is
// asked again from its token; a server that never finishes is not followed
// further than this.
constexpr int kMostSyncRounds = 1000;

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsSuccess(long status) { return status >= 200 && status < 300; }

// Text from the server made fit for a message: printable ASCII only, cut
// short.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7f) out += c;
  }
  return Excerpt(out);
}

std::string TrimmedValue(const char* data, size_t size) {
  std::string value(data, size);
  const size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  value.erase(value.find_last_not_of(" \t\r\n") + 1);
  return value.substr(first);
}

bool HasPrefix(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithScheme(const std::string& href) {
  return strncasecmp(href.c_str(), "http://", 7) == 0 ||
         strncasecmp(href.c_str(), "https://", 8) == 0;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An ETag as it may go into a header line: nothing that could end the line.
const std::string& Checked(const std::string& etag) {
  for (const char c : etag) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw Error("the server gave an ETag that cannot be sent back: " + Printable(etag));
    }
  }
  return etag;
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct CalDavClient::Answer {
  long status = 0;
  std::string reason;
  std::string body;
  std::string etag;
  std::string location;
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

// The headers of the final answer only: a status line starts a new one.
size_t CalDavClient::OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t length = size * count;
  auto& answer = *static_cast<Answer*>(user);
  if (length >= 5 && strncmp(data, "HTTP/", 5) == 0) {
    answer.etag.clear();
    answer.location.clear();
    const std::string line = TrimmedValue(data, length);
    const size_t code = line.find(' ');
    const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
    answer.reason = reason == std::string::npos ? "" : line.substr(reason + 1);
    return length;
  }
  const char* colon = static_cast<const char*>(memchr(data, ':', length));
  if (colon == nullptr) return length;
  const size_t name = static_cast<size_t>(colon - data);
  const std::string value = TrimmedValue(colon + 1, length - name - 1);
  if (name == 4 && strncasecmp(data, "etag", 4) == 0) answer.etag = value;
  if (name == 8 && strncasecmp(data, "location", 8) == 0) answer.location = value;
  return length;
}

void CalDavClient::CurlFree::operator()(void* handle) const {
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

CalDavClient::CalDavClient(const std::string& url, std::string user, std::string password)
    : url_(ParseCollectionUrl(url)), user_(std::move(user)), password_(std::move(password)) {
  InitCurl();
  curl_.reset(curl_easy_init());
  if (!curl_) throw Error("cannot start an HTTP client (out of memory)");
}

CalDavClient::~CalDavClient() {
  // The handle holds its own copy, wiped by libcurl; this one is wiped here.
  explicit_bzero(password_.data(), password_.size());
}

CalDavClient::Answer CalDavClient::Send(const char* method, const std::string& path,
                                        const std::vector<std::string>& headers,
                                        const std::string* body) {
  CURL* curl = static_cast<CURL*>(curl_.get());
  // Each request sets every option afresh; reset keeps the open connection.
  curl_easy_reset(curl);
  Answer answer;
  char error_text[CURL_ERROR_SIZE] = "";
  const std::string target = url_.origin + path;
  std::unique_ptr<curl_slist, SlistFree> header_list;
  std::vector<std::string> lines = headers;
  // Else libcurl would wait for "100 Continue" before a large body.
  lines.push_back("Expect:");
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) throw Error("out of memory");
    header_list.release();  // grown holds it
    header_list.reset(grown);
  }

  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A server that stops answering ends the sync rather than holding up the
  // daily check behind it.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brimday/" BRIMDAY_VERSION);
  // This machine's own address is never reached through a proxy.
  if (url_.loopback) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (!user_.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  ++requests_;
  const CURLcode code = curl_easy_perform(curl);
  long connects = 0;
  if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK) {
    connections_ += static_cast<int>(connects);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // Nothing of this call may outlive it in the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);

  if (code != CURLE_OK) {
    if (IsTlsFailure(code)) {
      throw Error("cannot make a safe connection to " + url_.authority + ": " +
                  Printable(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
    }
    throw Error("cannot reach " + url_.authority + ": " + curl_easy_strerror(code));
  }
  return answer;
}

void CalDavClient::Fail(const char* method, const std::string& path, const Answer& answer) const {
  const std::string target = url_.origin + path;
  switch (answer.status) {
    case 401:
      if (user_.empty()) {
        throw Error(url_.authority +
                    " asks for a user name and password; run brimday-events "
                    "sync setup again with --user");
      }
      throw Error("the server refused the login for " + user_ +
                  "; run brimday-events sync setup again");
    case 403:
      if (user_.empty()) throw Error("the server refuses access to " + target);
      throw Error("the server refuses " + user_ + " access to " + target);
    case 404:
    case 410:
      throw Error(target + " does not exist on the server");
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      throw Error("the server sends " + target + " on to " + Printable(answer.location) +
                  "; set up sync with the calendar's own URL");
    default:
      break;
  }
  std::string status = std::to_string(answer.status);
  const std::string reason = Printable(answer.reason);
  if (!reason.empty()) status += " " + reason;
  throw Error("the server answered " + std::string(method) + " " + target + " with " + status);
}

Multistatus CalDavClient::ReadAnswer(const char* method, const std::string& path,
                                     const Answer& answer) {
  if (answer.status != 207) Fail(method, path, answer);
  try {
    return ReadMultistatus(answer.body);
  } catch (const Error& e) {
    throw Error("cannot read the server's answer to " + std::string(method) + " " + url_.origin +
                path + ": " + e.what());
  }
}

std::string CalDavClient::PathOf(const std::string& href) const {
  if (!href.empty() && href.front() == '/') return NormalPath(href);
  if (!StartsWithScheme(href)) return NormalPath(url_.path + href);
  // An absolute URL: its path, when it is on this server.
  try {
    const CollectionUrl other = ParseCollectionUrl(href);
    if (strcasecmp(other.origin.c_str(), url_.origin.c_str()) != 0) return {};
    // ParseCollectionUrl ends every path with '/'; a resource's has none.
    std::string path = other.path;
    if (!href.empty() && href.back() != '/') path = WithoutTrailingSlash(path);
    return path;
  } catch (const Error&) {
    return {};
  }
}

std::string CalDavClient::MemberHref(const std::string& href) const {
  const std::string path = PathOf(href);
  if (!HasPrefix(path, url_.path) || path.size() == url_.path.size()) return {};
  const std::string name = path.substr(url_.path.size());
  if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return path;
}

bool CalDavClient::IsCollection(const std::string& href) const {
  const std::string path = PathOf(href);
  return !path.empty() && WithoutTrailingSlash(path) == WithoutTrailingSlash(url_.path);
}

std::string CalDavClient::HrefFor(const std::string& name) const {
  return url_.path + PathSegment(name);
}

CollectionInfo CalDavClient::Probe() {
  const std::string body = ProbeRequestBody();
  const Answer answer = Send("PROPFIND", url_.path, {"Depth: 0", kXmlType}, &body);
  const Multistatus status = ReadAnswer("PROPFIND", url_.path, answer);
  const DavResponse* self = nullptr;
  for (const DavResponse& response : status.responses) {
    if (IsCollection(response.href)) self = &response;
  }
  // A Depth 0 answer is about the URL asked, whatever href it gives.
  if (self == nullptr && status.responses.size() == 1) self = &status.responses.front();
  if (self == nullptr || !self->calendar) {
    throw Error(url_.url + " is not a calendar collection");
  }
  CollectionInfo info;
  info.sync_collection = self->sync_collection;
  return info;
}

std::vector<RemoteItem> CalDavClient::List() {
  const std::string body = ListRequestBody();
  const Answer answer = Send("PROPFIND", url_.path, {"Depth: 1", kXmlType}, &body);
  const Multistatus status = ReadAnswer("PROPFIND", url_.path, answer);
  std::vector<RemoteItem> items;
  for (const DavResponse& response : status.responses) {
    if (response.status != 0 && !IsSuccess(response.status)) continue;
    if (response.collection || !response.has_etag) continue;
    std::string href = MemberHref(response.href);
    if (href.empty()) continue;
    items.push_back({std::move(href), response.etag, {}, {}});
  }
  return items;
}

std::optional<CollectionChanges> CalDavClient::Changes(const std::string& token) {
  CollectionChanges changes;
  changes.token = token;
  // What each href became, in the order the server first named it; a later
  // round of a cut-short answer overrides an earlier one.
  std::map<std::string, std::optional<std::string>> latest;
  std::vector<std::string> order;
  for (int round = 0; round < kMostSyncRounds; ++round) {
    const std::string body = SyncCollectionRequestBody(changes.token);
    const Answer answer = Send("REPORT", url_.path, {"Depth: 0", kXmlType}, &body);
    if ((answer.status == 403 || answer.status == 409) && IsInvalidSyncTokenError(answer.body)) {
      return std::nullopt;
    }
    const Multistatus status = ReadAnswer("REPORT", url_.path, answer);
    if (status.sync_token.empty()) {
      throw Error("cannot read the server's answer to REPORT " + url_.url +
                  ": it gives no sync-token");
    }
    bool cut_short = false;
    for (const DavResponse& response : status.responses) {
      if (IsCollection(response.href)) {
        cut_short = cut_short || response.status == 507;
        continue;
      }
      std::string href = MemberHref(response.href);
      if (href.empty()) continue;
      std::optional<std::string> etag;
      if (response.status == 404 || response.status == 410) {
        etag = std::nullopt;
      } else if ((response.status == 0 || IsSuccess(response.status)) && response.has_etag &&
                 !response.collection) {
        etag = response.etag;
      } else {
        continue;
      }
      if (latest.count(href) == 0) order.push_back(href);
      latest[href] = std::move(etag);
    }
    const bool moved_on = status.sync_token != changes.token;
    changes.token = status.sync_token;
    if (!cut_short || !moved_on) break;
  }
  for (const std::string& href : order) {
    const std::optional<std::string>& etag = latest[href];
    if (etag) {
      changes.changed.push_back({href, *etag, {}, {}});
    } else {
      changes.removed.push_back(href);
    }
  }
  return changes;
}

std::vector<RemoteItem> CalDavClient::Get(const std::vector<std::string>& hrefs) {
  if (hrefs.empty()) return {};
  std::vector<std::string> paths;
  for (const std::string& href : hrefs) paths.push_back(PathOf(href));
  const std::string body = MultigetRequestBody(paths);
  const Answer answer = Send("REPORT", url_.path, {kXmlType}, &body);
  const Multistatus status = ReadAnswer("REPORT", url_.path, answer);
  std::vector<RemoteItem> items;
  for (const DavResponse& response : status.responses) {
    if (response.status != 0 && !IsSuccess(response.status)) continue;
    if (!response.has_calendar_data) continue;
    std::string href = MemberHref(response.href);
    if (href.empty()) continue;
    items.push_back({std::move(href), response.etag, response.calendar_data, {}});
  }
  return items;
}

PutOutcome CalDavClient::Put(const std::string& href, const std::string& data,
                             const std::string& if_match) {
  const std::string path = PathOf(href);
  if (path.empty()) {
    throw Error(href + " is not on the calendar's server", Error::Kind::kInvalidInput);
  }
  std::vector<std::string> headers = {"Content-Type: text/calendar; charset=utf-8"};
  headers.push_back(if_match.empty() ? "If-None-Match: *" : "If-Match: " + Checked(if_match));
  const Answer answer = Send("PUT", path, headers, &data);
  PutOutcome outcome;
  if (answer.status == 412) {
    outcome.result = WriteResult::kPreconditionFailed;
  } else if (IsSuccess(answer.status)) {
    // A weak ETag never matches in If-Match; the next listing tells the
    // strong one.
    if (!HasPrefix(answer.etag, "W/")) outcome.etag = answer.etag;
  } else {
    Fail("PUT", path, answer);
  }
  return outcome;
}

WriteResult CalDavClient::Remove(const std::string& href, const std::string& if_match) {
  const std::string path = PathOf(href);
  if (path.empty()) {
    throw Error(href + " is not on the calendar's server", Error::Kind::kInvalidInput);
  }
  // Never removed unconditionally: someone may have changed it meanwhile.
  if (if_match.empty()) {
    throw Error("a resource is removed only by its ETag", Error::Kind::kInvalidInput);
  }
  const Answer answer = Send("DELETE", path, {"If-Match: " + Checked(if_match)}, nullptr);
  if (answer.status == 412) return WriteResult::kPreconditionFailed;
  if (answer.status == 404 || answer.status == 410) return WriteResult::kGone;
  if (!IsSuccess(answer.status)) Fail("DELETE", path, answer);
  return WriteResult::kDone;
}

}  // namespace brimday
