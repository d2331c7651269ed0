#include "tools/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace brimday {

namespace {

termios saved_terminal;

// A signal that ends the program while the echo is off puts it back first.
extern "C" void RestoreAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
  if (::write(STDERR_FILENO, "\n", 1) < 0) {
    // Nothing more can be done about it while ending.
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void WriteAll(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<std::string> AskPasswordOnTerminal(const std::string& prompt) {
  if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return std::nullopt;
  termios quiet = saved_terminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  constexpr size_t kSignals = sizeof signals / sizeof signals[0];
  struct sigaction restore {
  }, before[kSignals];
  restore.sa_handler = RestoreAndEnd;
  sigemptyset(&restore.sa_mask);
  for (size_t i = 0; i < kSignals; ++i) ::sigaction(signals[i], &restore, &before[i]);
  std::optional<std::string> line;
  // The echo goes off before the prompt shows: what is typed once it shows
  // is never echoed (nor, typed before it, taken for the password).
  const bool quiet_now = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  WriteAll(prompt);
  if (quiet_now) {
    // Read a byte at a time, straight from the terminal: nothing of the
    // password stays in a stream's buffer.
    std::string text;
    text.reserve(1024);  // no copies left behind by growing
    for (;;) {
      char c;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (c == '\n') {
        line = std::move(text);
        break;
      }
      text += c;
    }
    if (!line && !text.empty()) explicit_bzero(text.data(), text.size());
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
  }
  for (size_t i = 0; i < kSignals; ++i) ::sigaction(signals[i], &before[i], nullptr);
  if (!line) WriteAll("\n");
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

}  // namespace brimday
