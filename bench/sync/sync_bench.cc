// The CalDAV client's requests against Radicale on 127.0.0.1, beside curl
// making the same requests with the same bodies from one process:
//
//   (a) the first sync of 1,000 events: the probe of the collection, the
//       changes since no token, and a PUT (If-None-Match: *) of each event's
//       VEVENT at its own href, as a first sync into an empty collection
//       makes them;
//   (b) syncs with nothing changed: the probe and the changes since the
//       token, each sync with a client of its own.
//
// Each is printed as the requests made and the time, and as a ratio to
// curl's time (goal: at most 1.5). Radicale answers in HTTP/1.0 and closes
// each connection, so the client and curl alike open one per request here;
// the connections each opened are printed too.
#include <libical/ical.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar/vevent.h"
#include "eventfile/text_forms.h"
#include "sync/caldav_client.h"
#include "sync/webdav.h"
#include "tests/common/child_process.h"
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

// One event's resource: its name in the collection and its iCalendar text.
struct Resource {
  std::string name;
  std::string data;
};

// kEvents events of every kind through the year, each as the sync writes
// it: its VEVENT in a VCALENDAR of its own, named by its UID.
std::vector<Resource> Resources() {
  static const EventKind kinds[] = {EventKind::kOnce, EventKind::kWeekly, EventKind::kMonthly,
                                    EventKind::kYearly};
  std::vector<Resource> resources;
  const DateValue first = EncodeDate(2027, 1, 1);
  for (int i = 0; i < kEvents; ++i) {
    const EventKind kind = kinds[i % 4];
    const std::string message =
        "Event number " + std::to_string(i) + ": dentist, birthday or renewal at ten";
    EventView view;
    view.number = i + 1;
    view.line = 9 * i + 1;
    view.due_date = first + (i * 7) % 365;
    view.warn_days = i % 15;
    view.flags = RecordFlags{FlagsOf(kind), i % 5 == 0};
    view.message = message;
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Brimday//Brimday//EN"));
    icalcomponent_add_component(calendar.get(),
                                VeventOf(view, kind, 1798761600 /* 2027-01-01 */).release());
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    resources.push_back({EventUid(kind, view.due_date, message) + ".ics", text});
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

int Main() {
  const std::vector<Resource> resources = Resources();
  char folder_name[] = "/tmp/brimday-sync-bench-XXXXXX";
  if (mkdtemp(folder_name) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string folder = folder_name;
  // Removed however the run ends.
  const std::unique_ptr<const std::string, void (*)(const std::string*)> remove_folder(
      &folder, [](const std::string* f) { std::filesystem::remove_all(*f); });
  test::RadicaleServer server;
  const std::string xml = "Content-Type: application/xml; charset=utf-8";

  // (a) the first sync, alternately by the client and by curl, each into
  // an empty calendar of its own.
  double client_first = 1e9, curl_first = 1e9;
  int client_first_requests = 0, client_first_connections = 0, curl_first_connections = 0;
  std::string token, calendar;
  for (int round = 0; round < kRounds; ++round) {
    calendar = server.MakeCalendar("client-" + std::to_string(round));
    const size_t logged = server.Requests().size();
    CalDavClient client(calendar, "", "");
    std::optional<CollectionChanges> changes;
    const double seconds = Seconds([&] {
      Expect(client.Probe().sync_collection, "no sync-collection");
      changes = client.Changes("");
      Expect(changes && changes->changed.empty(), "the calendar is not empty");
      for (const Resource& r : resources) {
        Expect(client.Put(client.HrefFor(r.name), r.data, "").result == WriteResult::kDone,
               "a PUT failed");
      }
    });
    Expect(server.Requests().size() - logged == static_cast<size_t>(client.requests()),
           "the server logged other requests than the client counted");
    client_first = std::min(client_first, seconds);
    client_first_requests = client.requests();
    client_first_connections = client.connections();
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
    curl_first = std::min(curl_first, run.seconds);
    curl_first_connections = run.connections;
  }

  // (b) syncs with nothing changed on the last calendar the client filled.
  double client_none = 1e9, curl_none = 1e9;
  int client_none_requests = 0, client_none_connections = 0, curl_none_connections = 0;
  for (int round = 0; round < kRounds; ++round) {
    int requests_made = 0, connections = 0;
    const double seconds = Seconds([&] {
      for (int i = 0; i < kNothingChangedSyncs; ++i) {
        CalDavClient client(calendar, "", "");
        Expect(client.Probe().sync_collection, "no sync-collection");
        const std::optional<CollectionChanges> changes = client.Changes(token);
        Expect(changes && changes->changed.empty() && changes->removed.empty(),
               "something changed");
        requests_made += client.requests();
        connections += client.connections();
      }
    });
    client_none = std::min(client_none, seconds);
    client_none_requests = requests_made;
    client_none_connections = connections;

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
    curl_none = std::min(curl_none, run.seconds);
    curl_none_connections = run.connections;
  }

  std::printf("Radicale on 127.0.0.1, best of %d; curl makes the same requests from one process\n",
              kRounds);
  std::printf("  first sync of %d events: %d requests, %d connections, %.2f s; curl: %.2f s, %d "
              "connections\n",
              kEvents, client_first_requests, client_first_connections, client_first, curl_first,
              curl_first_connections);
  std::printf("  %d syncs with nothing changed: %d requests each (%d in all), %d connections, "
              "%.3f s; curl: %.3f s, %d connections\n",
              kNothingChangedSyncs, client_none_requests / kNothingChangedSyncs,
              client_none_requests, client_none_connections, client_none, curl_none,
              curl_none_connections);
  std::printf("ratios to curl's time for the same requests:\n");
  std::printf("  %-44s %5.2f  goal: at most 1.5\n", "first sync of 1,000 events",
              client_first / curl_first);
  std::printf("  %-44s %5.2f  goal: at most 1.5\n", "sync with nothing changed",
              client_none / curl_none);
  return 0;
}

}  // namespace
}  // namespace brimday

int main() {
  try {
    return brimday::Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sync_bench: %s\n", e.what());
    return 1;
  }
}
