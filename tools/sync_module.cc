// brimday-sync.so: the sync commands' work, which brimday-events loads when
// sync, sync setup, status, background or forget runs (command_modules.h).
// Its one exported symbol is the entry.

#include "tools/command_modules.h"

extern "C" __attribute__((visibility("default"))) const brimday::CommandModule*
BrimdayCommandModule() {
  static const brimday::CommandModule module{brimday::CommandModuleBuild(), nullptr,
                                             &brimday::LinkedSyncCommands()};
  return &module;
}
