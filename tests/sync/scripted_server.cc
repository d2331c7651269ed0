#include "tests/sync/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace brimday {
namespace test {

namespace {

// Waits up to a moment for fd to be readable; false when it is not (yet).
bool Readable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 50) > 0;
}

bool SendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

size_t ContentLength(const std::string& head) {
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, "content-length:", 15) == 0) {
      return std::strtoul(head.c_str() + at + 15, nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

std::string HttpAnswer(int status, const std::string& reason, const std::string& body,
                       const std::vector<std::string>& headers) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const std::string& header : headers) text += header + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return text + body;
}

std::string MultistatusAnswer(const std::string& body) {
  return HttpAnswer(207, "Multi-Status", body, {"Content-Type: application/xml; charset=utf-8"});
}

ScriptedAnswer EndlessAnswer(std::string head, std::string filler) {
  ScriptedAnswer answer(std::move(head));
  answer.endless = std::move(filler);
  return answer;
}

ScriptedAnswer DrippedAnswer(std::string text, int bytes_per_second) {
  ScriptedAnswer answer(std::move(text));
  answer.bytes_per_second = bytes_per_second;
  return answer;
}

ScriptedServer::ScriptedServer(std::vector<ScriptedAnswer> answers) : answers_(std::move(answers)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

void ScriptedServer::Script(std::vector<ScriptedAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  next_answer_ = 0;
}

std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ScriptedServer::Serve() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++connections_;
    Converse(connection);
    close(connection);
  }
}

void ScriptedServer::Converse(int connection) {
  std::string buffer;
  char chunk[4096];
  while (!stop_) {
    const size_t head_end = buffer.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const size_t whole = head_end + 4 + ContentLength(buffer.substr(0, head_end + 2));
      if (buffer.size() >= whole) {
        ScriptedAnswer answer("");
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(buffer.substr(0, whole));
          // Out of answers: the connection ends, as a server going away.
          if (next_answer_ == answers_.size()) return;
          answer = answers_[next_answer_++];
        }
        buffer.erase(0, whole);
        if (!Send(connection, answer)) return;
        continue;
      }
    }
    if (!Readable(connection)) continue;
    const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

bool ScriptedServer::Send(int connection, const ScriptedAnswer& answer) {
  if (answer.bytes_per_second <= 0) {
    if (!SendAll(connection, answer.text)) return false;
  } else {
    // A piece every tenth of a second, so that stopping is never far.
    const size_t piece = std::max(1, answer.bytes_per_second / 10);
    const auto pause =
        std::chrono::milliseconds(1000 * static_cast<int>(piece) / answer.bytes_per_second);
    for (size_t sent = 0; sent < answer.text.size(); sent += piece) {
      if (stop_ || !SendAll(connection, answer.text.substr(sent, piece))) return false;
      std::this_thread::sleep_for(pause);
    }
  }
  while (!answer.endless.empty()) {
    if (stop_ || !SendAll(connection, answer.endless)) return false;
  }
  return true;
}

}  // namespace test
}  // namespace brimday
