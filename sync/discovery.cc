#include "sync/discovery.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <utility>

#include "eventfile/error.h"
#include "sync/shown_text.h"

namespace brimday {

namespace {

constexpr char kXmlType[] = "Content-Type: application/xml; charset=utf-8";
// Servers send .well-known/caldav on once or twice; a chain longer than
// this goes round in a circle.
constexpr int kMostRedirects = 5;
// A new calendar's name is a name, not a text.
constexpr size_t kMostNameBytes = 200;
constexpr size_t kMostSlugBytes = 40;
// MKCALENDAR refused as "there already" for a name the home's listing did
// not show (made meanwhile, or hidden from this user): the next names
// tried before giving up.
constexpr int kMostTakenNames = 3;

bool IsSuccess(long status) { return status >= 200 && status < 300; }

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsMissing(long status) { return status == 404 || status == 410; }

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The last segment of a URL's path, its escapes undone.
std::string LastSegment(const std::string& url) {
  std::string path = WithoutTrailingSlash(url);
  const size_t slash = path.rfind('/');
  return Unescaped(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::optional<CollectionUrl> TryParse(const std::string& url) {
  if (url.empty()) return std::nullopt;
  try {
    return ParseCollectionUrl(url);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The URL an href in an answer from base names, made fit for a request.
std::string UrlOf(const std::string& base, const std::string& href) {
  return ResolveUrl(base, RequestLinePath(href));
}

// The response of a multistatus about the resource at url: the one whose
// href names it, else the only one there is.
const DavResponse* SelfOf(const Multistatus& status, const std::string& url) {
  const std::optional<CollectionUrl> at = TryParse(url);
  for (const DavResponse& response : status.responses) {
    const std::optional<CollectionUrl> named = TryParse(UrlOf(url, response.href));
    if (at && named && WithoutTrailingSlash(named->path) == WithoutTrailingSlash(at->path)) {
      return &response;
    }
  }
  return status.responses.size() == 1 ? &status.responses.front() : nullptr;
}

std::string NameOf(const DavResponse& response, const std::string& url) {
  return response.displayname.empty() ? LastSegment(url) : response.displayname;
}

std::string Quoted(const std::string& name) { return "'" + ShownText(name, kShownNameChars) + "'"; }

std::string NameList(const std::vector<FoundCalendar>& calendars) {
  std::string list;
  for (const FoundCalendar& calendar : calendars) {
    list += (list.empty() ? "" : ", ") + Quoted(calendar.name);
  }
  return list;
}

}  // namespace

bool RedirectAllowed(const CollectionUrl& from, const CollectionUrl& to) {
  if (strcasecmp(from.host.c_str(), to.host.c_str()) != 0) return false;
  if (strncasecmp(to.origin.c_str(), "https://", 8) == 0) return true;
  return strcasecmp(from.origin.c_str(), to.origin.c_str()) == 0;
}

std::string CalendarSlug(std::string_view name) {
  std::string slug;
  bool gap = false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (letter || (c >= 'A' && c <= 'Z')) {
      if (gap && !slug.empty()) slug += '-';
      if (slug.size() >= kMostSlugBytes) break;
      slug += letter ? c : static_cast<char>(c - 'A' + 'a');
      gap = false;
    } else {
      gap = true;
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "calendar" : slug;
}

const FoundCalendar& PickCalendar(const std::vector<FoundCalendar>& calendars,
                                  const std::string& name) {
  std::vector<const FoundCalendar*> picked;
  for (const FoundCalendar& calendar : calendars) {
    if (calendar.name == name) picked.push_back(&calendar);
  }
  if (picked.empty()) {
    for (const FoundCalendar& calendar : calendars) {
      if (LastSegment(calendar.url) == name) picked.push_back(&calendar);
    }
  }
  if (picked.size() == 1) return *picked.front();
  if (picked.empty()) {
    throw Error("no calendar found is named " + Quoted(name) + "; the calendars found are " +
                    NameList(calendars),
                Error::Kind::kInvalidInput);
  }
  std::string urls;
  for (const FoundCalendar* calendar : picked) {
    urls += (urls.empty() ? "" : ", ") + ShownText(calendar->url, kShownNameChars);
  }
  throw Error("several calendars are named " + Quoted(name) + " (" + urls +
                  "); give sync setup the URL of the one to use",
              Error::Kind::kInvalidInput);
}

void CheckCalendarName(const std::string& name) {
  if (name.empty()) throw Error("a new calendar needs a name", Error::Kind::kInvalidInput);
  if (name.size() > kMostNameBytes) {
    throw Error("a calendar's name may have at most " + std::to_string(kMostNameBytes) + " bytes",
                Error::Kind::kInvalidInput);
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      throw Error("a calendar's name cannot hold control characters (" +
                      ShownText(name, kShownNameChars) + ")",
                  Error::Kind::kInvalidInput);
    }
  }
}

struct CalendarDiscovery::Reply {
  std::string url;  // where the answer came from, after the redirects followed
  DavAnswer answer;
};

struct CalendarDiscovery::Home {
  std::string url;
  std::vector<std::string> segments;  // of its members, in lower case
};

CalendarDiscovery::CalendarDiscovery(std::string url, std::string user, std::string password,
                                     ClientLimits limits)
    : url_(std::move(url)),
      user_(std::move(user)),
      password_(std::move(password)),
      limits_(limits) {
  ParseCollectionUrl(url_);
}

CalendarDiscovery::~CalendarDiscovery() { explicit_bzero(password_.data(), password_.size()); }

int CalendarDiscovery::requests() const {
  int n = 0;
  for (const auto& [origin, client] : clients_) n += client->requests();
  return n;
}

CalDavClient& CalendarDiscovery::ClientFor(const CollectionUrl& url) {
  for (auto& [origin, client] : clients_) {
    if (strcasecmp(origin.c_str(), url.origin.c_str()) == 0) return *client;
  }
  clients_.emplace_back(
      url.origin, std::make_unique<CalDavClient>(url.origin + "/", user_, password_, limits_));
  if (!pinned_.empty()) clients_.back().second->TrustOnly(pinned_);
  return *clients_.back().second;
}

CalendarDiscovery::Reply CalendarDiscovery::Ask(const char* method, const std::string& url,
                                                const std::vector<std::string>& headers,
                                                const std::string& body) {
  std::string at = url;
  for (int redirects = 0;; ++redirects) {
    const CollectionUrl target = ParseCollectionUrl(at);
    DavAnswer answer = ClientFor(target).Request(method, target.request_path, headers, &body);
    if (!IsRedirect(answer.status) || strcmp(method, "PROPFIND") != 0) {
      return {at, std::move(answer)};
    }
    const std::string next = ResolveUrl(at, answer.location);
    const std::optional<CollectionUrl> to = TryParse(next);
    // Checked here, before anything goes there: libcurl's own following
    // would take the login along wherever the server points.
    if (!to || !RedirectAllowed(target, *to)) {
      throw Error("the server sends " + ShownText(at, kShownNameChars) + " on to " +
                  ShownText(answer.location, kShownNameChars) +
                  "; Brimday follows a server only to https:// on the same host (" + target.host +
                  "), so that the password goes nowhere else: set up sync with the calendar's "
                  "own URL");
    }
    if (redirects == kMostRedirects) {
      throw Error("the server sends " + ShownText(url, kShownNameChars) + " on more than " +
                  std::to_string(kMostRedirects) +
                  " times; set up sync with the calendar's own URL");
    }
    at = next;
  }
}

void CalendarDiscovery::Refuse(const char* method, const Reply& reply) {
  const CollectionUrl at = ParseCollectionUrl(reply.url);
  ClientFor(at).Refuse(method, at.request_path, reply.answer);
}

Multistatus CalendarDiscovery::Read(const char* method, const Reply& reply) {
  if (reply.answer.too_large) {
    throw Error("the server's answer to " + std::string(method) + " " + reply.url +
                " is too large");
  }
  try {
    return ReadMultistatus(reply.answer.body);
  } catch (const Error& e) {
    throw Error("cannot read the server's answer to " + std::string(method) + " " + reply.url +
                ": " + e.what());
  }
}

void CalendarDiscovery::Note(const DavResponse& response, const std::string& base) {
  if (principal_.empty() && !response.principal.empty()) {
    principal_ = UrlOf(base, response.principal);
  }
  if (home_urls_.empty()) {
    for (const std::string& home : response.calendar_homes) {
      const std::string url = UrlOf(base, home);
      if (!url.empty()) home_urls_.push_back(url);
    }
  }
}

void CalendarDiscovery::Explore(bool want_home) {
  const std::vector<std::string> depth0 = {"Depth: 0", kXmlType};
  const bool server_address = ParseCollectionUrl(url_).path == "/";
  if (!explored_) {
    explored_ = true;
    Reply first = Ask("PROPFIND", url_, depth0, DiscoveryRequestBody());
    // A server that asks no login may still refuse the account's own
    // properties (the principal, the calendar home) to someone it does not
    // know (Radicale does): what the URL is, it tells all the same.
    if (first.answer.status == 401) first = Ask("PROPFIND", url_, depth0, HomeListRequestBody());
    const long status = first.answer.status;
    if (status == 401) Refuse("PROPFIND", first);
    // Nothing where the person pointed: no calendar of the account's can
    // stand in for it. The server's bare address may have nothing of its
    // own, though, and .well-known is asked.
    if (IsMissing(status) && !server_address) throw Error(NothingThereMessage(first.url));
    if (status == 207) {
      const Multistatus answer = Read("PROPFIND", first);
      if (const DavResponse* self = SelfOf(answer, first.url)) {
        if (IsMissing(self->status) && !server_address) {
          throw Error(NothingThereMessage(first.url));
        }
        if (self->calendar && (self->status == 0 || IsSuccess(self->status))) {
          if (self->has_components && !self->holds_events) {
            throw Error(first.url +
                        " is a calendar for tasks or notes, not for events; give the URL of "
                        "one for events, or the server's address");
          }
          given_calendar_ = FoundCalendar{first.url, NameOf(*self, first.url)};
        }
        Note(*self, first.url);
      }
    } else if (!IsSuccess(status) && !IsMissing(status)) {
      // Said only when nothing else leads to the calendars.
      try {
        Refuse("PROPFIND", first);
      } catch (const Error& e) {
        failure_ = e;
      }
    }
  }
  if ((given_calendar_ && !want_home) || explored_homes_) return;
  explored_homes_ = true;

  if (home_urls_.empty() && principal_.empty()) {
    const Reply known = Ask("PROPFIND", ParseCollectionUrl(url_).origin + "/.well-known/caldav",
                            depth0, DiscoveryRequestBody());
    if (known.answer.status == 401) Refuse("PROPFIND", known);
    if (known.answer.status == 207) {
      for (const DavResponse& response : Read("PROPFIND", known).responses) {
        Note(response, known.url);
      }
    }
  }
  if (home_urls_.empty() && !principal_.empty()) {
    const Reply principal = Ask("PROPFIND", principal_, depth0, DiscoveryRequestBody());
    if (principal.answer.status != 207) Refuse("PROPFIND", principal);
    const Multistatus answer = Read("PROPFIND", principal);
    if (const DavResponse* self = SelfOf(answer, principal.url)) {
      Note(*self, principal.url);
    }
  }
  for (const std::string& home : home_urls_) ListHome(home);
  std::sort(calendars_.begin(), calendars_.end(),
            [](const FoundCalendar& a, const FoundCalendar& b) {
              const std::string x = Lower(a.name), y = Lower(b.name);
              if (x != y) return x < y;
              return a.name != b.name ? a.name < b.name : a.url < b.url;
            });
}

void CalendarDiscovery::ListHome(const std::string& url) {
  const Reply reply = Ask("PROPFIND", url, {"Depth: 1", kXmlType}, HomeListRequestBody());
  if (reply.answer.status != 207) Refuse("PROPFIND", reply);
  const Multistatus answer = Read("PROPFIND", reply);
  const CollectionUrl home_url = ParseCollectionUrl(reply.url);
  Home home{reply.url, {}};
  for (const DavResponse& response : answer.responses) {
    if (response.status != 0 && !IsSuccess(response.status)) continue;
    const std::string member_url = UrlOf(reply.url, response.href);
    const std::optional<CollectionUrl> member = TryParse(member_url);
    // A calendar on another server would take the password there.
    if (!member || !RedirectAllowed(home_url, *member)) continue;
    if (WithoutTrailingSlash(member->path) == WithoutTrailingSlash(home_url.path)) continue;
    home.segments.push_back(Lower(LastSegment(member->path)));
    if (!response.calendar || (response.has_components && !response.holds_events)) continue;
    calendars_.push_back({member_url, NameOf(response, member_url)});
  }
  homes_.push_back(std::move(home));
}

std::vector<FoundCalendar> CalendarDiscovery::Find() {
  Explore(/*want_home=*/false);
  if (given_calendar_) return {*given_calendar_};
  if (homes_.empty()) {
    if (failure_) throw *failure_;
    throw Error("found no calendars at " + url_ +
                ": the server tells neither of a calendar there nor where the account's "
                "calendars are; set up sync with the calendar's own URL");
  }
  if (calendars_.empty()) {
    throw Error("found no calendar for events at " + homes_.front().url +
                "; brimday-events sync setup --create NAME makes one");
  }
  return calendars_;
}

FoundCalendar CalendarDiscovery::Create(const std::string& name) {
  CheckCalendarName(name);
  Explore(/*want_home=*/true);
  if (homes_.empty()) {
    if (failure_) throw *failure_;
    throw Error(
        "cannot make a calendar: the server does not tell where the account's "
        "calendars are at " +
        url_ + "; make it with another program and give its URL");
  }
  for (const FoundCalendar& calendar : calendars_) {
    if (calendar.name == name) {
      throw Error("a calendar named " + Quoted(name) + " is there already (" +
                      ShownText(calendar.url, kShownNameChars) +
                      "); --calendar uses it, or --create another name makes a new one",
                  Error::Kind::kInvalidInput);
    }
  }
  Home& home = homes_.front();
  const std::string slug = CalendarSlug(name);
  const std::string folder = home.url.back() == '/' ? home.url : home.url + "/";
  int taken = 0;
  for (int n = 1;; ++n) {
    const std::string segment = n == 1 ? slug : slug + "-" + std::to_string(n);
    if (std::find(home.segments.begin(), home.segments.end(), segment) != home.segments.end()) {
      continue;
    }
    const std::string url = folder + segment + "/";
    const Reply reply = Ask("MKCALENDAR", url, {kXmlType}, MakeCalendarRequestBody(name));
    if (IsSuccess(reply.answer.status)) {
      FoundCalendar made{url, name};
      calendars_.push_back(made);
      return made;
    }
    const bool there_already = reply.answer.status == 405 || reply.answer.status == 409;
    if (!there_already || ++taken > kMostTakenNames) Refuse("MKCALENDAR", reply);
    home.segments.push_back(segment);
  }
}

}  // namespace brimday
