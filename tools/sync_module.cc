// brimday-sync.so: the sync commands' work, which brimday-events loads when
// sync, sync setup, status, background or forget runs (command_modules.h).
// Its one exported symbol is the entry. The desktop's secret store is not
// in it: its own module, loaded only when a password is asked of it.

#include "sync/secret_service.h"
#include "tools/command_modules.h"

extern "C" __attribute__((visibility("default"))) const brimday::CommandModule*
BrimdayCommandModule() {
  static const brimday::CommandModule module = [] {
    brimday::UseSecretService(&brimday::LoadedSecretService);
    return brimday::CommandModule{brimday::CommandModuleBuild(), nullptr,
                                  &brimday::LinkedSyncCommands(), nullptr};
  }();
  return &module;
}
