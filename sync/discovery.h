#ifndef BRIMDAY_SYNC_DISCOVERY_H_
#define BRIMDAY_SYNC_DISCOVERY_H_

// Finding the calendars of an account on a CalDAV server from whatever
// address a person has for it: the server's own (https://cloud.example.org),
// any URL of the account, or a calendar's URL. The way is RFC 6764's and
// RFC 4791's: a calendar collection is used as it is; otherwise the URL
// itself, then /.well-known/caldav, is asked for DAV:current-user-principal,
// the principal for CALDAV:calendar-home-set, and the home for its members.
// Only calendars that may hold events count (those whose
// supported-calendar-component-set names VEVENT, or that give none).
//
// Redirects are followed only to https:// on the same host (or within one
// origin): the password, which goes with every request, never reaches
// another server, and nothing is asked of a server a redirect names
// elsewhere. Every request goes through a CalDavClient of that origin, so
// that the login, the limits and the certificate checks are the sync's own.
//
// Errors are brimday::Error with the sentence a person reads.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "sync/caldav_client.h"
#include "sync/webdav.h"

namespace brimday {

struct FoundCalendar {
  // Where it is: the URL given, as the person wrote it, when that is the
  // calendar; else its href as the server wrote it, on the server's origin.
  std::string url;
  // Its display name as the server gave it; the last segment of its path
  // (its escapes undone) when it gives none.
  std::string name;
};

// Whether discovery follows a redirect from `from` to `to`: the same host
// (as the URLs name it, in any case), and either https:// (to any port: the
// certificate proves the host) or the very origin of `from` (plain http://
// only where it already was, which ParseCollectionUrl allows to loopback
// alone). Never from https:// down to http://.
bool RedirectAllowed(const CollectionUrl& from, const CollectionUrl& to);

// The path segment of a new calendar named name: its ASCII letters and
// digits, lower case, every other run of characters one '-', none at
// either end, at most 40 bytes; "calendar" when nothing is left.
std::string CalendarSlug(std::string_view name);

// The calendar of calendars that name picks: the one whose display name is
// name, else the one whose URL's last path segment (its escapes undone) is.
// Throws Error (kInvalidInput) naming those there are when none does, and
// naming the URLs of those that do when several do.
const FoundCalendar& PickCalendar(const std::vector<FoundCalendar>& calendars,
                                  const std::string& name);

// Throws Error (kInvalidInput) unless name can be a new calendar's display
// name: not empty, at most 200 bytes, no control characters.
void CheckCalendarName(const std::string& name);

class CalendarDiscovery {
 public:
  // url: what the person gave, as CheckCollectionUrl takes it (Error
  // kInvalidInput otherwise); user empty: no login. Makes no request.
  CalendarDiscovery(std::string url, std::string user, std::string password,
                    ClientLimits limits = {});
  ~CalendarDiscovery();
  CalendarDiscovery(const CalendarDiscovery&) = delete;
  CalendarDiscovery& operator=(const CalendarDiscovery&) = delete;

  // The calendars for events url leads to: url alone when it is a calendar
  // collection; else those of the account's calendar home, by name. Throws
  // Error when the server refuses the login, has nothing at url (a URL
  // other than the server's own address), names no calendar home, or has
  // no calendar for events there; and when url is a calendar that holds no
  // events.
  std::vector<FoundCalendar> Find();

  // Makes a new calendar for events named name (MKCALENDAR, with that
  // display name) in the account's calendar home, found as Find finds it
  // (also when url is a calendar), at a path segment of CalendarSlug(name)
  // that no member of the home has, and returns it. Throws Error
  // (kInvalidInput) for a name CheckCalendarName refuses or that a calendar
  // there has already (a second one would be no help to tell them apart),
  // and Error when the server names no calendar home or refuses.
  FoundCalendar Create(const std::string& name);

  // Trusts the certificate pem (the one the person pinned for the server:
  // pinned_certificate.h) and nothing else on every request from now on,
  // as CalDavClient::TrustOnly does.
  void TrustOnly(std::string pem) { pinned_ = std::move(pem); }

  // The requests made so far, to every origin.
  int requests() const;

 private:
  struct Reply;
  struct Home;

  // method on url with headers and body, following the redirects
  // RedirectAllowed allows (PROPFIND only), at most a few.
  Reply Ask(const char* method, const std::string& url, const std::vector<std::string>& headers,
            const std::string& body);
  // The client for requests to url's origin, made at the first.
  CalDavClient& ClientFor(const CollectionUrl& url);
  [[noreturn]] void Refuse(const char* method, const Reply& reply);
  // The multistatus of a 207 reply, read.
  Multistatus Read(const char* method, const Reply& reply);
  // Finds what Find and Create need: the calendar at url, or (with
  // want_home, or when url is none) the account's homes and calendars.
  void Explore(bool want_home);
  // The principal and homes a response names, resolved against base.
  void Note(const DavResponse& response, const std::string& base);
  void ListHome(const std::string& url);

  std::string url_;
  std::string user_;
  std::string password_;
  ClientLimits limits_;
  std::string pinned_;
  std::vector<std::pair<std::string, std::unique_ptr<CalDavClient>>> clients_;
  bool explored_ = false;
  bool explored_homes_ = false;
  std::optional<FoundCalendar> given_calendar_;
  // What the URL given answered, when it refused and nothing else led on.
  std::optional<Error> failure_;
  std::string principal_;
  std::vector<std::string> home_urls_;
  std::vector<Home> homes_;
  std::vector<FoundCalendar> calendars_;
};

}  // namespace brimday

#endif  // BRIMDAY_SYNC_DISCOVERY_H_
