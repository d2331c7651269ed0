#include "tests/sync/radicale_server.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "tests/common/child_process.h"

// The interpreter that imports Debian's radicale, and the front's script
// (tests/sync/radicale.cmake sets both).
#ifndef BRIMDAY_RADICALE_PYTHON
#error "BRIMDAY_RADICALE_PYTHON must name the Python that imports radicale"
#endif
#ifndef BRIMDAY_KEEPALIVE_FRONT
#error "BRIMDAY_KEEPALIVE_FRONT must name keepalive_front.py"
#endif

namespace brimday {
namespace test {

namespace {

using Clock = std::chrono::steady_clock;
using server_process::End;
using server_process::Exited;
using server_process::ReadWhole;
// How long a server may take to start on a machine busy with other builds.
constexpr std::chrono::seconds kStartLimit(60);

void Sleep() { server_process::Pause(); }

}  // namespace

RadicaleServer::RadicaleServer() : RadicaleServer(Options()) {}

RadicaleServer::RadicaleServer(Options options) : options_(std::move(options)) {
  owner_ = options_.user.empty() ? "ann" : options_.user;
  folder_ = server_process::MakeFolder("brimday-radicale");
  try {
    Start();
  } catch (...) {
    Stop();
    std::filesystem::remove_all(folder_);
    throw;
  }
}

RadicaleServer::~RadicaleServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void RadicaleServer::Start() {
  Command server;
  server.argv = {BRIMDAY_RADICALE_PYTHON, "-m", "radicale", "--config", "",
                 // Port 0: the system picks a free one, which the log names.
                 "--server-hosts", "127.0.0.1:0", "--storage-filesystem-folder",
                 folder_ + "/collections", "--logging-level", "info"};
  if (options_.digest) options_.keep_alive = true;
  if (options_.user.empty() || options_.digest) {
    server.argv.insert(server.argv.end(), {"--auth-type", "none"});
  } else {
    const std::string htpasswd = folder_ + "/htpasswd";
    {
      std::ofstream out(htpasswd);
      out << options_.user << ':' << options_.password << '\n';
    }
    chmod(htpasswd.c_str(), 0600);
    server.argv.insert(server.argv.end(),
                       {"--auth-type", "htpasswd", "--auth-htpasswd-filename", htpasswd,
                        "--auth-htpasswd-encryption", "plain", "--auth-delay", "0"});
  }
  if (options_.tls) {
    Command make_certificate;
    make_certificate.argv = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                             "-keyout", folder_ + "/key.pem", "-out", folder_ + "/cert.pem"};
    make_certificate.stdout_path = folder_ + "/openssl.log";
    make_certificate.stderr_path = folder_ + "/openssl.log";
    if (RunCommand(make_certificate) != 0) {
      throw std::runtime_error("openssl made no certificate:\n" +
                               ReadWhole(folder_ + "/openssl.log"));
    }
    server.argv.insert(server.argv.end(), {"--ssl", "--certificate", folder_ + "/cert.pem",
                                           "--key", folder_ + "/key.pem"});
  }
  server.stdout_path = folder_ + "/server.out";
  server.stderr_path = folder_ + "/server.log";
  server.alarm_seconds = options_.lifetime_seconds;
  server_pid_ = StartCommand(server);
  if (server_pid_ <= 0) throw std::runtime_error("cannot start Radicale");

  static const std::regex kListening(R"(Listening on '\[127\.0\.0\.1\]:(\d+)')");
  std::string port;
  for (const auto limit = Clock::now() + kStartLimit;;) {
    const std::string log = Log();
    std::smatch found;
    if (std::regex_search(log, found, kListening) &&
        log.find("Radicale server ready") != std::string::npos) {
      port = found[1];
      break;
    }
    if (Exited(server_pid_)) {
      server_pid_ = -1;
      throw std::runtime_error("Radicale ended as it started:\n" + log);
    }
    if (Clock::now() > limit) throw std::runtime_error("Radicale did not start:\n" + log);
    Sleep();
  }
  base_url_ = (options_.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + port;
  server_url_ = base_url_;

  if (options_.keep_alive) {
    Command front;
    front.argv = {BRIMDAY_RADICALE_PYTHON, BRIMDAY_KEEPALIVE_FRONT, "--target-port", port, "--log",
                  folder_ + "/front.log"};
    if (options_.digest) {
      const std::string login = folder_ + "/digest";
      {
        std::ofstream out(login);
        out << options_.user << ':' << options_.password << '\n';
      }
      chmod(login.c_str(), 0600);
      front.argv.insert(front.argv.end(), {"--digest", login});
    }
    front.stdout_path = folder_ + "/front.out";
    front.stderr_path = folder_ + "/front.err";
    front.alarm_seconds = options_.lifetime_seconds;
    front_pid_ = StartCommand(front);
    if (front_pid_ <= 0) throw std::runtime_error("cannot start the front");
    for (const auto limit = Clock::now() + kStartLimit;;) {
      const std::string out = ReadWhole(folder_ + "/front.out");
      if (!out.empty() && out.back() == '\n') {
        base_url_ = "http://127.0.0.1:" + out.substr(0, out.size() - 1);
        break;
      }
      if (Exited(front_pid_)) {
        front_pid_ = -1;
        throw std::runtime_error("the front ended as it started:\n" +
                                 ReadWhole(folder_ + "/front.err"));
      }
      if (Clock::now() > limit) throw std::runtime_error("the front did not start");
      Sleep();
    }
  }
}

void RadicaleServer::Stop() {
  End(front_pid_);
  End(server_pid_);
}

void RadicaleServer::MakeOwner() {
  if (owner_made_) return;
  // A server that asks for a login makes the user's own collection at the
  // first request; without logins it is made here.
  const PlainAnswer made =
      PlainRequest("MKCOL", server_url_ + "/" + owner_ + "/", {}, "", Login(), options_.password);
  if (made.status != 201 && made.status != 405) {
    throw std::runtime_error("MKCOL /" + owner_ + "/ answered " + std::to_string(made.status) +
                             ":\n" + Log());
  }
  owner_made_ = true;
}

std::string RadicaleServer::Make(const char* method, const std::string& name) {
  MakeOwner();
  const std::string path = "/" + owner_ + "/" + name + "/";
  std::string body;
  std::vector<std::string> headers;
  if (std::string(method) == "MKCOL") {
    // An address book: a collection the user may make that is no calendar.
    body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
        "xmlns:A=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype>"
        "<D:collection/><A:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>";
    headers.push_back("Content-Type: application/xml; charset=utf-8");
  }
  const PlainAnswer made =
      PlainRequest(method, server_url_ + path, headers, body, Login(), options_.password);
  if (made.status != 201) {
    throw std::runtime_error(std::string(method) + " " + path + " answered " +
                             std::to_string(made.status) + ": " + made.body + "\n" + Log());
  }
  return base_url_ + path;
}

std::string RadicaleServer::MakeCalendar(const std::string& name) {
  return Make("MKCALENDAR", name);
}

std::string RadicaleServer::MakeCollection(const std::string& name) { return Make("MKCOL", name); }

std::vector<std::string> RadicaleServer::Requests() const {
  static const std::regex kRequest(R"(\[INFO\] (\w+) request for '([^']*)')");
  const std::string log = Log();
  std::vector<std::string> requests;
  for (std::sregex_iterator it(log.begin(), log.end(), kRequest), end; it != end; ++it) {
    requests.push_back((*it)[1].str() + " " + (*it)[2].str());
  }
  return requests;
}

std::vector<std::string> RadicaleServer::FrontRequests() const {
  std::istringstream log(ReadWhole(folder_ + "/front.log"));
  std::vector<std::string> requests;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("request ", 0) == 0) requests.push_back(line.substr(8));
  }
  return requests;
}

int RadicaleServer::Connections() const {
  const std::string log = ReadWhole(folder_ + "/front.log");
  int count = 0;
  for (size_t at = 0; (at = log.find("connection\n", at)) != std::string::npos; ++at) ++count;
  return count;
}

std::string RadicaleServer::Login() const { return options_.digest ? "" : options_.user; }

std::string RadicaleServer::Log() const { return ReadWhole(folder_ + "/server.log"); }

}  // namespace test
}  // namespace brimday
