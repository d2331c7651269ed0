// Finding an account's calendars: the rules on their own (which redirect is
// followed, a new calendar's path segment, which calendar a name picks,
// what an answer's discovery properties read as), and discovery against a
// server with scripted answers, for what a real one does not do on
// request: a redirect to another host, a chain without end, a calendar
// home listing calendars of every kind.
#include "sync/discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "sync/webdav.h"
#include "tests/sync/scripted_server.h"

namespace brimday {
namespace {

using test::HttpAnswer;
using test::MultistatusAnswer;
using test::ScriptedServer;

constexpr char kPassword[] = "Pw-n0t-shown";

std::string Multistatus(const std::string& inside) {
  return "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns='DAV:' "
         "xmlns:C='urn:ietf:params:xml:ns:caldav'>" +
         inside + "</multistatus>";
}

// A response of href with the properties prop (inside <prop>), 200 OK.
std::string Response(const std::string& href, const std::string& prop) {
  return "<response><href>" + href + "</href><propstat><prop>" + prop +
         "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// The request line of each request the server had.
std::vector<std::string> RequestLines(const ScriptedServer& server) {
  std::vector<std::string> lines;
  for (const std::string& request : server.requests()) {
    lines.push_back(request.substr(0, request.find("\r\n")));
  }
  return lines;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
    text.replace(at, what.size(), with);
  }
  return text;
}

TEST(Discovery, ARedirectIsFollowedOnlyToTheSameHostOverHttps) {
  static const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"https://cloud.example.org/.well-known/caldav", "https://cloud.example.org/dav/", true},
      {"https://cloud.example.org/", "https://CLOUD.example.org:8443/dav/", true},
      {"http://127.0.0.1:5232/", "http://127.0.0.1:5232/ann/", true},
      {"http://127.0.0.1:5232/", "https://127.0.0.1/ann/", true},
      {"http://localhost/", "http://localhost:80/ann/", true},
      {"https://cloud.example.org/", "https://evil.example.net/dav/", false},
      {"https://cloud.example.org/", "https://example.org/dav/", false},
      {"http://127.0.0.1:5232/", "http://127.0.0.1:5233/ann/", false},
      {"http://127.0.0.1:5232/", "http://localhost:5232/ann/", false},
      {"https://127.0.0.1/", "http://127.0.0.1/ann/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.allowed, RedirectAllowed(ParseCollectionUrl(c.from), ParseCollectionUrl(c.to)))
        << c.from << " -> " << c.to;
  }
}

TEST(Discovery, ANewCalendarsSegmentIsASafeSlugOfItsName) {
  static const struct {
    const char* name;
    const char* slug;
  } cases[] = {
      {"Brimday reminders", "brimday-reminders"},
      {"  Work / Home!! 2027 ", "work-home-2027"},
      {"../../etc", "etc"},
      {"Caf\xC3\xA9 Cr\xC3\xA8me", "caf-cr-me"},
      {"\xD0\x9D\xD0\xB0\xD0\xBF\xD0\xBE", "calendar"},
      {"%?#/ ", "calendar"},
      {"abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij",
       "abcdefghij-abcdefghij-abcdefghij-abcdefg"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slug, CalendarSlug(c.name)) << c.name;
}

TEST(Discovery, ANamePicksByDisplayNameThenByLastSegment) {
  const std::vector<FoundCalendar> calendars = {
      {"https://h/dav/ann/work/", "Work"},
      {"https://h/dav/ann/home/", "Family"},
      {"https://h/dav/ann/caf%C3%A9/", "Caf\xC3\xA9"},
      {"https://h/dav/ann/old/", "Shared"},
      {"https://h/dav/bob/shared/", "Shared"},
      {"https://h/dav/ann/family/", "Older family"},
  };
  static const struct {
    const char* name;
    const char* url;
  } picks[] = {
      {"Work", "https://h/dav/ann/work/"},
      {"work", "https://h/dav/ann/work/"},
      // A display name wins over another calendar's segment.
      {"Family", "https://h/dav/ann/home/"},
      {"family", "https://h/dav/ann/family/"},
      {"caf\xC3\xA9", "https://h/dav/ann/caf%C3%A9/"},
  };
  for (const auto& p : picks) EXPECT_EQ(p.url, PickCalendar(calendars, p.name).url) << p.name;

  EXPECT_EQ(
      "no calendar found is named 'Nope'; the calendars found are 'Work', 'Family', "
      "'Caf\xC3\xA9', 'Shared', 'Shared', 'Older family'",
      Message([&] { PickCalendar(calendars, "Nope"); }));
  EXPECT_EQ(
      "several calendars are named 'Shared' (https://h/dav/ann/old/, https://h/dav/bob/shared/); "
      "give sync setup the URL of the one to use",
      Message([&] { PickCalendar(calendars, "Shared"); }));
}

TEST(Discovery, ANewCalendarsNameIsChecked) {
  static const struct {
    std::string name;
    const char* message;
  } cases[] = {
      {"", "a new calendar needs a name"},
      {std::string(201, 'x'), "a calendar's name may have at most 200 bytes"},
      {"Work\nX-INJECTED", "a calendar's name cannot hold control characters (Work\\nX-INJECTED)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, Message([&] { CheckCalendarName(c.name); })) << c.name;
  }
  CheckCalendarName("Brimday & <reminders>");
}

TEST(Discovery, AnAnswersDiscoveryPropertiesRead) {
  const brimday::Multistatus status = ReadMultistatus(Multistatus(
      "<response><href>/dav/</href><propstat><prop><displayname> Home </displayname>"
      "<current-user-principal><href>/principals/ann/</href></current-user-principal>"
      "<C:calendar-home-set><href>/cal/ann/</href><href>https://h/other/</href>"
      "</C:calendar-home-set></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
      "<response><href>/cal/ann/tasks/</href><propstat><prop><C:supported-calendar-component-set>"
      "<C:comp name='VTODO'/></C:supported-calendar-component-set></prop>"
      "<status>HTTP/1.1 200 OK</status></propstat></response>"
      "<response><href>/cal/ann/work/</href><propstat><prop><C:supported-calendar-component-set>"
      "<C:comp name='VTODO'/><C:comp name='vevent'/></C:supported-calendar-component-set>"
      "</prop><status>HTTP/1.1 200 OK</status></propstat></response>"
      "<response><href>/anon/</href><propstat><prop><current-user-principal>"
      "<unauthenticated/></current-user-principal><displayname>Lost</displayname>"
      "<C:supported-calendar-component-set><C:comp name='VEVENT'/>"
      "</C:supported-calendar-component-set></prop><status>HTTP/1.1 404 Not Found</status>"
      "</propstat></response>"));
  ASSERT_EQ(4u, status.responses.size());
  const DavResponse& home = status.responses[0];
  EXPECT_EQ("Home", home.displayname);
  EXPECT_EQ("/principals/ann/", home.principal);
  EXPECT_EQ((std::vector<std::string>{"/cal/ann/", "https://h/other/"}), home.calendar_homes);
  EXPECT_FALSE(home.has_components);
  EXPECT_TRUE(status.responses[1].has_components);
  EXPECT_FALSE(status.responses[1].holds_events);
  EXPECT_TRUE(status.responses[2].holds_events);
  // What a failed propstat holds is not the resource's.
  const DavResponse& lost = status.responses[3];
  EXPECT_EQ("", lost.principal);
  EXPECT_EQ("", lost.displayname);
  EXPECT_FALSE(lost.has_components);
}

TEST(Discovery, AUrlIsAskedForAsWrittenAndHrefsResolveAgainstTheirAnswer) {
  static const struct {
    const char* url;
    const char* request_path;
    const char* path;
  } urls[] = {
      {"https://h/dav/%7eann/cal", "/dav/%7eann/cal", "/dav/~ann/cal/"},
      {"https://h", "/", "/"},
      {"https://h/Cal%2Fx/", "/Cal%2Fx/", "/Cal%2Fx/"},
  };
  for (const auto& u : urls) {
    const CollectionUrl parsed = ParseCollectionUrl(u.url);
    EXPECT_EQ(u.request_path, parsed.request_path) << u.url;
    EXPECT_EQ(u.path, parsed.path) << u.url;
  }
  static const struct {
    const char* base;
    const char* reference;
    const char* url;
  } hrefs[] = {
      {"http://127.0.0.1:5232/.well-known/caldav", "/", "http://127.0.0.1:5232/"},
      {"https://h/dav/ann/", "work/", "https://h/dav/ann/work/"},
      {"https://h/dav/ann/", "https://h:8443/x/", "https://h:8443/x/"},
      {"https://h/dav/", "/a b/", ""},
  };
  for (const auto& h : hrefs) {
    EXPECT_EQ(h.url, ResolveUrl(h.base, h.reference)) << h.reference;
  }
  EXPECT_EQ("/a%20b/caf%C3%A9%3F%25%2F", RequestLinePath("/a b/caf\xC3\xA9?%%2F"));
}

// ---- Against a scripted server ----

// The answers of a server whose .well-known/caldav leads, on the same
// origin, to the principal and its calendar home, which holds calendars of
// every kind.
std::vector<test::ScriptedAnswer> AccountAnswers(const std::string& base) {
  return {
      // PROPFIND / : a collection naming no principal.
      MultistatusAnswer(Multistatus(Response("/", "<resourcetype><collection/></resourcetype>"))),
      HttpAnswer(301, "Moved Permanently", "", {"Location: /dav/"}),
      MultistatusAnswer(Multistatus(Response(
          "/dav/",
          "<current-user-principal><href>/dav/principals/ann/</href></current-user-principal>"))),
      MultistatusAnswer(Multistatus(
          Response("/dav/principals/ann/",
                   "<C:calendar-home-set><href>/dav/cal/ann/</href></C:calendar-home-set>"))),
      MultistatusAnswer(Multistatus(
          Response("/dav/cal/ann/", "<resourcetype><collection/></resourcetype>") +
          Response("/dav/cal/ann/work/",
                   "<resourcetype><collection/><C:calendar/></resourcetype>"
                   "<displayname>Work</displayname><C:supported-calendar-component-set>"
                   "<C:comp name='VEVENT'/></C:supported-calendar-component-set>") +
          Response("/dav/cal/ann/tasks/",
                   "<resourcetype><collection/><C:calendar/></resourcetype>"
                   "<displayname>Tasks</displayname><C:supported-calendar-component-set>"
                   "<C:comp name='VTODO'/></C:supported-calendar-component-set>") +
          Response(base + "/dav/cal/ann/Old%20One/",
                   "<resourcetype><collection/><C:calendar/></resourcetype>") +
          Response("/dav/cal/ann/contacts/", "<resourcetype><collection/></resourcetype>") +
          Response("http://localhost:1/dav/cal/ann/elsewhere/",
                   "<resourcetype><collection/><C:calendar/></resourcetype>"))),
  };
}

TEST(DiscoveryScripted, FromTheServersAddressThroughWellKnownToTheCalendarsForEvents) {
  ScriptedServer server;
  server.Script(AccountAnswers(server.base_url()));

  CalendarDiscovery discovery(server.base_url(), "ann", kPassword);
  const std::vector<FoundCalendar> found = discovery.Find();
  // Tasks only, a plain collection and a calendar on another host are left
  // out; one that does not say what it holds counts, by its segment.
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ(server.base_url() + "/dav/cal/ann/Old%20One/", found[0].url);
  EXPECT_EQ("Old One", found[0].name);
  EXPECT_EQ(server.base_url() + "/dav/cal/ann/work/", found[1].url);
  EXPECT_EQ("Work", found[1].name);
  EXPECT_EQ(
      (std::vector<std::string>{"PROPFIND / HTTP/1.1", "PROPFIND /.well-known/caldav HTTP/1.1",
                                "PROPFIND /dav/ HTTP/1.1", "PROPFIND /dav/principals/ann/ HTTP/1.1",
                                "PROPFIND /dav/cal/ann/ HTTP/1.1"}),
      RequestLines(server));
  for (const std::string& request : server.requests()) {
    EXPECT_NE(std::string::npos, request.find("\r\nAuthorization: Basic ")) << request;
  }
  EXPECT_NE(std::string::npos, server.requests()[4].find("\r\nDepth: 1\r\n"));
  EXPECT_EQ(5, discovery.requests());
}

// Radicale without a login refuses the principal and the calendar home to
// someone it does not know, but tells what the calendar is.
TEST(DiscoveryScripted, ACalendarIsFoundWhereTheAccountsPropertiesAreRefused) {
  ScriptedServer server;
  server.Script({HttpAnswer(401, "Unauthorized"),
                 MultistatusAnswer(Multistatus(Response(
                     "/ann/calendar/", "<resourcetype><collection/><C:calendar/></resourcetype>"
                                       "<displayname>Calendar</displayname>")))});
  CalendarDiscovery discovery(server.base_url() + "/ann/calendar/", "", "");
  const std::vector<FoundCalendar> found = discovery.Find();
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(server.base_url() + "/ann/calendar/", found[0].url);
  ASSERT_EQ(2u, server.requests().size());
  EXPECT_NE(std::string::npos, server.requests()[0].find("current-user-principal"));
  EXPECT_EQ(std::string::npos, server.requests()[1].find("current-user-principal"));
}

TEST(DiscoveryScripted, ARedirectToAnotherHostIsRefusedAndNothingGoesThere) {
  ScriptedServer elsewhere;
  const std::string port = elsewhere.base_url().substr(elsewhere.base_url().rfind(':'));
  static const struct {
    const char* name;
    std::string location;
  } cases[] = {
      {"another host name", "http://localhost" + port + "/dav/"},
      {"another port", "http://127.0.0.1" + port + "/dav/"},
      {"a user in the URL", "http://ann:x@127.0.0.1" + port + "/dav/"},
  };
  for (const auto& c : cases) {
    ScriptedServer server;
    server.Script({MultistatusAnswer(Multistatus(Response("/", "<resourcetype/>"))),
                   HttpAnswer(302, "Found", "", {"Location: " + c.location})});
    CalendarDiscovery discovery(server.base_url() + "/", "ann", kPassword);
    const std::string message = Message([&] { discovery.Find(); });
    EXPECT_EQ("the server sends " + server.base_url() + "/.well-known/caldav on to " + c.location +
                  "; Brimday follows a server only to https:// on the same host (127.0.0.1), so "
                  "that the password goes nowhere else: set up sync with the calendar's own URL",
              message)
        << c.name;
    EXPECT_EQ(2u, server.requests().size()) << c.name;
  }
  EXPECT_EQ(0, elsewhere.connections());
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(DiscoveryScripted, ARedirectWithoutEndIsFollowedAFewTimesOnly) {
  ScriptedServer server;
  std::vector<test::ScriptedAnswer> answers(
      10, HttpAnswer(307, "Temporary Redirect", "", {"Location: /.well-known/caldav"}));
  server.Script(answers);
  CalendarDiscovery discovery(server.base_url() + "/.well-known/caldav", "", "");
  EXPECT_EQ("the server sends " + server.base_url() +
                "/.well-known/caldav on more than 5 times; set up sync with the calendar's own "
                "URL",
            Message([&] { discovery.Find(); }));
  EXPECT_EQ(6u, server.requests().size());
}

TEST(DiscoveryScripted, WhatLeadsNowhereIsSaid) {
  const std::string collection = MultistatusAnswer(
      Multistatus(Response("/cal/", "<resourcetype><collection/></resourcetype>")));
  static const struct {
    const char* name;
    std::string url;  // after the base URL
    std::vector<std::string> answers;
    const char* message;  // BASE: the base URL
  } cases[] = {
      {"nothing at the URL",
       "/ann/calnedar/",
       {HttpAnswer(404, "Not Found")},
       "BASE/ann/calnedar/ does not exist on the server"},
      // Xandikos's way of saying so.
      {"nothing at the URL, in a multistatus",
       "/ann/calnedar",
       {MultistatusAnswer(Multistatus("<response><href>http%3A//x/ann/calnedar/</href><status>"
                                      "HTTP/1.1 404 Not Found</status></response>"))},
       "BASE/ann/calnedar does not exist on the server"},
      {"no principal anywhere",
       "/cal/",
       {collection, HttpAnswer(404, "Not Found")},
       "found no calendars at BASE/cal/: the server tells neither of a calendar there nor where "
       "the account's calendars are; set up sync with the calendar's own URL"},
      {"the URL refused, nothing else found",
       "/cal/",
       {HttpAnswer(403, "Forbidden"), HttpAnswer(404, "Not Found")},
       "the server refuses ann access to BASE/cal/"},
      {"a calendar for tasks",
       "/tasks/",
       {MultistatusAnswer(
           Multistatus(Response("/tasks/",
                                "<resourcetype><collection/><C:calendar/></resourcetype>"
                                "<C:supported-calendar-component-set><C:comp name='VTODO'/>"
                                "</C:supported-calendar-component-set>")))},
       "BASE/tasks/ is a calendar for tasks or notes, not for events; give the URL of one for "
       "events, or the server's address"},
      {"a home without calendars",
       "/ann/",
       {MultistatusAnswer(Multistatus(
            Response("/ann/", "<C:calendar-home-set><href>/ann/</href></C:calendar-home-set>"))),
        MultistatusAnswer(
            Multistatus(Response("/ann/", "<resourcetype><collection/></resourcetype>")))},
       "found no calendar for events at BASE/ann/; brimday-events sync setup --create NAME "
       "makes one"},
      // Asked again without the account's own properties first.
      {"the login refused",
       "/",
       {HttpAnswer(401, "Unauthorized"), HttpAnswer(401, "Unauthorized")},
       "the server refused the login for ann; run brimday-events sync setup again"},
  };
  for (const auto& c : cases) {
    ScriptedServer server;
    server.Script({c.answers.begin(), c.answers.end()});
    CalendarDiscovery discovery(server.base_url() + c.url, "ann", kPassword);
    const std::string message = Message([&] { discovery.Find(); });
    EXPECT_EQ(Replaced(c.message, "BASE", server.base_url()), message) << c.name;
    EXPECT_EQ(std::string::npos, message.find(kPassword)) << c.name;
    EXPECT_EQ(c.answers.size(), server.requests().size()) << c.name;
  }
}

TEST(DiscoveryScripted, CreateMakesACalendarForEventsAtASegmentNotTaken) {
  ScriptedServer server;
  server.Script({
      MultistatusAnswer(Multistatus(
          Response("/ann/", "<C:calendar-home-set><href>/ann/</href></C:calendar-home-set>"))),
      MultistatusAnswer(Multistatus(
          Response("/ann/", "<resourcetype><collection/></resourcetype>") +
          Response("/ann/Brimday-Reminders/", "<resourcetype><collection/></resourcetype>"))),
      // Made meanwhile by someone else.
      HttpAnswer(405, "Method Not Allowed"),
      HttpAnswer(201, "Created"),
  });
  CalendarDiscovery discovery(server.base_url() + "/ann/", "ann", kPassword);
  const FoundCalendar made = discovery.Create("Brimday <reminders>");
  EXPECT_EQ(server.base_url() + "/ann/brimday-reminders-3/", made.url);
  EXPECT_EQ("Brimday <reminders>", made.name);
  const std::vector<std::string> lines = RequestLines(server);
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("MKCALENDAR /ann/brimday-reminders-2/ HTTP/1.1", lines[2]);
  EXPECT_EQ("MKCALENDAR /ann/brimday-reminders-3/ HTTP/1.1", lines[3]);
  const std::string request = server.requests()[3];
  EXPECT_NE(std::string::npos,
            request.find("<D:displayname>Brimday &lt;reminders&gt;</D:displayname>"))
      << request;
  EXPECT_NE(std::string::npos,
            request.find("<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
                         "</C:supported-calendar-component-set>"))
      << request;
}

}  // namespace
}  // namespace brimday
