#ifndef BRIMDAY_TESTS_SYNC_SCRIPTED_SERVER_H_
#define BRIMDAY_TESTS_SYNC_SCRIPTED_SERVER_H_

// An HTTP server on 127.0.0.1 that gives scripted answers, for what no real
// server does on request: answers cut short, odd hrefs, broken XML,
// redirects, answers that drip or never end. It keeps each connection open
// (HTTP/1.1), answers the requests in the order they come with the answers
// it was given, in that order, and records each request and each
// connection.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brimday {
namespace test {

// A whole HTTP/1.1 answer: the status line, the headers given (each without
// its line end), Content-Length, and the body.
std::string HttpAnswer(int status, const std::string& reason, const std::string& body = "",
                       const std::vector<std::string>& headers = {});

// A 207 Multi-Status answer with body.
std::string MultistatusAnswer(const std::string& body);

// One answer as the server sends it: text at once, or slowly, or followed by
// more for ever.
struct ScriptedAnswer {
  ScriptedAnswer(std::string whole) : text(std::move(whole)) {}  // NOLINT: any text is one
  ScriptedAnswer(const char* whole) : text(whole) {}             // NOLINT

  std::string text;
  // When not empty, sent again and again after text until the client hangs
  // up: an answer without end.
  std::string endless;
  // When above 0, text is sent this many bytes a second.
  int bytes_per_second = 0;
};

// head (the status line and headers, with the empty line that ends them),
// then filler for ever.
ScriptedAnswer EndlessAnswer(std::string head, std::string filler);
// text, dripped at bytes_per_second.
ScriptedAnswer DrippedAnswer(std::string text, int bytes_per_second);

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptedAnswer> answers = {});
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Gives the answers from now on (for answers that name the server's
  // port), in place of those it had.
  void Script(std::vector<ScriptedAnswer> answers);

  // "http://127.0.0.1:PORT".
  const std::string& base_url() const { return base_url_; }
  // Each request so far as it came: the head (lines ending CRLF, up to the
  // empty line) and the body.
  std::vector<std::string> requests() const;
  int connections() const { return connections_; }

 private:
  void Serve();
  void Converse(int connection);
  // Sends answer on connection; false when the client hung up (or the
  // server is stopping).
  bool Send(int connection, const ScriptedAnswer& answer);

  std::vector<ScriptedAnswer> answers_;
  size_t next_answer_ = 0;
  int listener_ = -1;
  std::string base_url_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_SCRIPTED_SERVER_H_
