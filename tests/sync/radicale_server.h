#ifndef BRIMDAY_TESTS_SYNC_RADICALE_SERVER_H_
#define BRIMDAY_TESTS_SYNC_RADICALE_SERVER_H_

// A real CalDAV server for one test: Debian's Radicale (python3-radicale),
// started on 127.0.0.1 with a port of its own choosing, a fresh storage
// folder and no configuration file but its command line, and stopped (its
// folder removed) when the object goes. Nothing reaches any other address.
//
// Radicale closes the connection after each answer. With keep_alive, the
// server is reached through a small forwarding front (keepalive_front.py)
// that keeps each client's connection open and counts the connections it
// accepts, so that a test can see how many a client opened.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/sync/caldav_server.h"

namespace brimday {
namespace test {

class RadicaleServer : public CalDavServer {
 public:
  struct Options {
    // Empty: the server asks for no login. Otherwise it asks for this one
    // (an htpasswd file with the password in plain text).
    std::string user;
    std::string password;
    bool keep_alive = false;
    // Ask for user and password with HTTP Digest alone, as SabreDAV and
    // Baikal do: the front (keep_alive too) checks the login, and Radicale
    // behind it asks for none.
    bool digest = false;
    // Serve https with a certificate of its own that no one signed (made
    // afresh for each server, so that two servers never show the same).
    bool tls = false;
    // The server is ended this many seconds after it starts whatever
    // happens, so that none outlives a test that crashed.
    unsigned lifetime_seconds = 900;
  };

  // Starts the server and waits until it answers. Throws std::runtime_error
  // (with the server's log) when it cannot.
  RadicaleServer();
  explicit RadicaleServer(Options options);
  ~RadicaleServer() override;
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  const char* name() const override { return "Radicale"; }
  // The front, with keep_alive; https with tls.
  const std::string& base_url() const override { return base_url_; }
  // Options::user, or "ann" when the server asks for no login.
  const std::string& owner() const override { return owner_; }

  std::string MakeCalendar(const std::string& name) override;
  // An address book (extended MKCOL), no calendar.
  std::string MakeCollection(const std::string& name) override;

  // The PEM file of the certificate the server shows (tls only).
  std::string certificate_path() const { return folder_ + "/cert.pem"; }

  // Stops the server and its front.
  void Stop() override;

  std::vector<std::string> Requests() const override;
  // The connections the front has accepted so far (keep_alive only).
  int Connections() const;
  // The requests the front has answered so far, with the status it gave,
  // one a line ("REPORT /ann/calendar/ 207"): also those it refused a login
  // (keep_alive only).
  std::vector<std::string> FrontRequests() const;
  std::string Log() const override;

 private:
  void Start();
  void MakeOwner();
  std::string Make(const char* method, const std::string& name);
  // The user the fixture's own requests log in as: none when the front
  // checks the login and the server asks for none.
  std::string Login() const;

  Options options_;
  std::string folder_;
  std::string owner_;
  std::string base_url_;
  // Where the fixture's own requests go: the server itself, not the front.
  std::string server_url_;
  pid_t server_pid_ = -1;
  pid_t front_pid_ = -1;
  bool owner_made_ = false;
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_RADICALE_SERVER_H_
