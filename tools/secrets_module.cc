// brimday-secrets.so: the questions to the desktop's secret store
// (libsecret, and through it GLib and GIO), which the sync module loads
// only when the password's file cannot answer one (command_modules.h).
// Its one exported symbol is the entry.

#include "sync/secret_service.h"
#include "tools/command_modules.h"

extern "C" __attribute__((visibility("default"))) const brimday::CommandModule*
BrimdayCommandModule() {
  static const brimday::CommandModule module{brimday::CommandModuleBuild(), nullptr, nullptr,
                                             &brimday::LinkedSecretService()};
  return &module;
}
