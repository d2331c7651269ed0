// The CalDAV client against a real server: Radicale and Xandikos on
// 127.0.0.1, started for each test with an empty storage folder. Other
// programs' changes (a phone, a web calendar) are made with plain requests
// of their own. A login, TLS and one connection for a whole sync are
// Radicale's alone.
#include "sync/caldav_client.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "sync/pinned_certificate.h"
#include "tests/common/child_process.h"
#include "tests/sync/caldav_server.h"
#include "tests/sync/radicale_server.h"

namespace brimday {
namespace {

using test::CalDavServer;
using test::PhoneEvent;
using test::PlainRequest;
using test::RadicaleServer;

std::string Message(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

std::string Hrefs(const std::vector<RemoteItem>& items) {
  std::vector<std::string> hrefs;
  for (const RemoteItem& item : items) hrefs.push_back(item.href);
  std::sort(hrefs.begin(), hrefs.end());
  std::string text;
  for (const std::string& href : hrefs) text += href + " ";
  return text;
}

const RemoteItem* Find(const std::vector<RemoteItem>& items, const std::string& href) {
  for (const RemoteItem& item : items) {
    if (item.href == href) return &item;
  }
  return nullptr;
}

// What another program sees at url.
std::string Body(const std::string& url) { return PlainRequest("GET", url).body; }

// A PUT that replaced a resource: Radicale answers 201, Xandikos 204.
bool Replaced(long status) { return status == 201 || status == 204; }

// Each test on each server: the parameter is the server's name.
class CalDavClientTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<CalDavServer> server_ = test::StartCalDavServer(GetParam());
  const std::string url_ = server_->MakeCalendar("calendar");
  // The server's path of the calendar.
  const std::string path_ = "/" + server_->owner() + "/calendar/";
};

INSTANTIATE_TEST_SUITE_P(Servers, CalDavClientTest, ::testing::ValuesIn(test::CalDavServerNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_P(CalDavClientTest, ProbeKnowsACalendarAndWhatItOffers) {
  const bool sync_collection = test::ExpectationsOf(GetParam()).sync_collection_seen;
  CalDavClient client(url_, "", "");
  EXPECT_EQ(sync_collection, client.Probe().sync_collection);
  // The URL without its last slash names the same calendar.
  CalDavClient without_slash(url_.substr(0, url_.size() - 1), "", "");
  EXPECT_EQ(sync_collection, without_slash.Probe().sync_collection);
  EXPECT_EQ(url_, without_slash.url());
}

TEST_P(CalDavClientTest, ProbeRefusesWhatIsNoCalendar) {
  const std::string book = server_->MakeCollection("contacts");
  ASSERT_EQ(201, PlainRequest("PUT", url_ + "one.ics",
                              {"Content-Type: text/calendar", "If-None-Match: *"},
                              PhoneEvent("one@phone", "20261220", "One"))
                     .status);
  const std::string base = server_->base_url();
  static const struct {
    const char* name;
    std::string url;
    std::string message;
  } cases[] = {
      {"the user's own collection", base + "/" + server_->owner() + "/",
       base + "/" + server_->owner() + "/ is not a calendar collection"},
      {"an address book", book, book + " is not a calendar collection"},
      {"an event", url_ + "one.ics", url_ + "one.ics/ is not a calendar collection"},
      {"nothing", base + "/" + server_->owner() + "/nothing/",
       base + "/" + server_->owner() + "/nothing/ does not exist on the server"},
  };
  for (const auto& c : cases) {
    CalDavClient client(c.url, "", "");
    EXPECT_EQ(c.message, Message([&] { client.Probe(); })) << c.name;
  }
}

TEST_P(CalDavClientTest, PutListGetRemoveRoundTrip) {
  const size_t served_before = server_->Requests().size();
  CalDavClient client(url_, "", "");
  ASSERT_TRUE(client.List().empty());
  // A name that needs escaping, whose href the server spells its own way.
  const std::string href = client.HrefFor("20261220 dentist@brimday.ics");
  EXPECT_EQ(path_ + "20261220%20dentist%40brimday.ics", href);
  const std::string data = PhoneEvent("20261220 dentist@brimday", "20261220", "Dentist");
  const PutOutcome created = client.Put(href, data, "");
  ASSERT_EQ(WriteResult::kDone, created.result);
  ASSERT_FALSE(created.etag.empty());

  std::vector<RemoteItem> listed = client.List();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(href, listed[0].href);
  EXPECT_EQ(created.etag, listed[0].etag);
  EXPECT_EQ("", listed[0].data);

  std::vector<RemoteItem> got = client.Get({href});
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(href, got[0].href);
  EXPECT_EQ(created.etag, got[0].etag);
  EXPECT_NE(std::string::npos, got[0].data.find("SUMMARY:Dentist"));
  EXPECT_NE(std::string::npos, got[0].data.find("UID:20261220 dentist@brimday"));

  const std::string changed_data = PhoneEvent("20261220 dentist@brimday", "20261221", "Dentist");
  const PutOutcome changed = client.Put(href, changed_data, created.etag);
  ASSERT_EQ(WriteResult::kDone, changed.result);
  EXPECT_NE(created.etag, changed.etag);
  EXPECT_NE(std::string::npos, Body(url_ + "20261220%20dentist%40brimday.ics").find("20261221"));

  EXPECT_EQ(WriteResult::kPreconditionFailed, client.Remove(href, created.etag));
  EXPECT_EQ(1u, client.List().size());
  EXPECT_EQ(WriteResult::kDone, client.Remove(href, changed.etag));
  EXPECT_TRUE(client.List().empty());
  EXPECT_EQ(WriteResult::kGone, client.Remove(href, changed.etag));
  // Removed: not read (only a listing tells a removal).
  got = client.Get({href});
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(href, got[0].href);
  EXPECT_EQ("the server did not give it (it answered 404)", got[0].problem);
  EXPECT_EQ("", got[0].data);

  // Every request counted, as the server saw them (besides the one GET).
  EXPECT_EQ(static_cast<int>(server_->Requests().size() - served_before) - 1, client.requests());
  EXPECT_EQ(11, client.requests());
}

TEST_P(CalDavClientTest, GetOfManyInOneRequest) {
  CalDavClient client(url_, "", "");
  std::vector<std::string> hrefs;
  for (int i = 0; i < 30; ++i) {
    const std::string uid = "event-" + std::to_string(i) + "@brimday";
    hrefs.push_back(client.HrefFor(uid + ".ics"));
    ASSERT_EQ(
        WriteResult::kDone,
        client.Put(hrefs.back(), PhoneEvent(uid, "20270101", "Event " + std::to_string(i)), "")
            .result);
  }
  hrefs.push_back(client.HrefFor("never-there.ics"));
  const int before = client.requests();
  const std::vector<RemoteItem> got = client.Get(hrefs);
  EXPECT_EQ(before + 1, client.requests());
  ASSERT_EQ(31u, got.size());
  EXPECT_EQ(hrefs[30], got[30].href);
  EXPECT_EQ("the server did not give it (it answered 404)", got[30].problem);
  for (int i = 0; i < 30; ++i) {
    const RemoteItem* item = Find(got, hrefs[i]);
    ASSERT_NE(nullptr, item) << hrefs[i];
    EXPECT_NE(std::string::npos, item->data.find("SUMMARY:Event " + std::to_string(i) + "\n"))
        << item->data;
  }
}

TEST_P(CalDavClientTest, IfNoneMatchNeverOverwrites) {
  CalDavClient client(url_, "", "");
  const std::string href = client.HrefFor("same.ics");
  // Another program made it first.
  ASSERT_EQ(201, PlainRequest("PUT", url_ + "same.ics", {"Content-Type: text/calendar"},
                              PhoneEvent("same", "20261220", "Theirs"))
                     .status);
  const PutOutcome outcome = client.Put(href, PhoneEvent("same", "20261220", "Mine"), "");
  EXPECT_EQ(WriteResult::kPreconditionFailed, outcome.result);
  EXPECT_NE(std::string::npos, Body(url_ + "same.ics").find("SUMMARY:Theirs"));
}

TEST_P(CalDavClientTest, IfMatchWithAStaleEtagNeverOverwrites) {
  CalDavClient client(url_, "", "");
  const std::string href = client.HrefFor("race.ics");
  const PutOutcome mine = client.Put(href, PhoneEvent("race", "20261220", "Mine"), "");
  ASSERT_EQ(WriteResult::kDone, mine.result);
  // A phone changes it between this client's read and its write.
  ASSERT_TRUE(Replaced(PlainRequest("PUT", url_ + "race.ics", {"Content-Type: text/calendar"},
                                    PhoneEvent("race", "20261220", "Phone's"))
                           .status));
  EXPECT_EQ(WriteResult::kPreconditionFailed,
            client.Put(href, PhoneEvent("race", "20261220", "Mine again"), mine.etag).result);
  EXPECT_EQ(WriteResult::kPreconditionFailed, client.Remove(href, mine.etag));
  EXPECT_NE(std::string::npos, Body(url_ + "race.ics").find("SUMMARY:Phone's"));
  // With the new ETag the write goes through.
  const std::vector<RemoteItem> listed = client.List();
  ASSERT_EQ(1u, listed.size());
  EXPECT_NE(mine.etag, listed[0].etag);
  EXPECT_EQ(WriteResult::kDone,
            client.Put(href, PhoneEvent("race", "20261220", "Mine again"), listed[0].etag).result);
}

TEST_P(CalDavClientTest, ChangesSinceATokenShowOtherProgramsChanges) {
  CalDavClient client(url_, "", "");
  const std::string kept = client.HrefFor("kept.ics");
  const std::string removed = client.HrefFor("removed.ics");
  const std::string edited = client.HrefFor("edited.ics");
  for (const std::string& href : {kept, removed, edited}) {
    ASSERT_EQ(WriteResult::kDone, client.Put(href, PhoneEvent(href, "20261220", "x"), "").result);
  }
  // The first sync: everything there is.
  const std::optional<CollectionChanges> first = client.Changes("");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->token.empty());
  EXPECT_EQ(edited + " " + kept + " " + removed + " ", Hrefs(first->changed));
  EXPECT_EQ(3u, first->changed.size());
  EXPECT_TRUE(first->removed.empty());

  // A phone adds one, changes one and removes one, with plain requests.
  ASSERT_EQ(201, PlainRequest("PUT", url_ + "from%20phone.ics", {"Content-Type: text/calendar"},
                              PhoneEvent("from phone", "20261224", "Phone"))
                     .status);
  ASSERT_TRUE(Replaced(PlainRequest("PUT", url_ + "edited.ics", {"Content-Type: text/calendar"},
                                    PhoneEvent(edited, "20261225", "Edited"))
                           .status));
  const long deleted = PlainRequest("DELETE", url_ + "removed.ics").status;
  ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;

  const std::optional<CollectionChanges> second = client.Changes(first->token);
  ASSERT_TRUE(second);
  EXPECT_NE(first->token, second->token);
  EXPECT_EQ(path_ + "edited.ics " + path_ + "from%20phone.ics ", Hrefs(second->changed));
  EXPECT_EQ(std::vector<std::string>{removed}, second->removed);
  // The ETags are those a listing gives.
  for (const RemoteItem& item : client.List()) {
    const RemoteItem* changed = Find(second->changed, item.href);
    if (changed != nullptr) {
      EXPECT_EQ(item.etag, changed->etag) << item.href;
    }
  }

  // Nothing since: nothing, and one request.
  const int before = client.requests();
  const std::optional<CollectionChanges> third = client.Changes(second->token);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->changed.empty());
  EXPECT_TRUE(third->removed.empty());
  EXPECT_EQ(before + 1, client.requests());
}

TEST_P(CalDavClientTest, ATokenTheServerDoesNotKnowAsksForAListing) {
  CalDavClient client(url_, "", "");
  for (const char* token : {"http://radicale.org/ns/sync/0000", "garbage", "<&>"}) {
    EXPECT_FALSE(client.Changes(token).has_value()) << token;
  }
}

TEST_P(CalDavClientTest, AServerThatIsDown) {
  CalDavClient client(url_, "", "");
  server_->Stop();
  const std::string authority = url_.substr(7, url_.find('/', 7) - 7);
  EXPECT_EQ("Could not reach the calendar server at " + authority + ": the connection was refused",
            Message([&] { client.Probe(); }));
  EXPECT_EQ("Could not reach the calendar server at " + authority + ": the connection was refused",
            Message([&] { client.Put(client.HrefFor("x.ics"), "x", ""); }));
}

TEST(CalDavClientLogin, TheRightPasswordOnly) {
  const std::string password = "c0rrect h0rse:staple";
  RadicaleServer::Options options;
  options.user = "ann";
  options.password = password;
  RadicaleServer server(options);
  const std::string url = server.MakeCalendar("calendar");

  CalDavClient right(url, "ann", password);
  const size_t logged = server.Requests().size();
  EXPECT_TRUE(right.Probe().sync_collection);
  // Basic is sent with the request itself: asked once.
  EXPECT_EQ(1, right.requests());
  EXPECT_EQ(logged + 1, server.Requests().size());

  static const struct {
    const char* user;
    const char* password;
    const char* message;
  } cases[] = {
      {"ann", "Wr0ng-pa55word",
       "the server refused the login for ann; run brimday-events sync setup again"},
      {"bob", "c0rrect h0rse:staple",
       "the server refused the login for bob; run brimday-events sync setup again"},
      {"ann", "", "the server refused the login for ann; run brimday-events sync setup again"},
  };
  for (const auto& c : cases) {
    CalDavClient wrong(url, c.user, c.password);
    const std::string message = Message([&] { wrong.Probe(); });
    EXPECT_EQ(c.message, message) << c.user << ":" << c.password;
    if (*c.password != '\0') {
      EXPECT_EQ(std::string::npos, message.find(c.password));
    }
    EXPECT_EQ(std::string::npos, message.find("c0rrect"));
  }
  // Without a user, the server's own question.
  CalDavClient nobody(url, "", "");
  const std::string authority = url.substr(7, url.find('/', 7) - 7);
  EXPECT_EQ(authority +
                " asks for a user name and password; run brimday-events sync setup again with "
                "--user",
            Message([&] { nobody.Probe(); }));
}

std::string Lines(const std::vector<std::string>& lines, size_t from = 0) {
  std::string text;
  for (size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

class CalDavClientDigest : public ::testing::Test {
 protected:
  static RadicaleServer::Options DigestOptions() {
    RadicaleServer::Options options;
    options.user = "ann";
    options.password = "c0rrect h0rse";
    options.digest = true;
    return options;
  }
  RadicaleServer server_{DigestOptions()};
  const std::string url_ = server_.MakeCalendar("calendar");
  const std::string path_ = "/ann/calendar/";
};

TEST_F(CalDavClientDigest, LogsInAndAsksTwiceOnlyTheFirstRequest) {
  CalDavClient client(url_, "ann", "c0rrect h0rse");
  ASSERT_TRUE(client.Probe().sync_collection);
  const std::optional<CollectionChanges> all = client.Changes("");
  ASSERT_TRUE(all);
  const std::string href = client.HrefFor("e.ics");
  ASSERT_EQ(WriteResult::kDone, client.Put(href, PhoneEvent("e", "20261220", "x"), "").result);
  EXPECT_EQ(4, client.requests());
  EXPECT_EQ("PROPFIND " + path_ + " 401\nPROPFIND " + path_ + " 207\nREPORT " + path_ +
                " 207\nPUT " + href + " 201\n",
            Lines(server_.FrontRequests()));
  // The body went with the login.
  const std::vector<RemoteItem> got = client.Get({href});
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].data.find("UID:e")) << got[0].problem;
}

TEST_F(CalDavClientDigest, AQuietSyncIsOneRequestAfterTheServersQuestion) {
  std::string token;
  {
    CalDavClient first(url_, "ann", "c0rrect h0rse");
    token = first.Changes("").value().token;
  }
  const size_t front = server_.FrontRequests().size();
  const size_t logged = server_.Requests().size();
  CalDavClient quiet(url_, "ann", "c0rrect h0rse");
  const std::optional<CollectionChanges> changes = quiet.Changes(token);
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->changed.empty());
  // What went over the wire, counted alike by the client and the server.
  EXPECT_EQ(2, quiet.requests());
  EXPECT_EQ("REPORT " + path_ + " 401\nREPORT " + path_ + " 207\n",
            Lines(server_.FrontRequests(), front));
  EXPECT_EQ(logged + 1, server_.Requests().size());
}

TEST_F(CalDavClientDigest, AWrongPasswordIsRefusedAsWithBasic) {
  CalDavClient wrong(url_, "ann", "Wr0ng-pa55word");
  EXPECT_EQ("the server refused the login for ann; run brimday-events sync setup again",
            Message([&] { wrong.Probe(); }));
  EXPECT_EQ(2, wrong.requests());
  CalDavClient nobody(url_, "", "");
  EXPECT_EQ(url_.substr(7, url_.find('/', 7) - 7) +
                " asks for a user name and password; run brimday-events sync setup again with "
                "--user",
            Message([&] { nobody.Probe(); }));
}

TEST(CalDavClientTls, ACertificateNoOneVouchesForIsRefused) {
  RadicaleServer::Options options;
  options.tls = true;
  RadicaleServer server(options);
  CalDavClient client(server.base_url() + "/ann/calendar/", "ann", "S3cret-pw");
  EXPECT_EQ("cannot make a safe connection to " + server.base_url().substr(8) +
                ": SSL certificate problem: self-signed certificate; if it is your own "
                "server's certificate, brimday-events sync setup --trust-certificate " +
                server.base_url() + "/ann/calendar/ shows it for you to trust",
            Message([&] { client.Probe(); }));
  // Nothing reached the server: no request, no login.
  EXPECT_TRUE(server.Requests().empty()) << server.Log();
}

// The SHA-256 fingerprint of the certificate in the PEM file at path, as
// openssl gives it: "AB:01:...".
std::string OpensslFingerprint(const std::string& path) {
  test::Command command;
  command.argv = {"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", path};
  command.stdout_path = path + ".fingerprint";
  if (test::RunCommand(command) != 0) return "openssl failed";
  std::ifstream in(command.stdout_path);
  std::string line;
  std::getline(in, line);
  return line.substr(line.find('=') + 1);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CalDavClientPinned : public ::testing::Test {
 protected:
  static RadicaleServer::Options TlsOptions() {
    RadicaleServer::Options options;
    options.user = "ann";
    options.password = "S3cret-pw";
    options.tls = true;
    return options;
  }
  RadicaleServer server_{TlsOptions()};
  const std::string url_ = server_.MakeCalendar("calendar");
  const std::string authority_ = server_.base_url().substr(8);
};

TEST_F(CalDavClientPinned, TheCertificateIsShownWithoutARequest) {
  const size_t logged = server_.Requests().size();
  const ServerCertificate cert = FetchServerCertificate(url_);
  EXPECT_FALSE(cert.trusted_by_system);
  EXPECT_EQ(OpensslFingerprint(server_.certificate_path()), cert.fingerprint);
  EXPECT_EQ(95u, cert.fingerprint.size()) << cert.fingerprint;
  EXPECT_EQ("CN = 127.0.0.1", cert.subject);
  EXPECT_EQ("CN = 127.0.0.1", cert.issuer);
  EXPECT_FALSE(cert.valid_from.empty());
  EXPECT_FALSE(cert.valid_until.empty());
  EXPECT_EQ(cert.fingerprint, FingerprintOf(ReadAll(server_.certificate_path())));
  EXPECT_EQ(logged, server_.Requests().size()) << server_.Log();
}

TEST_F(CalDavClientPinned, ThePinnedCertificateIsTrustedAndNoOther) {
  const ServerCertificate cert = FetchServerCertificate(url_);
  CalDavClient client(url_, "ann", "S3cret-pw");
  client.TrustOnly(cert.pem);
  EXPECT_TRUE(client.Probe().sync_collection);

  // Another server with a certificate of its own, taken for this one.
  RadicaleServer other(TlsOptions());
  const std::string other_url = other.MakeCalendar("calendar");
  const size_t logged = other.Requests().size();
  CalDavClient fooled(other_url, "ann", "S3cret-pw");
  fooled.TrustOnly(cert.pem);
  EXPECT_EQ("cannot make a safe connection to " + other.base_url().substr(8) +
                ": its certificate is not the one you trusted for it (SSL certificate problem: "
                "self-signed certificate); if the server's certificate was changed, trust the "
                "new one with brimday-events sync setup --trust-certificate " +
                other_url,
            Message([&] { fooled.Probe(); }));
  // Nothing was sent to it: no request, no password.
  EXPECT_EQ(logged, other.Requests().size()) << other.Log();
}

// Sets an environment variable for a test's span.
class EnvironmentGuard {
 public:
  // value null: unset.
  EnvironmentGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(CalDavClientPinned, TheBundleTheEnvironmentNamesIsTrusted) {
  const std::string path = server_.certificate_path();
  static const struct {
    const char* name;
    const char* other;  // unset meanwhile, as it may name the system's
  } cases[] = {{"SSL_CERT_FILE", "CURL_CA_BUNDLE"}, {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}};
  for (const auto& [name, other] : cases) {
    EnvironmentGuard bundle(name, path.c_str());
    EnvironmentGuard unset(other, nullptr);
    CalDavClient client(url_, "ann", "S3cret-pw");
    EXPECT_EQ("ok", Message([&] {
                client.Probe();
                throw Error("ok");
              }))
        << name;
    EXPECT_TRUE(FetchServerCertificate(url_).trusted_by_system) << name;
  }
  // And only while it names it.
  CalDavClient client(url_, "ann", "S3cret-pw");
  EXPECT_NE(std::string::npos, Message([&] { client.Probe(); }).find("self-signed"));
}

TEST(CalDavClientConnection, OneConnectionForAWholeSync) {
  RadicaleServer::Options options;
  options.keep_alive = true;
  RadicaleServer server(options);
  const std::string url = server.MakeCalendar("calendar");
  const int connections_before = server.Connections();
  const size_t requests_before = server.Requests().size();

  CalDavClient client(url, "", "");
  ASSERT_TRUE(client.Probe().sync_collection);
  const std::optional<CollectionChanges> changes = client.Changes("");
  ASSERT_TRUE(changes);
  std::vector<std::string> hrefs;
  for (int i = 0; i < 5; ++i) {
    hrefs.push_back(client.HrefFor("e" + std::to_string(i) + ".ics"));
    ASSERT_EQ(WriteResult::kDone,
              client.Put(hrefs.back(), PhoneEvent(hrefs.back(), "20261220", "x"), "").result);
  }
  const std::vector<RemoteItem> listed = client.List();
  ASSERT_EQ(5u, listed.size());
  EXPECT_EQ(5u, client.Get(hrefs).size());
  EXPECT_EQ(WriteResult::kDone, client.Remove(listed[0].href, listed[0].etag));
  ASSERT_TRUE(client.Changes(changes->token));

  EXPECT_EQ(11, client.requests());
  EXPECT_EQ(requests_before + 11, server.Requests().size());
  EXPECT_EQ(1, client.connections());
  EXPECT_EQ(connections_before + 1, server.Connections());
}

}  // namespace
}  // namespace brimday
