#include "sync/caldav_client.h"

#include <curl/curl.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "eventfile/error.h"
#include "sync/pinned_certificate.h"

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
// A request that ended this close to the deadline by a timeout ended by it.
constexpr std::chrono::milliseconds kDeadlineSlack{100};

using Clock = std::chrono::steady_clock;

constexpr char kTooLarge[] = "the server's answer is too large";

// Global setup runs once per process, however many clients are made. The constructor calls this
// before curl_easy_init, which would otherwise do the setup itself.
void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsSuccess(long status) { return status >= 200 && status < 300; }

// Text from the server made fit for a message: printable ASCII only, cut
// short.
// Why a connection to the server failed, as the end of a sentence.
std::string WhyUnreachable(CURL* curl, CURLcode code) {
  long os_error = 0;
  if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error) != CURLE_OK) os_error = 0;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "no computer of that name is known";
    case CURLE_COULDNT_CONNECT:
      if (os_error == ECONNREFUSED) return "the connection was refused";
      if (os_error == ENETUNREACH || os_error == EHOSTUNREACH) {
        return "the network does not reach it";
      }
      return "no connection could be made";
    case CURLE_OPERATION_TIMEDOUT: return "it did not answer in time";
    case CURLE_GOT_NOTHING: return "it closed the connection without an answer";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return "the connection broke off";
    default: {
      std::string why = curl_easy_strerror(code);
      if (!why.empty()) why[0] = static_cast<char>(::tolower(static_cast<unsigned char>(why[0])));
      return why;
    }
  }
}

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
  // Works on a counted buffer, since libcurl's header data has no terminating zero. Once a first
  // non-blank is found a last one exists too, so the erase below cannot meet npos.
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

// Keeps the last '/' of a root path: "/cal/" becomes "/cal", but "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An ETag as it may go into a header line: nothing that could end the line.
const std::string& Checked(const std::string& etag) {
  for (const char c : etag) {
    // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20. The cast
    // lets them through, so only real control characters are refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw Error("the server gave an ETag that cannot be sent back: " + Printable(etag));
    }
  }
  return etag;
}

// Picks out the failures of the TLS handshake, certificate checks and certificate files, so that
// Send can word them differently from a server that cannot be reached.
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

// Lets a unique_ptr own the header list, so it is freed on each way out of Send, the throwing ones
// included.
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A span of time as a message names it: "4 minutes", "90 seconds".
std::string Duration(int seconds) {
  if (seconds >= 60 && seconds % 60 == 0) {
    const int minutes = seconds / 60;
    return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
  }
  return seconds == 1 ? "1 second" : std::to_string(seconds) + " seconds";
}

RemoteItem Unread(const std::string& href, std::string problem) {
  RemoteItem item;
  item.href = href;
  item.problem = std::move(problem);
  return item;
}

}  // namespace

struct CalDavClient::Answer {
  long status = 0;
  std::string reason;
  std::string body;
  std::string etag;
  std::string location;
  size_t limit = 0;
  bool too_large = false;
  // The answers that came, the final one and any before it (a 401 that
  // libcurl answered itself with a login): what went over the wire.
  int answers = 0;
  // The login schemes the server offered with a 401 (CURLAUTH_* bits).
  long logins_offered = 0;
};

// The body up to the limit. Past it the transfer ends there and then: a
// compressed answer is inflated piece by piece as it arrives, so neither an
// endless answer nor a small one that inflates to gigabytes is ever held.
size_t CalDavClient::OnBody(char* data, size_t size, size_t count, void* user) {
  auto& answer = *static_cast<Answer*>(user);
  const size_t length = size * count;
  if (length > answer.limit - answer.body.size()) {
    answer.too_large = true;
    return 0;
  }
  // Grown as std::string would, but never beyond the limit.
  if (answer.body.capacity() - answer.body.size() < length) {
    answer.body.reserve(
        std::min(answer.limit, std::max(answer.body.size() + length, 2 * answer.body.capacity())));
  }
  answer.body.append(data, length);
  return length;
}

// The headers of the final answer only: a status line starts a new one.
size_t CalDavClient::OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t length = size * count;
  auto& answer = *static_cast<Answer*>(user);
  if (length >= 5 && strncmp(data, "HTTP/", 5) == 0) {
    answer.etag.clear();
    answer.location.clear();
    const std::string line = TrimmedValue(data, length);
    const size_t code = line.find(' ');
    // "100 Continue" and its like come before an answer, not for a request.
    if (code == std::string::npos || line.compare(code + 1, 1, "1") != 0) ++answer.answers;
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

CalDavClient::CalDavClient(const std::string& url, std::string user, std::string password,
                           ClientLimits limits)
    : url_(ParseCollectionUrl(url)),
      user_(std::move(user)),
      password_(std::move(password)),
      limits_(limits),
      deadline_(Clock::now() + std::chrono::seconds(limits.seconds)) {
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
  Answer answer = Exchange(method, path, headers, body);
  // Basic goes first, so that a server that takes it (Radicale, DAViCal)
  // is asked each request once; the password never travels in clear, the
  // URL being https or to this machine. One that asks for Digest alone
  // (SabreDAV, Baikal) gets it from then on: its 401 gave libcurl the nonce,
  // which the handle keeps, so only this first request is asked twice.
  if (answer.status == 401 && !digest_ && !user_.empty() &&
      (answer.logins_offered & CURLAUTH_DIGEST) != 0 &&
      (answer.logins_offered & CURLAUTH_BASIC) == 0) {
    digest_ = true;
    answer = Exchange(method, path, headers, body);
  }
  return answer;
}

CalDavClient::Answer CalDavClient::Exchange(const char* method, const std::string& path,
                                            const std::vector<std::string>& headers,
                                            const std::string* body) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) TimeUp();
  CURL* curl = static_cast<CURL*>(curl_.get());
  // Each request sets every option it uses afresh, without curl_easy_reset:
  // that would also drop the Digest nonce the handle keeps.
  Answer answer;
  answer.limit = limits_.answer_bytes;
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
  SetTrust(curl, pinned_);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A server that stops answering ends the sync rather than holding up the
  // daily check behind it.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // One that keeps answering, however slowly, ends it by the deadline.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brimday/" BRIMDAY_VERSION);
  // This machine's own address is never reached through a proxy.
  if (url_.loopback) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (!user_.empty()) {
    // One scheme alone: with several, libcurl would first ask each request
    // without a login to learn which the server takes.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                     static_cast<long>(digest_ ? CURLAUTH_DIGEST : CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
  }
  // A plain request unless there is a body; either way the method is ours.
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(curl);
  // Counted sent even when no answer came.
  requests_ += std::max(1, answer.answers);
  long connects = 0;
  if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK) {
    connections_ += static_cast<int>(connects);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status == 401)
    curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &answer.logins_offered);
  // Nothing of this call may outlive it in the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));

  if (answer.too_large) {
    // Whatever came is of no use, and gives its memory back now.
    std::string().swap(answer.body);
    return answer;
  }
  if (code != CURLE_OK) {
    if (code == CURLE_OPERATION_TIMEDOUT && deadline_ - Clock::now() < kDeadlineSlack) TimeUp();
    if (IsTlsFailure(code)) {
      const std::string why =
          Printable(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
      if (code == CURLE_PEER_FAILED_VERIFICATION && !pinned_.empty()) {
        throw Error("cannot make a safe connection to " + url_.authority +
                    ": its certificate is not the one you trusted for it (" + why +
                    "); if the server's certificate was changed, trust the new one with "
                    "brimday-events sync setup --trust-certificate " +
                    url_.url);
      }
      if (code == CURLE_PEER_FAILED_VERIFICATION) {
        throw Error("cannot make a safe connection to " + url_.authority + ": " + why +
                    "; if it is your own server's certificate, brimday-events sync setup "
                    "--trust-certificate " +
                    url_.url + " shows it for you to trust");
      }
      throw Error("cannot make a safe connection to " + url_.authority + ": " + why);
    }
    throw Error("Could not reach the calendar server at " + url_.authority + ": " +
                WhyUnreachable(curl, code));
  }
  return answer;
}

void CalDavClient::TimeUp() const {
  throw Error("the sync took longer than " + Duration(limits_.seconds) +
              " and was stopped; what it had done is kept, and the next sync goes on from there");
}

namespace {

// "404 Not Found", or "404" alone when the server gives no reason.
std::string StatusText(long status, const std::string& reason) {
  std::string text = std::to_string(status);
  const std::string printable = Printable(reason);
  if (!printable.empty()) text += " " + printable;
  return text;
}

}  // namespace

std::string NothingThereMessage(const std::string& url) {
  return url + " does not exist on the server";
}

DavAnswer CalDavClient::Request(const char* method, const std::string& path,
                                const std::vector<std::string>& headers, const std::string* body) {
  Answer answer = Send(method, path, headers, body);
  DavAnswer reply;
  reply.status = answer.status;
  reply.reason = std::move(answer.reason);
  reply.location = std::move(answer.location);
  reply.body = std::move(answer.body);
  reply.too_large = answer.too_large;
  return reply;
}

void CalDavClient::Refuse(const char* method, const std::string& path,
                          const DavAnswer& reply) const {
  Answer answer;
  answer.status = reply.status;
  answer.reason = reply.reason;
  answer.location = reply.location;
  Fail(method, path, answer);
}

void CalDavClient::Fail(const char* method, const std::string& path, const Answer& answer) const {
  const std::string target = url_.origin + path;
  switch (answer.status) {
    case 401:
      if (answer.logins_offered != 0 &&
          (answer.logins_offered & (CURLAUTH_BASIC | CURLAUTH_DIGEST)) == 0) {
        throw Error(url_.authority +
                    " asks for a kind of login Brimday cannot give: it offers neither Basic "
                    "nor Digest");
      }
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
      throw Error(NothingThereMessage(target));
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
  throw Error("the server answered " + std::string(method) + " " + target + " with " +
              StatusText(answer.status, answer.reason));
}

Multistatus CalDavClient::ReadAnswer(const char* method, const std::string& path,
                                     const Answer& answer) {
  if (answer.status != 207) Fail(method, path, answer);
  if (answer.too_large) {
    throw Error("the server's answer to " + std::string(method) + " " + url_.origin + path +
                " is too large");
  }
  try {
    return ReadMultistatus(answer.body);
  } catch (const Error& e) {
    throw Error("cannot read the server's answer to " + std::string(method) + " " + url_.origin +
                path + ": " + e.what());
  }
}

// Brings an href to a path on this server, or gives an empty string when it lies elsewhere or
// cannot be parsed. With the collection at "/cal/", the relative "a.ics" is read as "/cal/a.ics".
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

// Accepts only direct members and gives an empty string for the rest. Under "/cal/", "/cal/a.ics"
// is kept, while "/cal/" itself, "/cal/sub/a.ics" and "/calendar/a.ics" are not; the last fails
// because the collection's path ends in '/'.
std::string CalDavClient::MemberHref(const std::string& href) const {
  const std::string path = PathOf(href);
  if (!HasPrefix(path, url_.path) || path.size() == url_.path.size()) return {};
  const std::string name = path.substr(url_.path.size());
  if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return path;
}

void CalDavClient::Learn(const std::string& href, const std::string& path) {
  std::string spelling;
  if (!href.empty() && href.front() == '/') {
    spelling = href;
  } else if (!StartsWithScheme(href)) {
    spelling = url_.path + href;
  } else {
    // On this server (MemberHref made sure): the path after the authority.
    const size_t slash = href.find('/', href.find("://") + 3);
    if (slash == std::string::npos) return;
    spelling = href.substr(slash);
  }
  if (spelling == path) {
    spellings_.erase(path);
  } else {
    spellings_[path] = std::move(spelling);
  }
}

std::string CalDavClient::Spelling(const std::string& path) const {
  const auto it = spellings_.find(path);
  return it == spellings_.end() ? path : it->second;
}

std::string CalDavClient::RequestPath(const std::string& path) const {
  // The server's spelling names the same path as the normal form (its
  // normal form is path), so only what no request line may hold raw is
  // encoded: nothing of it can end the line or start a query.
  return RequestLinePath(Spelling(path));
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
  const Answer answer = Send("PROPFIND", url_.request_path, {"Depth: 0", kXmlType}, &body);
  const Multistatus status = ReadAnswer("PROPFIND", url_.request_path, answer);
  const DavResponse* self = nullptr;
  for (const DavResponse& response : status.responses) {
    if (IsCollection(response.href)) self = &response;
  }
  // A Depth 0 answer is about the URL asked, whatever href it gives.
  if (self == nullptr && status.responses.size() == 1) self = &status.responses.front();
  // Some servers (Xandikos) answer for a URL where they have nothing with a
  // multistatus whose one response is a 404.
  if (self != nullptr && (self->status == 404 || self->status == 410)) {
    throw Error(NothingThereMessage(url_.origin + url_.request_path));
  }
  if (self == nullptr || !self->calendar) {
    throw Error(url_.url + " is not a calendar collection");
  }
  CollectionInfo info;
  info.sync_collection = self->sync_collection;
  return info;
}

std::vector<RemoteItem> CalDavClient::List() {
  const std::string body = ListRequestBody();
  const Answer answer = Send("PROPFIND", url_.request_path, {"Depth: 1", kXmlType}, &body);
  const Multistatus status = ReadAnswer("PROPFIND", url_.request_path, answer);
  std::vector<RemoteItem> items;
  for (const DavResponse& response : status.responses) {
    if (response.status != 0 && !IsSuccess(response.status)) continue;
    // Without an ETag it is listed all the same: the sync fetches it rather
    // than take it for removed.
    if (response.collection) continue;
    std::string href = MemberHref(response.href);
    if (href.empty()) continue;
    Learn(response.href, href);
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
    const Answer answer = Send("REPORT", url_.request_path, {"Depth: 0", kXmlType}, &body);
    if ((answer.status == 403 || answer.status == 409) && IsInvalidSyncTokenError(answer.body)) {
      return std::nullopt;
    }
    // Xandikos answers a token it does not know (its calendar made again
    // under the same URL) with 500: a listing tells what is there, and
    // fails in its turn if the server is broken.
    if (answer.status == 500 && round == 0 && !token.empty()) return std::nullopt;
    const Multistatus status = ReadAnswer("REPORT", url_.request_path, answer);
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
      Learn(response.href, href);
      std::optional<std::string> etag;
      if (response.status == 404 || response.status == 410) {
        etag = std::nullopt;
      } else if ((response.status == 0 || IsSuccess(response.status)) && !response.collection) {
        // An empty ETag when it gives none: changed, to be fetched.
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
  std::vector<RemoteItem> items;
  std::vector<std::string> paths;
  std::set<std::string> asked;
  for (const std::string& href : hrefs) {
    const std::string path = PathOf(href);
    if (path.empty()) {
      items.push_back(Unread(href, "it is not on the calendar's server"));
    } else if (asked.insert(path).second) {
      paths.push_back(path);
    }
  }
  if (!paths.empty()) Multiget(paths, items);
  return items;
}

void CalDavClient::Multiget(const std::vector<std::string>& paths, std::vector<RemoteItem>& items) {
  std::vector<std::string> spelled;
  for (const std::string& path : paths) spelled.push_back(Spelling(path));
  const std::string body = MultigetRequestBody(spelled);
  Answer answer = Send("REPORT", url_.request_path, {kXmlType}, &body);
  if (answer.status != 207) Fail("REPORT", url_.request_path, answer);
  if (answer.too_large) {
    if (paths.size() == 1) {
      items.push_back(Unread(paths.front(), kTooLarge));
      return;
    }
    // In halves, down to one resource alone: one too large to give keeps
    // none of the others out.
    const auto middle = paths.begin() + static_cast<std::ptrdiff_t>(paths.size() / 2);
    Multiget({paths.begin(), middle}, items);
    Multiget({middle, paths.end()}, items);
    return;
  }
  Multistatus status;
  try {
    status = ReadMultistatus(answer.body);
  } catch (const Error&) {
    // Most likely one resource's text holds what XML cannot carry (a raw
    // control character): as plain text, each on its own, the others still
    // come, and that one as well as the server gives it.
    std::string().swap(answer.body);
    for (const std::string& path : paths) items.push_back(Fetch(path));
    return;
  }
  std::map<std::string, DavResponse*> answered;
  for (DavResponse& response : status.responses) {
    const std::string href = MemberHref(response.href);
    if (href.empty()) continue;
    Learn(response.href, href);
    answered.emplace(href, &response);
  }
  for (const std::string& path : paths) {
    const auto it = answered.find(path);
    if (it == answered.end()) {
      items.push_back(Unread(path, "the server's answer left it out"));
      continue;
    }
    DavResponse& response = *it->second;
    if (response.status != 0 && !IsSuccess(response.status)) {
      items.push_back(Unread(path, response.status > 0
                                       ? "the server did not give it (it answered " +
                                             std::to_string(response.status) + ")"
                                       : "the server did not give it"));
    } else if (!response.has_calendar_data) {
      items.push_back(Unread(path, "the server gave no calendar data for it"));
    } else {
      items.push_back({path, response.etag, std::move(response.calendar_data), {}});
    }
  }
}

RemoteItem CalDavClient::Fetch(const std::string& path) {
  const std::string target = RequestPath(path);
  Answer answer = Send("GET", target, {"Accept: text/calendar"}, nullptr);
  if (answer.status == 401) Fail("GET", target, answer);
  if (!IsSuccess(answer.status)) {
    return Unread(path, "the server did not give it (it answered " +
                            StatusText(answer.status, answer.reason) + ")");
  }
  if (answer.too_large) return Unread(path, kTooLarge);
  return {path, answer.etag, std::move(answer.body), {}};
}

PutOutcome CalDavClient::Put(const std::string& href, const std::string& data,
                             const std::string& if_match) {
  if (PathOf(href).empty()) {
    throw Error(href + " is not on the calendar's server", Error::Kind::kInvalidInput);
  }
  const std::string path = RequestPath(PathOf(href));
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
  if (PathOf(href).empty()) {
    throw Error(href + " is not on the calendar's server", Error::Kind::kInvalidInput);
  }
  const std::string path = RequestPath(PathOf(href));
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
