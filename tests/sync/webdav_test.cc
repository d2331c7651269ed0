// The WebDAV pieces of the CalDAV client on plain strings: the collection's
// URL, hrefs in their normal form, and multistatus answers.
#include "sync/webdav.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "sync/caldav_client.h"

namespace brimday {
namespace {

std::string Refusal(const std::string& url) {
  try {
    ParseCollectionUrl(url);
  } catch (const Error& e) {
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << url;
    return e.what();
  }
  return "accepted";
}

TEST(CollectionUrl, TakesApartWhatItAccepts) {
  static const struct {
    const char* url;
    const char* normal;
    const char* authority;
    bool loopback;
  } cases[] = {
      {"https://dav.example.org/cal/ann/home/", "https://dav.example.org/cal/ann/home/",
       "dav.example.org", false},
      // The collection's path always ends in '/'.
      {"https://dav.example.org/cal/ann/home", "https://dav.example.org/cal/ann/home/",
       "dav.example.org", false},
      {"https://dav.example.org", "https://dav.example.org/", "dav.example.org", false},
      // The scheme's own port is no part of the origin; another one is.
      {"https://dav.example.org:443/c/", "https://dav.example.org/c/", "dav.example.org", false},
      {"https://dav.example.org:8443/c/", "https://dav.example.org:8443/c/", "dav.example.org:8443",
       false},
      {"HTTPS://dav.example.org/c/", "https://dav.example.org/c/", "dav.example.org", false},
      // Its path in normal form.
      {"https://h.example/Ann%27s%20cal%2fx/", "https://h.example/Ann%27s%20cal%2Fx/", "h.example",
       false},
      // Plain http to this machine.
      {"http://127.0.0.1:5232/ann/cal/", "http://127.0.0.1:5232/ann/cal/", "127.0.0.1:5232", true},
      {"http://127.8.9.10/c/", "http://127.8.9.10/c/", "127.8.9.10", true},
      {"http://localhost:5232/c/", "http://localhost:5232/c/", "localhost:5232", true},
      {"http://[::1]:5232/c/", "http://[::1]:5232/c/", "[::1]:5232", true},
  };
  for (const auto& c : cases) {
    const CollectionUrl url = ParseCollectionUrl(c.url);
    EXPECT_EQ(c.normal, url.url) << c.url;
    EXPECT_EQ(c.authority, url.authority) << c.url;
    EXPECT_EQ(c.loopback, url.loopback) << c.url;
    EXPECT_EQ(url.origin + url.path, url.url) << c.url;
  }
}

TEST(CollectionUrl, RefusesPlainHttpAwayFromThisMachine) {
  static const char* const urls[] = {
      "http://dav.example.org/cal/",
      "http://128.0.0.1/cal/",
      "http://10.0.0.1:5232/cal/",
      // Names that merely start with a loopback address or name.
      "http://127.0.0.1.example.org/cal/",
      "http://localhost.example.org/cal/",
      "http://[::2]/cal/",
      "http://[::ffff:7f00:1]/cal/",
  };
  for (const char* url : urls) {
    const std::string message = Refusal(url);
    EXPECT_NE(std::string::npos,
              message.find("is not safe: plain http:// sends the password and the events "
                           "unencrypted; use https://"))
        << url << ": " << message;
  }
}

TEST(CollectionUrl, RefusesWhatIsNoCalendarsUrl) {
  static const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"ftp://dav.example.org/cal/",
       "ftp://dav.example.org/cal/ is not the URL of a calendar: it must start with https:// "
       "(or http:// for this machine's own address)"},
      {"file:///home/ann/cal/",
       "file:///home/ann/cal/ is not the URL of a calendar: it must start with https:// (or "
       "http:// for this machine's own address)"},
      {"dav.example.org/cal/",
       "dav.example.org/cal/ is not the URL of a calendar: it must start with https:// (or "
       "http:// for this machine's own address)"},
      {"",
       " is not the URL of a calendar: it must start with https:// (or http:// for this "
       "machine's own address)"},
      {"https://dav.example.org/cal/?x=1",
       "https://dav.example.org/cal/?x=1 is not the URL of a calendar: it has a query or a "
       "fragment (?, #)"},
      {"https://dav.example.org/cal/ two",
       "https://dav.example.org/cal/ two is not the URL of a calendar: it must start with "
       "https:// (or http:// for this machine's own address)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, Refusal(c.url)) << c.url;
}

TEST(CollectionUrl, RefusesALoginInTheUrlWithoutQuotingIt) {
  static const char* const urls[] = {
      "https://ann:S3cret-pw@dav.example.org/cal/",  "https://ann@dav.example.org/cal/",
      "https://:S3cret-pw@dav.example.org/cal/",     "http://ann:S3cret-pw@127.0.0.1/cal/",
      "gopher://ann:S3cret-pw@dav.example.org/cal/",
  };
  for (const char* url : urls) {
    const std::string message = Refusal(url);
    EXPECT_EQ(std::string::npos, message.find("S3cret")) << url << ": " << message;
    EXPECT_NE("accepted", message) << url;
  }
  EXPECT_EQ(
      "the calendar's URL must not hold a user name or password; give the user name on "
      "its own",
      Refusal("https://ann:S3cret-pw@dav.example.org/cal/"));
}

TEST(CollectionUrl, TheClientRefusesBeforeAnyRequest) {
  // No server listens at these; a request would end in "cannot reach".
  try {
    CalDavClient client("http://dav.example.org/cal/", "ann", "pw");
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(
        "http://dav.example.org/cal/ is not safe: plain http:// sends the password "
        "and the events unencrypted; use https://",
        e.what());
  }
}

TEST(LoopbackHost, OnlyThisMachinesAddresses) {
  static const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},   {"127.255.255.254", true}, {"localhost", true},
      {"LocalHost", true},   {"[::1]", true},           {"[0:0:0:0:0:0:0:1]", true},
      {"128.0.0.1", false},  {"126.0.0.1", false},      {"127.1", false},
      {"0x7f000001", false}, {"localhost.", false},     {"my.localhost", false},
      {"[::]", false},       {"[fe80::1]", false},      {"::1", false},
      {"", false},           {"127.0.0.1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.loopback, IsLoopbackHost(c.host)) << c.host;
}

TEST(NormalPath, OneSpellingPerResource) {
  static const struct {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/ann/cal/a%20b%40x.ics", "/ann/cal/a%20b%40x.ics"},
      {"/ann/cal/a b@x.ics", "/ann/cal/a%20b%40x.ics"},
      {"/ann/cal/a%20b@x.ics", "/ann/cal/a%20b%40x.ics"},
      {"/ann/cal/a%7e%2d%5F.ics", "/ann/cal/a~-_.ics"},
      {"/ann/cal/a%2fb.ics", "/ann/cal/a%2Fb.ics"},
      {"/ann/cal/%e2%82%ac.ics", "/ann/cal/%E2%82%AC.ics"},
      {"/ann/cal/\xe2\x82\xac.ics", "/ann/cal/%E2%82%AC.ics"},
      {"/ann/cal/a+b;c=d,e.ics", "/ann/cal/a%2Bb%3Bc%3Dd%2Ce.ics"},
      // A '%' that starts no escape is a character like any other.
      {"/ann/cal/100%.ics", "/ann/cal/100%25.ics"},
      {"/ann/cal/%zz%4", "/ann/cal/%25zz%254"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.normal, NormalPath(c.path)) << c.path;
    EXPECT_EQ(c.normal, NormalPath(c.normal)) << c.path;
  }
}

TEST(NormalPath, ASegmentEncodesItsSlashes) {
  EXPECT_EQ("a%2Fb%20c%40d.ics", PathSegment("a/b c@d.ics"));
  EXPECT_EQ("20261220-dentist.ics", PathSegment("20261220-dentist.ics"));
  // A segment is in normal form: NormalPath leaves it as it is.
  EXPECT_EQ(PathSegment("x/%y z"), NormalPath(PathSegment("x/%y z")));
}

TEST(XmlText, EscapesMarkup) { EXPECT_EQ("a&amp;b&lt;c&gt;&quot;d'", XmlText("a&b<c>\"d'")); }

TEST(StatusCode, ReadsStatusLines) {
  static const struct {
    const char* line;
    int code;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.1 404 Not Found", 404},
      {"HTTP/1.0 507", 507},
      {"HTTP/2 412 x", 412},
      {"200 OK", 0},
      {"HTTP/1.1 20 OK", 0},
      {"HTTP/1.1 2000 OK", 0},
      {"HTTP/1.1 abc", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, StatusCodeOf(c.line)) << c.line;
}

// Radicale's answer to a PROPFIND of a calendar at Depth 1, trimmed.
const char kRadicaleList[] =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><response>"
    "<href>/ann/cal/</href><propstat><prop><getetag>\"c1\"</getetag><resourcetype>"
    "<C:calendar /><collection /></resourcetype></prop><status>HTTP/1.1 200 OK</status>"
    "</propstat></response><response><href>/ann/cal/a%20b%40x.ics</href><propstat><prop>"
    "<getetag>\"e1\"</getetag><resourcetype /></prop><status>HTTP/1.1 200 OK</status>"
    "</propstat></response></multistatus>";

TEST(Multistatus, ReadsResponsesAndTheirProperties) {
  const Multistatus m = ReadMultistatus(kRadicaleList);
  ASSERT_EQ(2u, m.responses.size());
  EXPECT_EQ("/ann/cal/", m.responses[0].href);
  EXPECT_TRUE(m.responses[0].collection);
  EXPECT_TRUE(m.responses[0].calendar);
  EXPECT_EQ("/ann/cal/a%20b%40x.ics", m.responses[1].href);
  EXPECT_TRUE(m.responses[1].has_etag);
  EXPECT_EQ("\"e1\"", m.responses[1].etag);
  EXPECT_FALSE(m.responses[1].collection);
  EXPECT_FALSE(m.responses[1].calendar);
  EXPECT_EQ(0, m.responses[1].status);
}

TEST(Multistatus, NamespacesCountNotPrefixes) {
  // The same answer with other prefixes, and elements of the right names in
  // other namespaces that must not count.
  const Multistatus m = ReadMultistatus(
      "<d:multistatus xmlns:d='DAV:' xmlns:cal='urn:ietf:params:xml:ns:caldav' "
      "xmlns:x='urn:example'><d:sync-token>tok-1</d:sync-token><d:response>"
      "<d:href>\n  /c/x.ics  \n</d:href><d:propstat><d:prop><x:getetag>\"no\"</x:getetag>"
      "<d:resourcetype><x:calendar/></d:resourcetype><d:supported-report-set>"
      "<d:supported-report><d:report><x:sync-collection/></d:report></d:supported-report>"
      "</d:supported-report-set></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "</d:response><response xmlns='DAV:'><href>/c/</href><propstat><prop><resourcetype>"
      "<cal:calendar/><collection/></resourcetype><supported-report-set><supported-report>"
      "<report><sync-collection/></report></supported-report></supported-report-set></prop>"
      "<status>HTTP/1.1 200 OK</status></propstat></response></d:multistatus>");
  EXPECT_EQ("tok-1", m.sync_token);
  ASSERT_EQ(2u, m.responses.size());
  EXPECT_EQ("/c/x.ics", m.responses[0].href);
  EXPECT_FALSE(m.responses[0].has_etag);
  EXPECT_FALSE(m.responses[0].calendar);
  EXPECT_FALSE(m.responses[0].sync_collection);
  EXPECT_TRUE(m.responses[1].calendar);
  EXPECT_TRUE(m.responses[1].collection);
  EXPECT_TRUE(m.responses[1].sync_collection);
}

TEST(Multistatus, SyncCollectionWithOrWithoutTheReportWrapper) {
  // RFC 3253 wraps each report's name in <report>; Xandikos does not.
  static const struct {
    const char* reports;
    bool sync_collection;
  } cases[] = {
      {"<supported-report><report><sync-collection/></report></supported-report>", true},
      {"<supported-report><sync-collection/></supported-report>", true},
      {"<supported-report><C:calendar-multiget/></supported-report>"
       "<supported-report><sync-collection /></supported-report>",
       true},
      {"<supported-report><report><C:calendar-multiget/></report></supported-report>", false},
      {"<supported-report><C:sync-collection/></supported-report>", false},
      {"<sync-collection/>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::string input =
        std::string(
            "<multistatus xmlns='DAV:' xmlns:C='urn:ietf:params:xml:ns:caldav'>"
            "<response><href>/c/</href><propstat><prop><supported-report-set>") +
        c.reports +
        "</supported-report-set></prop><status>HTTP/1.1 200 OK</status></propstat>"
        "</response></multistatus>";
    const Multistatus m = ReadMultistatus(input);
    ASSERT_EQ(1u, m.responses.size()) << input;
    EXPECT_EQ(c.sync_collection, m.responses[0].sync_collection) << input;
  }
}

TEST(Multistatus, PropertiesOnlyFromSuccessfulPropstats) {
  const Multistatus m = ReadMultistatus(
      "<multistatus xmlns='DAV:'><response><href>/c/x.ics</href>"
      "<propstat><prop><getetag>\"stale\"</getetag></prop><status>HTTP/1.1 404 Not Found"
      "</status></propstat></response><response><href>/c/gone.ics</href>"
      "<status>HTTP/1.1 404 Not Found</status></response><response><href>/c/odd.ics</href>"
      "<status>whatever</status></response></multistatus>");
  ASSERT_EQ(3u, m.responses.size());
  EXPECT_FALSE(m.responses[0].has_etag);
  EXPECT_EQ(404, m.responses[1].status);
  EXPECT_EQ(-1, m.responses[2].status);
}

TEST(Multistatus, CalendarDataAsText) {
  const Multistatus m = ReadMultistatus(
      "<multistatus xmlns='DAV:' xmlns:C='urn:ietf:params:xml:ns:caldav'><response>"
      "<href>/c/x.ics</href><propstat><prop><getetag>\"e\"</getetag><C:calendar-data>"
      "BEGIN:VCALENDAR&#13;\nSUMMARY:Tom &amp; Jerry &lt;3&#13;\n<![CDATA[X:<b>&amp;]]>"
      "&#13;\nEND:VCALENDAR&#13;\n</C:calendar-data></prop><status>HTTP/1.1 200 OK</status>"
      "</propstat></response></multistatus>");
  ASSERT_EQ(1u, m.responses.size());
  EXPECT_TRUE(m.responses[0].has_calendar_data);
  EXPECT_EQ("BEGIN:VCALENDAR\r\nSUMMARY:Tom & Jerry <3\r\nX:<b>&amp;\r\nEND:VCALENDAR\r\n",
            m.responses[0].calendar_data);
}

TEST(Multistatus, RefusesWhatIsNoMultistatus) {
  static const struct {
    const char* xml;
    const char* message;
  } cases[] = {
      {"", "it is not well-formed XML (Document is empty)"},
      {"<multistatus xmlns='DAV:'><response>",
       "it is not well-formed XML (Premature end of data in tag response line 1)"},
      {"Internal error", "it is not well-formed XML (Start tag expected, '<' not found)"},
      {"<multistatus><response/></multistatus>", "it is not a WebDAV multistatus"},
      {"<error xmlns='DAV:'/>", "it is not a WebDAV multistatus"},
      {"<multistatus xmlns='DAV:'><response><status>HTTP/1.1 200 OK</status></response>"
       "</multistatus>",
       "a response names no href"},
      // A raw control character, as in an event's text that a server put
      // in its answer unescaped.
      {"<multistatus xmlns='DAV:' xmlns:C='urn:ietf:params:xml:ns:caldav'><response>"
       "<href>/c/a.ics</href><propstat><prop><getetag>\"e\"</getetag><C:calendar-data>"
       "SUMMARY:a\x01"
       "b</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat>"
       "</response></multistatus>",
       "it is not well-formed XML (PCDATA invalid Char value 1)"},
      // Entities: none is needed, and they could grow a small answer past
      // any memory. The parse ends where the declaration starts, before any
      // entity is declared.
      {"<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a 'x'>]>"
       "<multistatus xmlns='DAV:'><response><href>&a;</href></response></multistatus>",
       "it has a document type declaration"},
      {"<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b "
       "'&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>"
       "<multistatus xmlns='DAV:'><response><href>&c;</href></response></multistatus>",
       "it has a document type declaration"},
      // An entity that would read a file of this machine into the answer.
      {"<?xml version='1.0'?><!DOCTYPE m [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
       "<multistatus xmlns='DAV:'><response><href>&x;</href></response></multistatus>",
       "it has a document type declaration"},
  };
  // libxml2's own words go into the message, never to standard error.
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    try {
      ReadMultistatus(c.xml);
      ADD_FAILURE() << "read: " << c.xml;
    } catch (const Error& e) {
      EXPECT_STREQ(c.message, e.what()) << c.xml;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << c.xml;
    }
  }
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(Multistatus, ReadsATextNodeOverTenMegabytes) {
  // An event with a large attachment, its lines ending in CRLF (which XML
  // reads as LF): libxml2 alone stops at 10 MB, and says so on standard
  // error.
  std::string data = "BEGIN:VCALENDAR\r\n";
  while (data.size() < (11u << 20)) data += "ATTACH:" + std::string(70, 'A') + "\r\n";
  testing::internal::CaptureStderr();
  Multistatus m;
  std::string refusal;
  try {
    m = ReadMultistatus(
        "<multistatus xmlns='DAV:' xmlns:C='urn:ietf:params:xml:ns:caldav'><response>"
        "<href>/c/x.ics</href><propstat><prop><getetag>\"e\"</getetag><C:calendar-data>" +
        data +
        "</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
        "</multistatus>");
  } catch (const Error& e) {
    refusal = e.what();
  }
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("", refusal);
  ASSERT_EQ(1u, m.responses.size());
  std::string expected;
  for (const char c : data) {
    if (c != '\r') expected += c;
  }
  EXPECT_EQ(expected.size(), m.responses[0].calendar_data.size());
  EXPECT_TRUE(expected == m.responses[0].calendar_data);
}

TEST(Multistatus, InvalidSyncTokenError) {
  EXPECT_TRUE(IsInvalidSyncTokenError(
      "<?xml version='1.0' encoding='utf-8'?>\n<error xmlns=\"DAV:\"><valid-sync-token />"
      "</error>"));
  EXPECT_TRUE(IsInvalidSyncTokenError("<D:error xmlns:D='DAV:'><D:valid-sync-token/></D:error>"));
  EXPECT_FALSE(IsInvalidSyncTokenError("<error xmlns='DAV:'><need-privileges/></error>"));
  EXPECT_FALSE(IsInvalidSyncTokenError("<error><valid-sync-token/></error>"));
  EXPECT_FALSE(IsInvalidSyncTokenError("Forbidden"));
  EXPECT_FALSE(IsInvalidSyncTokenError(""));
}

}  // namespace
}  // namespace brimday
