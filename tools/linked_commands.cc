// Linked into a program that carries the calendar and the sync commands'
// work itself (the tests that run brimday-events' commands in their own
// process): the commands use that code and load no module.

#include "tools/command_modules.h"

namespace {

// Before main(), so before any command runs.
const bool kLinked = [] {
  brimday::UseLinkedCommands(&brimday::LinkedCalendarCommands(), &brimday::LinkedSyncCommands());
  return true;
}();

}  // namespace
