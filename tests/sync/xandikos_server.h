#ifndef BRIMDAY_TESTS_SYNC_XANDIKOS_SERVER_H_
#define BRIMDAY_TESTS_SYNC_XANDIKOS_SERVER_H_

// A real CalDAV server for one test: Debian's Xandikos, started on
// 127.0.0.1 with a port of its own choosing and a fresh folder (a Git
// repository per collection), and stopped (its folder removed) when the
// object goes. Xandikos has no logins of its own: every request is the
// principal's, /ann/. Nothing reaches any other address.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/sync/caldav_server.h"

namespace brimday {
namespace test {

class XandikosServer : public CalDavServer {
 public:
  // The server is ended this many seconds after it starts whatever
  // happens, so that none outlives a test that crashed.
  static constexpr unsigned kLifetimeSeconds = 900;

  // Starts the server and waits until it listens. Throws std::runtime_error
  // (with the server's log) when it cannot.
  XandikosServer();
  ~XandikosServer() override;
  XandikosServer(const XandikosServer&) = delete;
  XandikosServer& operator=(const XandikosServer&) = delete;

  const char* name() const override { return "Xandikos"; }
  const std::string& base_url() const override { return base_url_; }
  // "ann", the principal Xandikos serves.
  const std::string& owner() const override { return owner_; }

  std::string MakeCalendar(const std::string& name) override;
  // A plain WebDAV collection (MKCOL), or the one there already where
  // Xandikos made it itself ("contacts", the address books' home).
  std::string MakeCollection(const std::string& name) override;

  void Stop() override;

  // From the server's access log. Xandikos logs a request once it has
  // answered it, so this first asks the server a request of its own (left
  // out of the list) and waits until the log names it: every request
  // answered before is named by then.
  std::vector<std::string> Requests() const override;
  std::string Log() const override;

 private:
  void Start();
  std::string Make(const char* method, const std::string& name);

  std::string folder_;
  std::string owner_ = "ann";
  std::string base_url_;
  pid_t server_pid_ = -1;
  mutable int markers_ = 0;
};

// The port on 127.0.0.1 on which process pid listens (the first it finds),
// or 0 while it listens on none. Read from /proc: the listening sockets
// the process holds open.
int ListeningPort(pid_t pid);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_XANDIKOS_SERVER_H_
