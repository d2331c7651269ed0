// brimday-calendar.so: the calendar commands' work, which brimday-events
// loads when import-ics, import-vcard or export --ics runs
// (command_modules.h). Its one exported symbol is the entry.

#include "tools/command_modules.h"

extern "C" __attribute__((visibility("default"))) const brimday::CommandModule*
BrimdayCommandModule() {
  static const brimday::CommandModule module{brimday::CommandModuleBuild(),
                                             &brimday::LinkedCalendarCommands(), nullptr,
                                             nullptr};
  return &module;
}
