// brimday-events: the command-line companion that creates and maintains the
// event file.

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/cli.h"
#include "tools/password_prompt.h"

namespace {

// The table list writes: as wide as the terminal (or $COLUMNS), coloured only
// on a terminal and never when NO_COLOR is set (https://no-color.org).
brimday::TableStyle TerminalStyle() {
  brimday::TableStyle style;
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  style.colour = terminal && (no_color == nullptr || *no_color == '\0') &&
                 !(term != nullptr && std::strcmp(term, "dumb") == 0);
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    const long n = std::strtol(columns, &end, 10);
    if (*end == '\0' && n > 0 && n < 10000) style.width = static_cast<int>(n);
  }
  winsize size{};
  if (style.width == 0 && terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    style.width = size.ws_col;
  }
  return style;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A save beyond the file size limit (ulimit -f) fails with "File too
  // large" and leaves the old file as it was, instead of ending the process
  // without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Dates follow the user's LC_TIME settings, as the check reads them.
  std::setlocale(LC_ALL, "");
  // Standard input through the stream library's own file buffer, which
  // reports a read error instead of taking it for the end of the input.
  std::ios::sync_with_stdio(false);
  // The companion a change starts to sync soon: this program, resolved only
  // when a change does.
  brimday::ToolEnvironment env{std::cin,
                               std::cout,
                               std::cerr,
                               brimday::DateSettings::FromLocale(),
                               brimday::SystemToday,
                               TerminalStyle(),
                               nullptr,
                               nullptr,
                               "/proc/self/exe"};
  if (isatty(STDIN_FILENO) == 1) {
    env.ask_password = brimday::AskPasswordOnTerminal;
    env.ask_line = [](const std::string& prompt) -> std::optional<std::string> {
      std::cerr << prompt << std::flush;
      std::string line;
      if (!std::getline(std::cin, line)) return std::nullopt;
      return line;
    };
  }
  const int status = brimday::RunEventsTool(argc, argv, env);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "brimday-events: cannot write to standard output\n";
    return 1;
  }
  return status;
}
