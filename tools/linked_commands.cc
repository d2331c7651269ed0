// Linked into a program that carries the calendar and the sync commands'
// work itself (the tests that run brimday-events' commands in their own
// process): the commands use that code and load no module, nor does the
// password's keeping.

#include "sync/secret_service.h"
#include "tools/command_modules.h"

namespace {

// Before main(), so before any command runs.
const bool kLinked = [] {
  brimday::UseLinkedCommands(&brimday::LinkedCalendarCommands(), &brimday::LinkedSyncCommands());
  brimday::UseSecretService(&brimday::LinkedSecretService);
  return true;
}();

}  // namespace
