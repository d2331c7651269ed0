#include "tests/sync/radicale_server.h"

#include <curl/curl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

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
// How long a server may take to start on a machine busy with other builds.
constexpr std::chrono::seconds kStartLimit(60);
constexpr std::chrono::seconds kStopLimit(10);

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

void End(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto limit = Clock::now() + kStopLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    Sleep();
  }
  pid = -1;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const std::string line(data, size * count);
  if (line.size() > 5 && strncasecmp(line.c_str(), "etag:", 5) == 0) {
    std::string value = line.substr(5);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    *static_cast<std::string*>(user) = value;
  }
  return size * count;
}

}  // namespace

RadicaleServer::RadicaleServer() : RadicaleServer(Options()) {}

RadicaleServer::RadicaleServer(Options options) : options_(std::move(options)) {
  owner_ = options_.user.empty() ? "ann" : options_.user;
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brimday-radicale.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  folder_ = pattern;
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

PlainAnswer PlainRequest(const std::string& method, const std::string& url,
                         const std::vector<std::string>& headers, const std::string& body,
                         const std::string& user, const std::string& password) {
  // The tests reach this machine alone.
  if (url.rfind("http://127.0.0.1:", 0) != 0 && url.rfind("https://127.0.0.1:", 0) != 0) {
    throw std::runtime_error("a test request to somewhere else: " + url);
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(list, curl_slist_free_all);
  PlainAnswer answer;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // The fixture's own server on this machine, whose certificate no one signed.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!body.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  if (!user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer.etag);
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  return answer;
}

std::string PhoneEvent(const std::string& uid, const std::string& date,
                       const std::string& summary) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Calendar 1.0//EN\r\n";
  text += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T090000Z\r\n";
  text += "DTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + summary + "\r\n";
  return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

}  // namespace test
}  // namespace brimday
