// The sync against Radicale and against Xandikos on 127.0.0.1, one after
// the other in one run, beside curl making the same requests with the same
// bodies from one process:
//
//   (a) the first sync of 1,000 events, as the CalDAV client's requests:
//       the probe of the collection, the changes since no token, and a PUT
//       (If-None-Match: *) of each event's VEVENT at its own href, as a
//       first sync into an empty collection makes them;
//   (b) syncs with nothing changed, as the client's requests: the probe and
//       the changes since the token, each sync with a client of its own;
//   (c) the first sync of an event file of 1,000 events by SyncEngine
//       itself, into an empty calendar: reading the file, every request,
//       the state's saves; curl then makes the requests the engine made
//       (recorded as it made them) into another empty calendar;
//   (d) syncs with nothing changed by SyncEngine, each with a client of its
//       own as `brimday-events sync` makes them, and curl making the same
//       requests.
//
// Each is printed as the requests made and the time, and as a ratio to
// curl's time (goal: at most 1.5), for each server. Radicale answers in
// HTTP/1.0 and closes each connection, so the client and curl alike open
// one per request there; the connections each opened are printed too. With
// --keep-alive both reach Radicale through the tests' forwarding front,
// which keeps each client's connection open: one connection for all of
// curl's requests, and one for each sync's. Xandikos keeps connections open
// itself. Until the client reads Xandikos' offer of sync-collection, the
// engine's quiet sync there lists the calendar instead.
#include <libical/ical.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar/vevent.h"
#include "eventfile/text_forms.h"
#include "events/event_store.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"
#include "sync/webdav.h"
#include "tests/common/child_process.h"
#include "tests/sync/caldav_server.h"
#include "tests/sync/radicale_server.h"

#ifndef BRIMDAY_CURL
#define BRIMDAY_CURL "curl"
#endif

namespace brimday {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 1000;
constexpr int kNothingChangedSyncs = 100;
constexpr int kRounds = 3;

// The moment the syncs take for now: 1 January 2027, 00:00 UTC, before
// every event's date.
constexpr std::time_t kNow = 1798761600;

// kEvents events of every kind through the year.
std::vector<Event> Events() {
  static const EventKind kinds[] = {EventKind::kOnce, EventKind::kWeekly, EventKind::kMonthly,
                                    EventKind::kYearly};
  std::vector<Event> events;
  const DateValue first = EncodeDate(2027, 1, 1);
  for (int i = 0; i < kEvents; ++i) {
    const EventKind kind = kinds[i % 4];
    Event event;
    event.number = i + 1;
    event.line = 9 * i + 1;
    event.due_date = first + (i * 7) % 365;
    event.warn_days = i % 15;
    event.flags = RecordFlags{FlagsOf(kind), i % 5 == 0};
    event.message = "Event number " + std::to_string(i) + ": dentist, birthday or renewal at ten";
    events.push_back(event);
  }
  return events;
}

// One event's resource: its name in the collection and its iCalendar text.
struct Resource {
  std::string name;
  std::string data;
};

// The events, each as the sync writes it: its VEVENT in a VCALENDAR of its
// own, named by its UID.
std::vector<Resource> Resources() {
  std::vector<Resource> resources;
  for (const Event& event : Events()) {
    const EventKind kind = *OneKind(event.flags);
    EventView view;
    view.number = event.number;
    view.line = event.line;
    view.due_date = event.due_date;
    view.warn_days = event.warn_days;
    view.flags = event.flags;
    view.message = event.message;
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Brimday//Brimday//EN"));
    icalcomponent_add_component(calendar.get(), VeventOf(view, kind, kNow).release());
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    resources.push_back({EventUid(kind, event.due_date, event.message) + ".ics", text});
    free(text);
  }
  return resources;
}

// One request as curl is to make it.
struct Request {
  std::string method;
  std::string url;
  std::vector<std::string> headers;
  std::string body;
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What curl made of requests, run from one process.
struct CurlRun {
  double seconds = 0;
  std::vector<std::string> statuses;
  int connections = 0;
};

CurlRun RunCurl(const std::vector<Request>& requests, const std::string& folder) {
  const std::string config_path = folder + "/curl.config";
  {
    std::ofstream config(config_path);
    for (size_t i = 0; i < requests.size(); ++i) {
      const Request& r = requests[i];
      const std::string body_path = folder + "/body-" + std::to_string(i);
      std::ofstream(body_path, std::ios::binary) << r.body;
      if (i > 0) config << "next\n";
      config << "url = " << Quoted(r.url) << "\nrequest = " << r.method << "\n";
      for (const std::string& h : r.headers) config << "header = " << Quoted(h) << "\n";
      // As the client: no "100 Continue" wait, compressed answers, no proxy.
      config << "header = \"Expect:\"\ncompressed\nnoproxy = \"*\"\n"
             << "data-binary = " << Quoted("@" + body_path) << "\noutput = \"/dev/null\"\n"
             << "write-out = \"%{http_code} %{num_connects}\\n\"\n";
    }
  }
  test::Command curl;
  curl.argv = {BRIMDAY_CURL, "--silent", "--config", config_path};
  curl.stdout_path = folder + "/curl.out";
  curl.stderr_path = folder + "/curl.err";
  const auto start = Clock::now();
  if (test::RunCommand(curl) != 0) throw std::runtime_error("curl failed");
  CurlRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::ifstream out(folder + "/curl.out");
  std::string status;
  int connects = 0;
  while (out >> status >> connects) {
    run.statuses.push_back(status);
    run.connections += connects;
  }
  return run;
}

void Expect(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error(what);
}

double Seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one part measured: the requests of one sync (or of the first), the
// connections opened and the best time, against curl's for the same
// requests.
struct Figures {
  int requests = 0;
  int connections = 0;
  double seconds = 1e9;
  double curl_seconds = 1e9;
  int curl_connections = 0;
};

// One call the engine made to its collection, and the token it was given
// back (Changes).
struct Call {
  enum class Kind { kProbe, kList, kChanges, kGet, kPut, kRemove } kind;
  std::string token;  // Changes: the token asked with
  std::vector<std::string> hrefs;
  std::string data, if_match;
  std::string token_given;  // Changes: the token the answer gave
};

// A collection that hands every call on to another and records it, so that
// curl can make the same requests afterwards.
class RecordingCollection : public Collection {
 public:
  explicit RecordingCollection(Collection& inner) : inner_(inner) {}

  CollectionInfo Probe() override {
    calls_.push_back({Call::Kind::kProbe, "", {}, "", "", ""});
    return inner_.Probe();
  }
  std::vector<RemoteItem> List() override {
    calls_.push_back({Call::Kind::kList, "", {}, "", "", ""});
    return inner_.List();
  }
  std::optional<CollectionChanges> Changes(const std::string& token) override {
    std::optional<CollectionChanges> changes = inner_.Changes(token);
    calls_.push_back({Call::Kind::kChanges, token, {}, "", "", changes ? changes->token : ""});
    return changes;
  }
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override {
    calls_.push_back({Call::Kind::kGet, "", hrefs, "", "", ""});
    return inner_.Get(hrefs);
  }
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override {
    calls_.push_back({Call::Kind::kPut, "", {href}, data, if_match, ""});
    return inner_.Put(href, data, if_match);
  }
  WriteResult Remove(const std::string& href, const std::string& if_match) override {
    calls_.push_back({Call::Kind::kRemove, "", {href}, "", if_match, ""});
    return inner_.Remove(href, if_match);
  }
  std::string HrefFor(const std::string& name) const override { return inner_.HrefFor(name); }
  int requests() const override { return inner_.requests(); }

  const std::vector<Call>& calls() const { return calls_; }

 private:
  Collection& inner_;
  std::vector<Call> calls_;
};

// The requests the CalDAV client makes for calls, as curl is to make them
// on the calendar at url (whose path replaces path, the calendar the calls
// were made on); tokens: the token to send for each token of the calls.
std::vector<Request> Replayed(const std::vector<Call>& calls, const std::string& origin,
                              const std::string& path, const std::string& url,
                              const std::map<std::string, std::string>& tokens) {
  const std::string xml = "Content-Type: application/xml; charset=utf-8";
  const std::string replay_path = url.substr(origin.size());
  const auto moved = [&](const std::string& href) {
    Expect(href.compare(0, path.size(), path) == 0, href + " is not in " + path);
    return replay_path + href.substr(path.size());
  };
  std::vector<Request> requests;
  for (const Call& c : calls) {
    switch (c.kind) {
      case Call::Kind::kProbe:
        requests.push_back({"PROPFIND", url, {"Depth: 0", xml}, ProbeRequestBody()});
        break;
      case Call::Kind::kList:
        requests.push_back({"PROPFIND", url, {"Depth: 1", xml}, ListRequestBody()});
        break;
      case Call::Kind::kChanges: {
        const auto token = tokens.find(c.token);
        Expect(token != tokens.end(), "no token to send for " + c.token);
        requests.push_back(
            {"REPORT", url, {"Depth: 0", xml}, SyncCollectionRequestBody(token->second)});
        break;
      }
      case Call::Kind::kGet: {
        std::vector<std::string> paths;
        for (const std::string& href : c.hrefs) paths.push_back(moved(href));
        requests.push_back({"REPORT", url, {xml}, MultigetRequestBody(paths)});
        break;
      }
      case Call::Kind::kPut:
        requests.push_back({"PUT",
                            origin + moved(c.hrefs[0]),
                            {"Content-Type: text/calendar; charset=utf-8",
                             c.if_match.empty() ? "If-None-Match: *" : "If-Match: " + c.if_match},
                            c.data});
        break;
      case Call::Kind::kRemove:
        requests.push_back({"DELETE", origin + moved(c.hrefs[0]), {"If-Match: " + c.if_match}, ""});
        break;
    }
  }
  return requests;
}

// The statuses curl's run got, each with how many times: "201 x1000".
std::string StatusCounts(const CurlRun& run) {
  std::map<std::string, int> counts;
  for (const std::string& status : run.statuses) ++counts[status];
  std::string out;
  for (const auto& [status, count] : counts) {
    out += (out.empty() ? "" : ", ") + status + " x" + std::to_string(count);
  }
  return out;
}

// (a) the first sync, alternately by the client and by curl, each into an
// empty calendar of its own. Leaves in calendar and token the last
// calendar the client filled and the token a later sync asks with.
Figures ClientFirstSync(test::CalDavServer& server, const std::vector<Resource>& resources,
                        const std::string& folder, std::string& calendar, std::string& token) {
  const bool sync_collection = test::ExpectationsOf(server.name()).sync_collection_seen;
  const std::string xml = "Content-Type: application/xml; charset=utf-8";
  Figures f;
  for (int round = 0; round < kRounds; ++round) {
    calendar = server.MakeCalendar("client-" + std::to_string(round));
    const size_t logged = server.Requests().size();
    CalDavClient client(calendar, "", "");
    std::optional<CollectionChanges> changes;
    const double seconds = Seconds([&] {
      Expect(client.Probe().sync_collection == sync_collection, "no sync-collection");
      changes = client.Changes("");
      Expect(changes && changes->changed.empty(), "the calendar is not empty");
      for (const Resource& r : resources) {
        Expect(client.Put(client.HrefFor(r.name), r.data, "").result == WriteResult::kDone,
               "a PUT failed");
      }
    });
    Expect(server.Requests().size() - logged == static_cast<size_t>(client.requests()),
           "the server logged other requests than the client counted");
    f.seconds = std::min(f.seconds, seconds);
    f.requests = client.requests();
    f.connections = client.connections();
    // The token a sync keeps: the changes since the first one's own, which
    // a later sync asks about (not timed).
    token = client.Changes(changes->token)->token;

    const std::string curl_calendar = server.MakeCalendar("curlcl-" + std::to_string(round));
    CalDavClient names(curl_calendar, "", "");  // its hrefs only; makes no request
    std::vector<Request> requests = {
        {"PROPFIND", curl_calendar, {"Depth: 0", xml}, ProbeRequestBody()},
        {"REPORT", curl_calendar, {"Depth: 0", xml}, SyncCollectionRequestBody("")}};
    const std::string origin = server.base_url();
    for (const Resource& r : resources) {
      requests.push_back({"PUT",
                          origin + names.HrefFor(r.name),
                          {"Content-Type: text/calendar; charset=utf-8", "If-None-Match: *"},
                          r.data});
    }
    const CurlRun run = RunCurl(requests, folder);
    Expect(run.statuses.size() == requests.size(), "curl made too few requests");
    Expect(run.statuses[0] == "207" && run.statuses[1] == "207", "curl's REPORT failed");
    Expect(std::count(run.statuses.begin(), run.statuses.end(), "201") == kEvents,
           "curl's PUTs failed");
    f.curl_seconds = std::min(f.curl_seconds, run.seconds);
    f.curl_connections = run.connections;
  }
  return f;
}

// (b) syncs with nothing changed on calendar, whose changes since token
// are none.
Figures ClientQuietSyncs(const std::string& calendar, const std::string& token,
                         const std::string& folder, bool sync_collection) {
  const std::string xml = "Content-Type: application/xml; charset=utf-8";
  Figures f;
  for (int round = 0; round < kRounds; ++round) {
    int requests_made = 0, connections = 0;
    const double seconds = Seconds([&] {
      for (int i = 0; i < kNothingChangedSyncs; ++i) {
        CalDavClient client(calendar, "", "");
        Expect(client.Probe().sync_collection == sync_collection, "no sync-collection");
        const std::optional<CollectionChanges> changes = client.Changes(token);
        Expect(changes && changes->changed.empty() && changes->removed.empty(),
               "something changed");
        requests_made += client.requests();
        connections += client.connections();
      }
    });
    f.seconds = std::min(f.seconds, seconds);
    f.requests = requests_made / kNothingChangedSyncs;
    f.connections = connections;

    std::vector<Request> requests;
    for (int i = 0; i < kNothingChangedSyncs; ++i) {
      requests.push_back({"PROPFIND", calendar, {"Depth: 0", xml}, ProbeRequestBody()});
      requests.push_back({"REPORT", calendar, {"Depth: 0", xml}, SyncCollectionRequestBody(token)});
    }
    const CurlRun run = RunCurl(requests, folder);
    Expect(run.statuses.size() == requests.size() &&
               std::count(run.statuses.begin(), run.statuses.end(), "207") ==
                   static_cast<long>(requests.size()),
           "curl's requests failed");
    f.curl_seconds = std::min(f.curl_seconds, run.seconds);
    f.curl_connections = run.connections;
  }
  return f;
}

// The event file of a machine syncing in folder (made here), holding the
// events.
std::unique_ptr<EventStore> FilledStore(const std::string& folder) {
  std::filesystem::create_directories(folder);
  auto store = std::make_unique<EventStore>(folder + "/Events.Dat", DateSettings(),
                                            [] { return Ymd{2027, 1, 1}; });
  std::vector<EventChange> changes;
  for (const Event& event : Events()) {
    EventChange change;
    change.due_date = event.due_date;
    change.warn_days = event.warn_days;
    change.kind = *OneKind(event.flags);
    change.message = event.message;
    change.acknowledged = event.flags.acknowledged;
    changes.push_back(change);
  }
  store->AddNew(changes);
  return store;
}

SyncResult RunEngine(EventStore& store, Collection& collection, const std::string& state_dir) {
  return SyncEngine(
             store, collection, state_dir, [] { return kNow; }, 0)
      .Run();
}

// (c) the engine's first sync of the file into an empty calendar, and curl
// making the same requests into another; (d) the engine's syncs with
// nothing changed after it, and curl making theirs.
void EngineSyncs(test::CalDavServer& server, const std::string& folder, Figures& first,
                 Figures& quiet) {
  const std::string origin = server.base_url();
  std::string calendar, state_dir;
  std::unique_ptr<EventStore> store;
  for (int round = 0; round < kRounds; ++round) {
    const std::string machine = folder + "/engine-" + std::to_string(round);
    store = FilledStore(machine);
    state_dir = machine + "/sync";
    calendar = server.MakeCalendar("engine-" + std::to_string(round));
    CalDavClient client(calendar, "", "");
    RecordingCollection recorded(client);
    const size_t logged = server.Requests().size();
    SyncResult result;
    const double seconds = Seconds([&] { result = RunEngine(*store, recorded, state_dir); });
    Expect(result.ok && result.added_there == kEvents && result.added_here == 0,
           "the engine's first sync did not send every event");
    Expect(server.Requests().size() - logged == static_cast<size_t>(result.requests),
           "the server logged other requests than the engine counted");
    Expect(recorded.calls().size() == static_cast<size_t>(result.requests),
           "a call of the engine's made more than one request");
    first.seconds = std::min(first.seconds, seconds);
    first.requests = result.requests;
    first.connections = client.connections();

    // curl into a calendar of its own, whose first token (asked for here,
    // untimed, as the engine's first request asked for its own) stands for
    // the engine's.
    const std::string curl_calendar = server.MakeCalendar("curlen-" + std::to_string(round));
    std::map<std::string, std::string> tokens = {{"", ""}};
    for (const Call& c : recorded.calls()) {
      if (c.kind == Call::Kind::kChanges && c.token.empty()) {
        tokens[c.token_given] = CalDavClient(curl_calendar, "", "").Changes("")->token;
      }
    }
    const std::string path = CalDavClient(calendar, "", "").HrefFor("");
    const std::vector<Request> requests =
        Replayed(recorded.calls(), origin, path, curl_calendar, tokens);
    const CurlRun run = RunCurl(requests, folder);
    Expect(run.statuses.size() == requests.size() &&
               std::count(run.statuses.begin(), run.statuses.end(), "201") == kEvents &&
               std::count(run.statuses.begin(), run.statuses.end(), "207") ==
                   static_cast<long>(requests.size()) - kEvents,
           "curl's requests failed: " + StatusCounts(run));
    first.curl_seconds = std::min(first.curl_seconds, run.seconds);
    first.curl_connections = run.connections;
  }

  // (d) on the last calendar the engine filled, each sync as a process of
  // its own makes it: a client, an engine, the file and the state read.
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Call> calls;
    int requests_made = 0, connections = 0;
    const double seconds = Seconds([&] {
      for (int i = 0; i < kNothingChangedSyncs; ++i) {
        CalDavClient client(calendar, "", "");
        RecordingCollection recorded(client);
        const SyncResult r = RunEngine(*store, recorded, state_dir);
        const int changes = r.added_here + r.added_there + r.changed_here + r.changed_there +
                            r.removed_here + r.removed_there;
        Expect(r.ok && changes == 0, "a sync with nothing changed changed something");
        requests_made += r.requests;
        connections += client.connections();
        calls.insert(calls.end(), recorded.calls().begin(), recorded.calls().end());
      }
    });
    quiet.seconds = std::min(quiet.seconds, seconds);
    quiet.requests = requests_made / kNothingChangedSyncs;
    quiet.connections = connections;
    Expect(calls.size() == static_cast<size_t>(requests_made),
           "a call of the engine's made more than one request");

    // The same requests on the same calendar: they change nothing.
    std::map<std::string, std::string> tokens;
    for (const Call& c : calls) tokens[c.token] = c.token;
    const std::string path = CalDavClient(calendar, "", "").HrefFor("");
    const std::vector<Request> requests = Replayed(calls, origin, path, calendar, tokens);
    const CurlRun run = RunCurl(requests, folder);
    Expect(run.statuses.size() == requests.size() &&
               std::count(run.statuses.begin(), run.statuses.end(), "207") ==
                   static_cast<long>(requests.size()),
           "curl's requests failed: " + StatusCounts(run));
    quiet.curl_seconds = std::min(quiet.curl_seconds, run.seconds);
    quiet.curl_connections = run.connections;
  }
}

// Every figure of one server, and its ratios.
void Report(test::CalDavServer& server, bool keep_alive, const std::vector<Resource>& resources,
            const std::string& folder) {
  std::string calendar, token;
  const Figures client_first = ClientFirstSync(server, resources, folder, calendar, token);
  const Figures client_quiet = ClientQuietSyncs(
      calendar, token, folder, test::ExpectationsOf(server.name()).sync_collection_seen);
  Figures engine_first, engine_quiet;
  EngineSyncs(server, folder, engine_first, engine_quiet);

  std::printf(
      "%s on 127.0.0.1%s, best of %d; curl makes the same requests from one "
      "process\n",
      server.name(), keep_alive ? " through a front that keeps connections open" : "", kRounds);
  const auto first_line = [](const char* who, const Figures& f) {
    std::printf("  %s, first sync of %d events: %d requests, %d connections, %.2f s; curl: %.2f "
                "s, %d connections\n",
                who, kEvents, f.requests, f.connections, f.seconds, f.curl_seconds,
                f.curl_connections);
  };
  const auto quiet_line = [](const char* who, const Figures& f) {
    std::printf("  %s, %d syncs with nothing changed: %d requests each (%d in all), %d "
                "connections, %.3f s; curl: %.3f s, %d connections\n",
                who, kNothingChangedSyncs, f.requests, f.requests * kNothingChangedSyncs,
                f.connections, f.seconds, f.curl_seconds, f.curl_connections);
  };
  first_line("the client's requests", client_first);
  quiet_line("the client's requests", client_quiet);
  first_line("SyncEngine", engine_first);
  quiet_line("SyncEngine", engine_quiet);
  std::printf("ratios to curl's time for the same requests, %s:\n", server.name());
  const auto ratio = [](const char* what, const Figures& f) {
    std::printf("  %-52s %5.2f  goal: at most 1.5\n", what, f.seconds / f.curl_seconds);
  };
  ratio("first sync of 1,000 events (the client's requests)", client_first);
  ratio("sync with nothing changed (the client's requests)", client_quiet);
  ratio("first sync of 1,000 events (SyncEngine)", engine_first);
  ratio("sync with nothing changed (SyncEngine)", engine_quiet);
}

int Main(bool keep_alive) {
  // The engine's today is the day of its clock in the local time zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  const std::vector<Resource> resources = Resources();
  char folder_name[] = "/tmp/brimday-sync-bench-XXXXXX";
  if (mkdtemp(folder_name) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string folder = folder_name;
  // Removed however the run ends.
  const std::unique_ptr<const std::string, void (*)(const std::string*)> remove_folder(
      &folder, [](const std::string* f) { std::filesystem::remove_all(*f); });
  for (const std::string& name : test::CalDavServerNames()) {
    std::unique_ptr<test::CalDavServer> server;
    if (name == "Radicale") {
      test::RadicaleServer::Options options;
      options.keep_alive = keep_alive;
      server = std::make_unique<test::RadicaleServer>(options);
    } else {
      server = test::StartCalDavServer(name);
    }
    // Each server's machines and curl's files apart from the other's.
    const std::string own = folder + "/" + name;
    std::filesystem::create_directories(own);
    Report(*server, keep_alive && name == "Radicale", resources, own);
  }
  return 0;
}

}  // namespace
}  // namespace brimday

int main(int argc, char** argv) {
  const bool keep_alive = argc == 2 && std::strcmp(argv[1], "--keep-alive") == 0;
  if (argc > 2 || (argc == 2 && !keep_alive)) {
    std::fprintf(stderr, "usage: sync_bench [--keep-alive]\n");
    return 2;
  }
  try {
    return brimday::Main(keep_alive);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sync_bench: %s\n", e.what());
    return 1;
  }
}
