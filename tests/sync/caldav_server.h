#ifndef BRIMDAY_TESTS_SYNC_CALDAV_SERVER_H_
#define BRIMDAY_TESTS_SYNC_CALDAV_SERVER_H_

// A real CalDAV server for one test, on 127.0.0.1 with a fresh storage
// folder: what every server fixture offers (radicale_server.h,
// xandikos_server.h), so that one test runs against each server by name.
// Nothing reaches any other address.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace brimday {
namespace test {

class CalDavServer {
 public:
  virtual ~CalDavServer() = default;

  // "Radicale" or "Xandikos".
  virtual const char* name() const = 0;
  // "http://127.0.0.1:PORT", where clients go.
  virtual const std::string& base_url() const = 0;
  // The user whose collections MakeCalendar makes; their principal and
  // the parent of those collections is /<owner>/.
  virtual const std::string& owner() const = 0;

  // Makes the calendar collection /<owner>/<name>/ (MKCALENDAR) and returns
  // its URL, ending in '/'. Throws std::runtime_error when the server
  // refuses.
  virtual std::string MakeCalendar(const std::string& name) = 0;
  // Makes /<owner>/<name>/ as a collection that is no calendar.
  virtual std::string MakeCollection(const std::string& name) = 0;

  // Stops the server now, as when it goes down.
  virtual void Stop() = 0;

  // The requests the server has served so far (each method and path, one a
  // line: "PUT /ann/calendar/x.ics"), the fixture's own included, in order.
  virtual std::vector<std::string> Requests() const = 0;
  // The server's log so far, for a failing test's message.
  virtual std::string Log() const = 0;
};

// The servers a test runs against, by name, as test parameters.
const std::vector<std::string>& CalDavServerNames();

// Starts the server of that name as its fixture's defaults have it (no
// login, plain http). Throws std::runtime_error when it cannot.
std::unique_ptr<CalDavServer> StartCalDavServer(const std::string& name);

// What the tests may expect of the client with each server where the two
// differ.
struct ServerExpectations {
  // The client sees that the calendar answers REPORT sync-collection.
  bool sync_collection_seen = true;
  // The requests of a sync that finds nothing changed: 1 with
  // sync-collection; 2 without (the probe, then a listing).
  int quiet_sync_requests = 1;
};
ServerExpectations ExpectationsOf(const std::string& server_name);

// An answer to PlainRequest.
struct PlainAnswer {
  long status = 0;  // 0: no answer (the server unreachable)
  std::string body;
  std::string etag;
};

// One request on a connection of its own, as another program would make it
// (a phone, a web calendar): method on url (on 127.0.0.1, http or https,
// whose certificate it takes unseen) with the given
// header lines and body, logging in as user when user is not empty.
PlainAnswer PlainRequest(const std::string& method, const std::string& url,
                         const std::vector<std::string>& headers = {}, const std::string& body = "",
                         const std::string& user = "", const std::string& password = "");

// A VCALENDAR holding one all-day VEVENT with uid on date (YYYYMMDD) and
// summary, CRLF lines, as a phone might write it.
std::string PhoneEvent(const std::string& uid, const std::string& date, const std::string& summary);

// For the fixtures: a server process's files and its end.
namespace server_process {
std::string ReadWhole(const std::string& path);
// Whether pid has ended (and is reaped).
bool Exited(pid_t pid);
// Ends pid (SIGTERM, then SIGKILL after a while) and sets it to -1.
void End(pid_t& pid);
// A short pause between two looks at a starting server.
void Pause();
// A fresh folder under $TMPDIR (or /tmp) whose name starts with prefix.
std::string MakeFolder(const std::string& prefix);
}  // namespace server_process

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_CALDAV_SERVER_H_
