// brimday-events: the command-line companion that creates and maintains the
// event file.

#include <clocale>
#include <iostream>

#include "tools/cli.h"

int main(int argc, char* argv[]) {
  // Dates follow the user's LC_TIME settings, as the check reads them.
  std::setlocale(LC_ALL, "");
  // Standard input through the stream library's own file buffer, which
  // reports a read error instead of taking it for the end of the input.
  std::ios::sync_with_stdio(false);
  brimday::ToolEnvironment env{std::cin, std::cout, std::cerr,
                               brimday::DateSettings::FromLocale()};
  const int status = brimday::RunEventsTool(argc, argv, env);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "brimday-events: cannot write to standard output\n";
    return 1;
  }
  return status;
}
