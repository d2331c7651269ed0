// A module of brimday-events as another build made it: its entry names
// another build and carries tables the program must not use.

#include "tools/command_modules.h"

extern "C" __attribute__((visibility("default"))) const brimday::CommandModule*
BrimdayCommandModule() {
  static const brimday::CalendarCommands calendar{};
  static const brimday::CommandModule module{"brimday 0.0.0 commands 0", &calendar, nullptr,
                                             nullptr};
  return &module;
}
