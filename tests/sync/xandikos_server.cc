#include "tests/sync/xandikos_server.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/common/child_process.h"

// The xandikos program (tests/sync/radicale.cmake sets it).
#ifndef BRIMDAY_XANDIKOS
#error "BRIMDAY_XANDIKOS must name the xandikos program"
#endif

namespace brimday {
namespace test {

namespace {

using Clock = std::chrono::steady_clock;
using server_process::ReadWhole;
// How long a server may take to start on a machine busy with other builds.
constexpr std::chrono::seconds kStartLimit(60);
// A marker request's answer reaches the log at once; this is for a loaded
// machine only.
constexpr std::chrono::seconds kLogLimit(10);
constexpr char kMarker[] = "/health?brimday-test-marker=";

// The inodes of the sockets process pid holds open.
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return inodes;
  while (const dirent* entry = ::readdir(dir)) {
    char target[256];
    const std::string link = fds + "/" + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string text(target, static_cast<size_t>(n));
    // "socket:[12345]"
    if (text.rfind("socket:[", 0) == 0 && text.back() == ']') {
      inodes.insert(text.substr(8, text.size() - 9));
    }
  }
  ::closedir(dir);
  return inodes;
}

}  // namespace

int ListeningPort(pid_t pid) {
  const std::set<std::string> inodes = SocketInodes(pid);
  if (inodes.empty()) return 0;
  std::istringstream table(ReadWhole("/proc/" + std::to_string(pid) + "/net/tcp"));
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // 0A: listening; 0100007F: 127.0.0.1 as the kernel writes it.
    if (state != "0A" || local.rfind("0100007F:", 0) != 0 || inodes.count(inode) == 0) continue;
    return std::stoi(local.substr(9), nullptr, 16);
  }
  return 0;
}

XandikosServer::XandikosServer() {
  folder_ = server_process::MakeFolder("brimday-xandikos");
  try {
    Start();
  } catch (...) {
    Stop();
    std::filesystem::remove_all(folder_);
    throw;
  }
}

XandikosServer::~XandikosServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void XandikosServer::Start() {
  Command server;
  // Port 0: the system picks a free one. Xandikos does not say which, so
  // it is read from the socket the process listens on.
  server.argv = {BRIMDAY_XANDIKOS,
                 "--directory",
                 folder_ + "/root",
                 "--listen-address",
                 "127.0.0.1",
                 "--port",
                 "0",
                 "--autocreate",
                 "--current-user-principal",
                 "/" + owner_ + "/"};
  // Its own Python and its own libraries: none of the test's environment
  // but a clean PATH and a home of its own.
  server.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + folder_, "LC_ALL=C.UTF-8",
                                        "PYTHONDONTWRITEBYTECODE=1"};
  server.stdout_path = folder_ + "/server.out";
  server.stderr_path = folder_ + "/server.log";
  server.alarm_seconds = kLifetimeSeconds;
  server_pid_ = StartCommand(server);
  if (server_pid_ <= 0) throw std::runtime_error("cannot start Xandikos");
  int port = 0;
  for (const auto limit = Clock::now() + kStartLimit;;) {
    port = ListeningPort(server_pid_);
    if (port != 0) break;
    if (server_process::Exited(server_pid_)) {
      server_pid_ = -1;
      throw std::runtime_error("Xandikos ended as it started:\n" + Log());
    }
    if (Clock::now() > limit) throw std::runtime_error("Xandikos did not start:\n" + Log());
    server_process::Pause();
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
}

void XandikosServer::Stop() { server_process::End(server_pid_); }

std::string XandikosServer::Make(const char* method, const std::string& name) {
  const std::string url = base_url_ + "/" + owner_ + "/" + name + "/";
  const PlainAnswer made = PlainRequest(method, url);
  // Xandikos makes the principal's homes itself (/ann/contacts/ for address
  // books, /ann/calendars/): one of those is there already, as a plain
  // collection.
  if (made.status == 405 && std::string(method) == "MKCOL" &&
      PlainRequest("PROPFIND", url, {"Depth: 0"}).status == 207) {
    return url;
  }
  if (made.status != 201) {
    throw std::runtime_error(std::string(method) + " " + url + " answered " +
                             std::to_string(made.status) + ": " + made.body + "\n" + Log());
  }
  return url;
}

std::string XandikosServer::MakeCalendar(const std::string& name) {
  return Make("MKCALENDAR", name);
}

std::string XandikosServer::MakeCollection(const std::string& name) { return Make("MKCOL", name); }

std::vector<std::string> XandikosServer::Requests() const {
  // aiohttp's access log: ... "PROPFIND /ann/calendar/ HTTP/1.1" 207 ...
  static const std::regex kRequest(R"(INFO:aiohttp\.access:[^"]*"(\w+) (\S+) HTTP/[\d.]+")");
  const std::string marker = kMarker + std::to_string(++markers_);
  if (server_pid_ > 0 && PlainRequest("GET", base_url_ + marker).status != 0) {
    const auto limit = Clock::now() + kLogLimit;
    while (Log().find(marker + " HTTP/") == std::string::npos && Clock::now() < limit) {
      server_process::Pause();
    }
  }
  const std::string log = Log();
  std::vector<std::string> requests;
  for (std::sregex_iterator it(log.begin(), log.end(), kRequest), end; it != end; ++it) {
    const std::string path = (*it)[2].str();
    if (path.rfind(kMarker, 0) == 0) continue;
    requests.push_back((*it)[1].str() + " " + path);
  }
  return requests;
}

std::string XandikosServer::Log() const { return ReadWhole(folder_ + "/server.log"); }

}  // namespace test
}  // namespace brimday
