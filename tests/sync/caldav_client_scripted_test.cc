// The CalDAV client against a server with scripted answers: what a real
// server sends only now and then (answers cut short, absolute hrefs,
// redirects, broken XML, odd ETags) and what the client's requests look
// like on the wire.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "sync/caldav_client.h"
#include "tests/sync/scripted_server.h"

namespace brimday {
namespace {

using test::DrippedAnswer;
using test::EndlessAnswer;
using test::HttpAnswer;
using test::MultistatusAnswer;
using test::ScriptedAnswer;
using test::ScriptedServer;

std::string Multistatus(const std::string& inside) {
  return "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns='DAV:' "
         "xmlns:C='urn:ietf:params:xml:ns:caldav'>" +
         inside + "</multistatus>";
}

std::string Member(const std::string& href, const std::string& etag) {
  return "<response><href>" + href + "</href><propstat><prop><getetag>" + etag +
         "</getetag><resourcetype/></prop><status>HTTP/1.1 200 OK</status></propstat>"
         "</response>";
}

std::string CalendarSelf(const std::string& href) {
  return "<response><href>" + href +
         "</href><propstat><prop><resourcetype><collection/>"
         "<C:calendar/></resourcetype><getetag>\"c\"</getetag></prop><status>HTTP/1.1 200 OK"
         "</status></propstat></response>";
}

std::string NoEtag(const std::string& href) {
  return "<response><href>" + href +
         "</href><propstat><prop><resourcetype/></prop><status>HTTP/1.1 200 OK</status>"
         "</propstat></response>";
}

// A multiget's response with data.
std::string Resource(const std::string& href, const std::string& etag, const std::string& data) {
  return "<response><href>" + href + "</href><propstat><prop><getetag>" + etag +
         "</getetag><C:calendar-data>" + data +
         "</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

std::string Removed(const std::string& href) {
  return "<response><href>" + href + "</href><status>HTTP/1.1 404 Not Found</status></response>";
}

std::string Message(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

std::string Hrefs(const std::vector<RemoteItem>& items) {
  std::string text;
  for (const RemoteItem& item : items) text += item.href + "=" + item.etag + " ";
  return text;
}

// What Get gave, a line for each: "href etag data" or "href: problem".
std::string Got(const std::vector<RemoteItem>& items) {
  std::string text;
  for (const RemoteItem& item : items) {
    if (!item.problem.empty()) {
      EXPECT_EQ("", item.data) << item.href;
      text += item.href + ": " + item.problem + "\n";
    } else {
      text += item.href + " " + item.etag + " " + item.data + "\n";
    }
  }
  return text;
}

TEST(CalDavClientScripted, ListTakesTheCollectionsMembersInNormalForm) {
  ScriptedServer server;
  const std::string base = server.base_url();
  server.Script({MultistatusAnswer(Multistatus(
      CalendarSelf("/dav/ann/cal") + Member("/dav/ann/cal/a%20b@x.ics", "\"e1\"") +
      // The same server's absolute URL, however its scheme is written.
      Member("HTTP" + base.substr(4) + "/dav/ann/cal/b.ics", "\"e2\"") +
      // Relative to the collection.
      Member("c.ics", "\"e3\"") +
      // Not members: another server, a sub-collection, outside, a way out.
      Member("https://elsewhere.example/dav/ann/cal/d.ics", "\"x\"") +
      Member("http://127.0.0.2" + base.substr(base.rfind(':')) + "/dav/ann/cal/d.ics", "\"x\"") +
      "<response><href>/dav/ann/cal/sub/</href><propstat><prop><getetag>\"x\"</getetag>"
      "<resourcetype><collection/></resourcetype></prop><status>HTTP/1.1 200 OK</status>"
      "</propstat></response>" +
      Member("/dav/ann/cal/sub/e.ics", "\"x\"") + Member("/dav/ann/other/f.ics", "\"x\"") +
      Member("/dav/ann/cal/..", "\"x\"") +
      // No ETag (refused, or not given at all): listed all the same, with
      // none, for the sync to fetch; taken for removed, it would be removed
      // from the file.
      "<response><href>/dav/ann/cal/g.ics</href><propstat><prop><getetag/></prop>"
      "<status>HTTP/1.1 404 Not Found</status></propstat></response>" +
      NoEtag("/dav/ann/cal/i.ics") +
      // Gone.
      Removed("/dav/ann/cal/h.ics")))});
  CalDavClient client(base + "/dav/ann/cal/", "", "");
  EXPECT_EQ(
      "/dav/ann/cal/a%20b%40x.ics=\"e1\" /dav/ann/cal/b.ics=\"e2\" /dav/ann/cal/c.ics=\"e3\" "
      "/dav/ann/cal/g.ics= /dav/ann/cal/i.ics= ",
      Hrefs(client.List()));
  // New resources get hrefs in the same form.
  EXPECT_EQ("/dav/ann/cal/a%20b%40x.ics", client.HrefFor("a b@x.ics"));
}

TEST(CalDavClientScripted, ChangesCutShortAreAskedAgainFromTheirToken) {
  ScriptedServer server({
      MultistatusAnswer(Multistatus(
          "<sync-token>t2</sync-token>" + Member("/cal/a.ics", "\"a1\"") + Removed("/cal/b.ics") +
          Member("/cal/c.ics", "\"c1\"") +
          "<response><href>/cal/</href><status>HTTP/1.1 507 Insufficient Storage</status>"
          "</response>")),
      MultistatusAnswer(Multistatus("<sync-token>t3</sync-token>" + Removed("/cal/a.ics") +
                                    Member("/cal/b.ics", "\"b2\"") +
                                    Member("/cal/d.ics", "\"d1\"") + NoEtag("/cal/e.ics"))),
  });
  CalDavClient client(server.base_url() + "/cal/", "", "");
  const std::optional<CollectionChanges> changes = client.Changes("t1");
  ASSERT_TRUE(changes);
  EXPECT_EQ("t3", changes->token);
  // What each href became last; one without an ETag changed all the same.
  EXPECT_EQ("/cal/b.ics=\"b2\" /cal/c.ics=\"c1\" /cal/d.ics=\"d1\" /cal/e.ics= ",
            Hrefs(changes->changed));
  EXPECT_EQ(std::vector<std::string>{"/cal/a.ics"}, changes->removed);
  EXPECT_EQ(2, client.requests());
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].find("<D:sync-token>t1</D:sync-token>"));
  EXPECT_NE(std::string::npos, requests[1].find("<D:sync-token>t2</D:sync-token>"));
}

// A token the server does not know asks for a listing, whether it says so
// as RFC 6578 has it or answers 500 (Xandikos); a 500 to the first sync's
// request, or to one of a cut-short answer's own tokens, is an error.
TEST(CalDavClientScripted, AnUnknownTokenAsksForAListing) {
  const std::string invalid =
      "<?xml version='1.0'?><error xmlns='DAV:'><valid-sync-token/></error>";
  static const struct {
    const char* name;
    std::string token;
    std::vector<std::string> answers;
    std::string outcome;
  } cases[] = {
      {"RFC 6578", "t1", {HttpAnswer(403, "Forbidden", invalid)}, "a listing"},
      {"Xandikos", "t1", {HttpAnswer(500, "Internal Server Error")}, "a listing"},
      {"no token", "", {HttpAnswer(500, "Internal Server Error")},
       "the server answered REPORT BASE/cal/ with 500 Internal Server Error"},
      {"the server's own token",
       "t1",
       {MultistatusAnswer(Multistatus(
            "<sync-token>t2</sync-token>" + Member("/cal/a.ics", "\"a1\"") +
            "<response><href>/cal/</href><status>HTTP/1.1 507 Insufficient Storage</status>"
            "</response>")),
        HttpAnswer(500, "Internal Server Error")},
       "the server answered REPORT BASE/cal/ with 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(std::vector<ScriptedAnswer>(c.answers.begin(), c.answers.end()));
    CalDavClient client(server.base_url() + "/cal/", "", "");
    std::string expected = c.outcome;
    for (size_t at; (at = expected.find("BASE")) != std::string::npos;) {
      expected.replace(at, 4, server.base_url());
    }
    std::string outcome = Message([&] {
      if (!client.Changes(c.token)) throw Error("a listing");
    });
    EXPECT_EQ(expected, outcome) << c.name;
    EXPECT_EQ(c.answers.size(), server.requests().size()) << c.name;
  }
}

TEST(CalDavClientScripted, RequestsOnTheWire) {
  const std::string calendar = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  ScriptedServer server({
      HttpAnswer(201, "Created", "", {"ETag: \"n1\""}),
      HttpAnswer(204, "No Content", "", {"ETag: W/\"weak\""}),
      HttpAnswer(204, "No Content"),
      MultistatusAnswer(Multistatus("")),
  });
  CalDavClient client(server.base_url() + "/cal/", "ann", "pass:word");
  const PutOutcome created = client.Put(client.HrefFor("new one.ics"), calendar, "");
  EXPECT_EQ(WriteResult::kDone, created.result);
  EXPECT_EQ("\"n1\"", created.etag);
  // A weak ETag is no use in If-Match: left for the next listing.
  const PutOutcome changed = client.Put("/cal/new%20one.ics", calendar, "\"n1\"");
  EXPECT_EQ(WriteResult::kDone, changed.result);
  EXPECT_EQ("", changed.etag);
  EXPECT_EQ(WriteResult::kDone, client.Remove("/cal/new%20one.ics", "\"n2\""));
  // An answer that names neither: each comes back as not read.
  EXPECT_EQ(
      "/cal/a%20b.ics: the server's answer left it out\n"
      "/cal/c%26d.ics: the server's answer left it out\n",
      Got(client.Get({"/cal/a b.ics", "/cal/c&d.ics"})));

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(4u, requests.size());
  // Basic authentication of ann:pass:word, in the header alone.
  const std::string login = "Authorization: Basic YW5uOnBhc3M6d29yZA==\r\n";
  for (const std::string& request : requests) {
    EXPECT_NE(std::string::npos, request.find(login)) << request;
    EXPECT_EQ(std::string::npos, request.find("pass:word")) << request;
    EXPECT_EQ(std::string::npos, request.find("Expect:")) << request;
  }
  EXPECT_EQ(0u, requests[0].find("PUT /cal/new%20one.ics HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(std::string::npos, requests[0].find("\r\nIf-None-Match: *\r\n"));
  EXPECT_EQ(std::string::npos, requests[0].find("If-Match"));
  EXPECT_NE(std::string::npos, requests[0].find("\r\nContent-Type: text/calendar; charset=utf-8"));
  EXPECT_NE(std::string::npos, requests[0].find("\r\n\r\n" + calendar));
  EXPECT_NE(std::string::npos, requests[1].find("\r\nIf-Match: \"n1\"\r\n"));
  EXPECT_EQ(std::string::npos, requests[1].find("If-None-Match"));
  EXPECT_EQ(0u, requests[2].find("DELETE /cal/new%20one.ics HTTP/1.1\r\n")) << requests[2];
  EXPECT_NE(std::string::npos, requests[2].find("\r\nIf-Match: \"n2\"\r\n"));
  EXPECT_EQ(0u, requests[3].find("REPORT /cal/ HTTP/1.1\r\n")) << requests[3];
  EXPECT_NE(std::string::npos,
            requests[3].find("<D:href>/cal/a%20b.ics</D:href><D:href>/cal/c%26d.ics</D:href>"));
  // All of them on one connection.
  EXPECT_EQ(1, server.connections());
  EXPECT_EQ(1, client.connections());
  EXPECT_EQ(4, client.requests());
}

TEST(CalDavClientScripted, NoLoginWithoutAUser) {
  ScriptedServer server({HttpAnswer(401, "Unauthorized", "", {"WWW-Authenticate: Basic"})});
  CalDavClient client(server.base_url() + "/cal/", "", "");
  EXPECT_EQ(server.base_url().substr(7) +
                " asks for a user name and password; run brimday-events sync setup again "
                "with --user",
            Message([&] { client.Probe(); }));
  ASSERT_EQ(1u, server.requests().size());
  EXPECT_EQ(std::string::npos, server.requests()[0].find("Authorization"));
}

TEST(CalDavClientScripted, ClearMessagesForAnswersNoSyncExpects) {
  const std::string not_xml = "<html><body>Oops</body>";
  static const struct {
    const char* name;
    std::string answer;
    std::string message;  // after the base URL
  } cases[] = {
      {"redirect", HttpAnswer(301, "Moved Permanently", "", {"Location: https://x.example/c/"}),
       "the server sends BASE/cal/ on to https://x.example/c/; set up sync with the calendar's "
       "own URL"},
      {"server error", HttpAnswer(500, "Internal Server Error", "boom"),
       "the server answered PROPFIND BASE/cal/ with 500 Internal Server Error"},
      {"no reason", HttpAnswer(503, ""), "the server answered PROPFIND BASE/cal/ with 503"},
      {"control characters in the reason", HttpAnswer(502, "Bad\x1b[31m Gateway"),
       "the server answered PROPFIND BASE/cal/ with 502 Bad[31m Gateway"},
      {"forbidden", HttpAnswer(403, "Forbidden"), "the server refuses ann access to BASE/cal/"},
      {"missing", HttpAnswer(404, "Not Found"), "BASE/cal/ does not exist on the server"},
      {"missing, in a multistatus",
       MultistatusAnswer(Multistatus("<response><href>http%3A//x/cal/</href><status>HTTP/1.1 404 "
                                     "Not Found</status></response>")),
       "BASE/cal/ does not exist on the server"},
      {"not XML", MultistatusAnswer(not_xml),
       "cannot read the server's answer to PROPFIND BASE/cal/: it is not well-formed XML "
       "(Premature end of data in tag html line 1)"},
      {"not a calendar",
       MultistatusAnswer(Multistatus("<response><href>/cal/</href><propstat><prop>"
                                     "<resourcetype><collection/></resourcetype></prop><status>"
                                     "HTTP/1.1 200 OK</status></propstat></response>")),
       "BASE/cal/ is not a calendar collection"},
      {"calendar only in a failed propstat",
       MultistatusAnswer(Multistatus("<response><href>/cal/</href><propstat><prop>"
                                     "<resourcetype><C:calendar/></resourcetype></prop><status>"
                                     "HTTP/1.1 404 Not Found</status></propstat></response>")),
       "BASE/cal/ is not a calendar collection"},
      {"login refused", HttpAnswer(401, "Unauthorized"),
       "the server refused the login for ann; run brimday-events sync setup again"},
      // Basic was refused where Basic is offered: no second try with Digest.
      {"login refused, Digest offered too",
       HttpAnswer(401, "Unauthorized", "",
                  {"WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"",
                   "WWW-Authenticate: Basic realm=\"r\""}),
       "the server refused the login for ann; run brimday-events sync setup again"},
      {"a login Brimday cannot give",
       HttpAnswer(401, "Unauthorized", "",
                  {"WWW-Authenticate: NTLM", "WWW-Authenticate: Negotiate"}),
       "BASEHOST asks for a kind of login Brimday cannot give: it offers neither Basic nor "
       "Digest"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.answer});
    CalDavClient client(server.base_url() + "/cal/", "ann", "Pw-n0t-shown");
    std::string expected = c.message;
    for (size_t at; (at = expected.find("BASEHOST")) != std::string::npos;) {
      expected.replace(at, 8, server.base_url().substr(7));
    }
    for (size_t at; (at = expected.find("BASE")) != std::string::npos;) {
      expected.replace(at, 4, server.base_url());
    }
    const std::string message = Message([&] { client.Probe(); });
    EXPECT_EQ(expected, message) << c.name;
    EXPECT_EQ(std::string::npos, message.find("Pw-n0t-shown")) << c.name;
    // A redirect is never followed.
    EXPECT_EQ(1u, server.requests().size()) << c.name;
  }
}

TEST(CalDavClientScripted, WritesAndRemovalsThatLostARace) {
  ScriptedServer server({
      HttpAnswer(412, "Precondition Failed"),
      HttpAnswer(412, "Precondition Failed"),
      HttpAnswer(412, "Precondition Failed"),
      HttpAnswer(404, "Not Found"),
      HttpAnswer(410, "Gone"),
  });
  CalDavClient client(server.base_url() + "/cal/", "", "");
  EXPECT_EQ(WriteResult::kPreconditionFailed, client.Put("/cal/a.ics", "x", "").result);
  EXPECT_EQ(WriteResult::kPreconditionFailed, client.Put("/cal/a.ics", "x", "\"1\"").result);
  EXPECT_EQ(WriteResult::kPreconditionFailed, client.Remove("/cal/a.ics", "\"1\""));
  EXPECT_EQ(WriteResult::kGone, client.Remove("/cal/a.ics", "\"1\""));
  EXPECT_EQ(WriteResult::kGone, client.Remove("/cal/a.ics", "\"1\""));
}

TEST(CalDavClientScripted, NeverRemovesOrWritesBlindly) {
  ScriptedServer server;
  CalDavClient client(server.base_url() + "/cal/", "", "");
  EXPECT_EQ("a resource is removed only by its ETag",
            Message([&] { client.Remove("/cal/a.ics", ""); }));
  // An ETag that would end the header line and start another.
  EXPECT_EQ("the server gave an ETag that cannot be sent back: \"1\"X-Evil: 1",
            Message([&] { client.Put("/cal/a.ics", "x", "\"1\"\r\nX-Evil: 1"); }));
  EXPECT_EQ("the server gave an ETag that cannot be sent back: \"1\"X-Evil: 1",
            Message([&] { client.Remove("/cal/a.ics", "\"1\"\r\nX-Evil: 1"); }));
  EXPECT_EQ(0, client.requests());
  EXPECT_TRUE(server.requests().empty());
}

TEST(CalDavClientScripted, GetTakesTheDataOfMembersOnly) {
  ScriptedServer server({MultistatusAnswer(
      Multistatus(Resource("/cal/a.ics", "\"a\"", "BEGIN:VCALENDAR\nEND:VCALENDAR\n") +
                  Removed("/cal/b.ics") + Resource("/other/c.ics", "\"c\"", "X")))});
  CalDavClient client(server.base_url() + "/cal/", "", "");
  EXPECT_EQ(
      "/cal/a.ics \"a\" BEGIN:VCALENDAR\nEND:VCALENDAR\n\n"
      "/cal/b.ics: the server did not give it (it answered 404)\n",
      Got(client.Get({"/cal/a.ics", "/cal/b.ics"})));
  // Nothing asked, nothing sent.
  EXPECT_TRUE(client.Get({}).empty());
  EXPECT_EQ(1, client.requests());
}

TEST(CalDavClientScripted, AResourceListedButWithheldIsNotRead) {
  // Each withheld its own way; none of them is a removal, which only a
  // listing tells.
  static const struct {
    const char* name;
    std::string response;
    std::string problem;
  } cases[] = {
      {"404", Removed("/cal/x.ics"), "the server did not give it (it answered 404)"},
      {"403", "<response><href>/cal/x.ics</href><status>HTTP/1.1 403 Forbidden</status></response>",
       "the server did not give it (it answered 403)"},
      {"unreadable status", "<response><href>/cal/x.ics</href><status>nope</status></response>",
       "the server did not give it"},
      {"no calendar-data", Member("/cal/x.ics", "\"x\""),
       "the server gave no calendar data for it"},
      {"calendar-data refused",
       "<response><href>/cal/x.ics</href><propstat><prop><getetag>\"x\"</getetag></prop>"
       "<status>HTTP/1.1 200 OK</status></propstat><propstat><prop><C:calendar-data/></prop>"
       "<status>HTTP/1.1 404 Not Found</status></propstat></response>",
       "the server gave no calendar data for it"},
      {"left out", "", "the server's answer left it out"},
      {"only another server's",
       "<response><href>https://elsewhere.example/cal/x.ics</href><propstat><prop><getetag>\"x\""
       "</getetag><C:calendar-data>X</C:calendar-data></prop><status>HTTP/1.1 200 OK</status>"
       "</propstat></response>",
       "the server's answer left it out"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(
        {MultistatusAnswer(Multistatus(Resource("/cal/a.ics", "\"a\"", "A") + c.response +
                                       Resource("/cal/b.ics", "\"b\"", "B")))});
    CalDavClient client(server.base_url() + "/cal/", "", "");
    EXPECT_EQ("/cal/a.ics \"a\" A\n/cal/x.ics: " + c.problem + "\n/cal/b.ics \"b\" B\n",
              Got(client.Get({"/cal/a.ics", "/cal/x.ics", "/cal/b.ics"})))
        << c.name;
  }
}

TEST(CalDavClientScripted, HrefsGoBackToTheServerAsItWroteThem) {
  // A server that matches paths byte for byte finds "a@b.ics" and not
  // "a%40b.ics", the normal form the client gives its caller.
  ScriptedServer server;
  const std::string base = server.base_url();
  server.Script({
      MultistatusAnswer(Multistatus(Member("/cal/a@b.ics", "\"1\"") +
                                    Member(base + "/cal/c@d.ics", "\"1\"") +
                                    Member("/cal/plain.ics", "\"1\""))),
      MultistatusAnswer(Multistatus("<sync-token>t2</sync-token>" +
                                    Member("/cal/e f+g.ics", "\"1\"") +
                                    Member("/cal/100%.ics", "\"1\""))),
      MultistatusAnswer(Multistatus(
          Resource("/cal/a@b.ics", "\"1\"", "A") + Resource("/cal/c@d.ics", "\"1\"", "C") +
          Resource("/cal/e f+g.ics", "\"1\"", "E") + Resource("/cal/h(i).ics", "\"1\"", "H"))),
      HttpAnswer(204, "No Content"),
      HttpAnswer(204, "No Content"),
      HttpAnswer(204, "No Content"),
      HttpAnswer(204, "No Content"),
      HttpAnswer(204, "No Content"),
      HttpAnswer(201, "Created"),
  });
  CalDavClient client(base + "/cal/", "", "");
  EXPECT_EQ("/cal/a%40b.ics=\"1\" /cal/c%40d.ics=\"1\" /cal/plain.ics=\"1\" ",
            Hrefs(client.List()));
  ASSERT_TRUE(client.Changes("t1"));
  // The last spelling learnt from the multiget's own answer.
  EXPECT_EQ(
      "/cal/a%40b.ics \"1\" A\n/cal/c%40d.ics \"1\" C\n/cal/e%20f%2Bg.ics \"1\" E\n"
      "/cal/h%28i%29.ics \"1\" H\n",
      Got(client.Get(
          {"/cal/a%40b.ics", "/cal/c%40d.ics", "/cal/e%20f%2Bg.ics", "/cal/h%28i%29.ics"})));
  client.Put("/cal/a%40b.ics", "x", "\"1\"");
  client.Remove("/cal/c%40d.ics", "\"1\"");
  client.Put("/cal/e%20f%2Bg.ics", "x", "\"1\"");
  client.Put("/cal/100%25.ics", "x", "\"1\"");
  client.Remove("/cal/h%28i%29.ics", "\"1\"");
  // One the server never named: in the normal form.
  client.Put(client.HrefFor("new@one.ics"), "x", "");

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(9u, requests.size());
  EXPECT_NE(std::string::npos,
            requests[2].find("<D:href>/cal/a@b.ics</D:href><D:href>/cal/c@d.ics</D:href>"
                             "<D:href>/cal/e f+g.ics</D:href><D:href>/cal/h%28i%29.ics</D:href>"))
      << requests[2];
  static const char* const lines[] = {
      "PUT /cal/a@b.ics HTTP/1.1\r\n",
      "DELETE /cal/c@d.ics HTTP/1.1\r\n",
      // As written, but for what a request line cannot hold.
      "PUT /cal/e%20f+g.ics HTTP/1.1\r\n",
      "PUT /cal/100%25.ics HTTP/1.1\r\n",
      "DELETE /cal/h(i).ics HTTP/1.1\r\n",
      "PUT /cal/new%40one.ics HTTP/1.1\r\n",
  };
  for (size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(0u, requests[3 + i].find(lines[i])) << requests[3 + i];
  }
}

// A server that serves the collection at the person's spelling may serve
// nothing at another (a slash added, an escape undone).
TEST(CalDavClientScripted, TheCollectionIsAskedForAsItsUrlSpellsIt) {
  ScriptedServer server;
  const std::string base = server.base_url();
  server.Script({
      MultistatusAnswer(Multistatus(CalendarSelf("/dav/%7eann/cal"))),
      MultistatusAnswer(
          Multistatus(CalendarSelf("/dav/%7eann/cal") + Member("/dav/%7eann/cal/a.ics", "\"1\""))),
      MultistatusAnswer(Multistatus("<sync-token>t2</sync-token>")),
  });
  CalDavClient client(base + "/dav/%7eann/cal", "", "");
  client.Probe();
  EXPECT_EQ("/dav/~ann/cal/a.ics=\"1\" ", Hrefs(client.List()));
  ASSERT_TRUE(client.Changes("t1"));
  EXPECT_EQ(base + "/dav/~ann/cal/", client.url());
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ(0u, requests[0].find("PROPFIND /dav/%7eann/cal HTTP/1.1\r\n")) << requests[0];
  EXPECT_EQ(0u, requests[1].find("PROPFIND /dav/%7eann/cal HTTP/1.1\r\n")) << requests[1];
  EXPECT_EQ(0u, requests[2].find("REPORT /dav/%7eann/cal HTTP/1.1\r\n")) << requests[2];
}

TEST(CalDavClientScripted, AServerThatGoesAwayMidAnswer) {
  // Out of answers, the server closes the connection unanswered.
  ScriptedServer server;
  CalDavClient client(server.base_url() + "/cal/", "", "");
  const std::string message = Message([&] { client.List(); });
  EXPECT_EQ("Could not reach the calendar server at " + server.base_url().substr(7) +
                ": it closed the connection without an answer",
            message);
}

// size zero bytes, gzip-compressed: about a thousandth of that.
std::string GzipOfZeros(size_t size) {
  z_stream stream = {};
  EXPECT_EQ(Z_OK, deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY));
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char piece[1 << 16];
  for (size_t left = size;;) {
    const size_t now = std::min(left, zeros.size());
    left -= now;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(now);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(piece);
      stream.avail_out = sizeof piece;
      deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(piece, sizeof piece - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

TEST(CalDavClientScripted, AnAnswerPastTheLimitEndsAsItPassesIt) {
  // Each would take gigabytes if held whole; ending at all shows that it
  // was not (the endless one has no end to wait for).
  const std::string head =
      "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n";
  const std::string bomb = GzipOfZeros(size_t{100} << 20);
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  const struct {
    const char* name;
    ScriptedAnswer answer;
  } cases[] = {
      {"endless", EndlessAnswer(head + "<multistatus xmlns='DAV:'>",
                                "<response><href>/cal/a.ics</href></response>")},
      {"a gzip bomb: 100 MiB from a small answer",
       HttpAnswer(207, "Multi-Status", bomb,
                  {"Content-Type: application/xml", "Content-Encoding: gzip"})},
  };
  for (const auto& c : cases) {
    for (const bool changes : {false, true}) {
      ScriptedServer server({c.answer});
      CalDavClient client(server.base_url() + "/cal/", "", "");
      const std::string message =
          Message([&] { changes ? (void)client.Changes("t1") : (void)client.List(); });
      EXPECT_EQ("the server's answer to " + std::string(changes ? "REPORT " : "PROPFIND ") +
                    server.base_url() + "/cal/ is too large",
                message)
          << c.name;
    }
  }
}

TEST(CalDavClientScripted, AMultigetTooLargeIsAskedAgainInHalves) {
  ClientLimits limits;
  limits.answer_bytes = 4096;
  const std::string large(8192, 'L');
  const auto answer = [](const std::string& inside) {
    return MultistatusAnswer(Multistatus(inside));
  };
  ScriptedServer server({
      answer(Resource("/cal/a.ics", "\"a\"", "A") + Resource("/cal/b.ics", "\"b\"", large) +
             Resource("/cal/c.ics", "\"c\"", "C") + Resource("/cal/d.ics", "\"d\"", "D")),
      answer(Resource("/cal/a.ics", "\"a\"", "A") + Resource("/cal/b.ics", "\"b\"", large)),
      answer(Resource("/cal/a.ics", "\"a\"", "A")),
      answer(Resource("/cal/b.ics", "\"b\"", large)),
      answer(Resource("/cal/c.ics", "\"c\"", "C") + Resource("/cal/d.ics", "\"d\"", "D")),
  });
  CalDavClient client(server.base_url() + "/cal/", "", "", limits);
  EXPECT_EQ(
      "/cal/a.ics \"a\" A\n/cal/b.ics: the server's answer is too large\n/cal/c.ics \"c\" C\n"
      "/cal/d.ics \"d\" D\n",
      Got(client.Get({"/cal/a.ics", "/cal/b.ics", "/cal/c.ics", "/cal/d.ics"})));
  static const char* const asked[] = {"abcd", "ab", "a", "b", "cd"};
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(std::size(asked), requests.size());
  for (size_t i = 0; i < std::size(asked); ++i) {
    std::string hrefs;
    for (const char* name = asked[i]; *name != '\0'; ++name) {
      hrefs += "<D:href>/cal/" + std::string(1, *name) + ".ics</D:href>";
    }
    EXPECT_NE(std::string::npos, requests[i].find(hrefs + "</C:calendar-multiget>"))
        << asked[i] << ": " << requests[i];
  }
}

TEST(CalDavClientScripted, OneResourceXmlCannotCarryKeepsNoOtherOut) {
  // A raw control character in one event's text makes the whole multiget
  // answer unreadable: each is then fetched alone, as plain text.
  const std::string calendar = "BEGIN:VCALENDAR\r\nSUMMARY:bell\x07\r\nEND:VCALENDAR\r\n";
  ClientLimits limits;
  limits.answer_bytes = 4096;
  ScriptedServer server({
      MultistatusAnswer(Multistatus(Member("/cal/b@x.ics", "\"b\""))),
      MultistatusAnswer(Multistatus(Resource("/cal/a.ics", "\"a\"", "A") +
                                    Resource("/cal/b@x.ics", "\"b\"", calendar) +
                                    Resource("/cal/c.ics", "\"c\"", "C"))),
      HttpAnswer(200, "OK", "A", {"ETag: \"a\""}),
      HttpAnswer(200, "OK", calendar, {"ETag: \"b\"", "Content-Type: text/calendar"}),
      HttpAnswer(404, "Not Found"),
      HttpAnswer(200, "OK", std::string(5000, 'D')),
  });
  CalDavClient client(server.base_url() + "/cal/", "", "", limits);
  client.List();
  EXPECT_EQ("/cal/a.ics \"a\" A\n/cal/b%40x.ics \"b\" " + calendar +
                "\n/cal/c.ics: the server did not give it (it answered 404 Not Found)\n"
                "/cal/d.ics: the server's answer is too large\n",
            Got(client.Get({"/cal/a.ics", "/cal/b%40x.ics", "/cal/c.ics", "/cal/d.ics"})));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(6u, requests.size());
  EXPECT_EQ(0u, requests[1].find("REPORT /cal/ HTTP/1.1\r\n"));
  // By the server's own spelling.
  static const char* const lines[] = {"GET /cal/a.ics", "GET /cal/b@x.ics", "GET /cal/c.ics",
                                      "GET /cal/d.ics"};
  for (size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(0u, requests[i + 2].find(std::string(lines[i]) + " HTTP/1.1\r\n")) << requests[i + 2];
  }
}

TEST(CalDavClientScripted, AResourceOverTenMegabytesComesWithTheOthers) {
  std::string large = "BEGIN:VCALENDAR\r\n";
  while (large.size() < (11u << 20)) large += "ATTACH:" + std::string(70, 'A') + "\r\n";
  ScriptedServer server({MultistatusAnswer(Multistatus(Resource("/cal/a.ics", "\"a\"", "A") +
                                                       Resource("/cal/b.ics", "\"b\"", large) +
                                                       Resource("/cal/c.ics", "\"c\"", "C")))});
  CalDavClient client(server.base_url() + "/cal/", "", "");
  testing::internal::CaptureStderr();
  std::vector<RemoteItem> got;
  const std::string message = Message([&] {
    got = client.Get({"/cal/a.ics", "/cal/b.ics", "/cal/c.ics"});
  });
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("no error", message);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ("A", got[0].data);
  // XML reads each CRLF as LF.
  const auto returns = static_cast<size_t>(std::count(large.begin(), large.end(), '\r'));
  EXPECT_EQ(large.size() - returns, got[1].data.size());
  EXPECT_EQ("", got[1].problem);
  EXPECT_EQ("C", got[2].data);
  EXPECT_EQ(1, client.requests());
}

TEST(CalDavClientScripted, AServerThatDripsIsStoppedByTheTimeLimit) {
  // Two bytes a second keep well above libcurl's own low-speed limit.
  ScriptedServer server({DrippedAnswer(
      MultistatusAnswer(Multistatus(Member("/cal/a.ics", "\"a\"") + Member("/cal/b.ics", "\"b\""))),
      2)});
  ClientLimits limits;
  limits.seconds = 2;
  CalDavClient client(server.base_url() + "/cal/", "", "", limits);
  const std::string message =
      "the sync took longer than 2 seconds and was stopped; what it had done is kept, and the "
      "next sync goes on from there";
  EXPECT_EQ(message, Message([&] { client.List(); }));
  // Past the deadline, nothing more is sent.
  EXPECT_EQ(message, Message([&] { client.Put("/cal/c.ics", "x", ""); }));
  EXPECT_EQ(1, client.requests());
  EXPECT_EQ(1u, server.requests().size());
}

}  // namespace
}  // namespace brimday
