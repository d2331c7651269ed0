#ifndef BRIMDAY_TOOLS_COMMAND_MODULES_H_
#define BRIMDAY_TOOLS_COMMAND_MODULES_H_

// The commands of brimday-events that need the calendar or the sync
// libraries live in private modules beside the program, loaded only when
// one of them runs, so that list, due, add and the others start without
// loading libical, libcurl, libxml2, libsecret and what they bring (some
// fifty shared libraries):
//
//   brimday-calendar.so  import-ics, import-vcard, export --ics, and the
//                        work on series kept beside the event file, only
//                        when that file is there or a repeat option is given
//                        (libical)
//   brimday-sync.so      sync and its commands (libcurl, libxml2, libical)
//   brimday-secrets.so   the desktop's secret store (libsecret, GLib, GIO),
//                        which the sync module loads only when the
//                        password's file cannot answer (secret_service.h):
//                        a sync whose password is in its file, or that
//                        needs none, never loads GLib
//
// A module lies in a folder fixed at build time relative to the folder of
// the running program (as /proc/self/exe names it), in the build tree as in the
// installed one; nothing the environment says changes which file is
// loaded. The command line, its help and its completion stay in the
// program: the module does the work once the line is parsed, in this
// process, with its streams, its signals and its exit status.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sync/secret_service.h"
#include "tools/calendar_commands.h"
#include "tools/events_tool.h"
#include "tools/sync_commands.h"

namespace brimday {

// The modules' file names.
inline constexpr char kCalendarModuleFile[] = "brimday-calendar.so";
inline constexpr char kSyncModuleFile[] = "brimday-sync.so";
inline constexpr char kSecretsModuleFile[] = "brimday-secrets.so";
// The function each module exports, of type CommandModuleEntry.
inline constexpr char kModuleEntryName[] = "BrimdayCommandModule";

// The calendar module's work (calendar_commands.h).
struct CalendarCommands {
  int (*import_calendars)(const std::string& path, const CalendarImportRequest& request,
                          ToolEnvironment& env);
  int (*export_ics)(const std::string& path, const std::string& output, ToolEnvironment& env);
  // Rule-events (rule_commands.h).
  int (*add_event)(const std::string& path, const EventFields& fields, ToolEnvironment& env);
  int (*edit_event)(const std::string& path, int number, const EventFields& fields,
                    ToolEnvironment& env);
  int (*remove_event)(const std::string& path, int number, ToolEnvironment& env);
  int (*step)(const std::string& path, ToolEnvironment& env);
  std::vector<std::string> (*step_preview)(const std::string& path, ToolEnvironment& env);
  std::vector<std::pair<int, std::string>> (*repeat_words)(const std::string& path,
                                                           ToolEnvironment& env);
  std::vector<std::string> (*due_records)(const std::string& path, DateValue first, DateValue last,
                                          ToolEnvironment& env);
};

// The sync module's work (sync_commands.h).
struct SyncCommands {
  int (*setup)(const SyncPlaces& places, const std::string& url, const std::string& user,
               ToolEnvironment& env, const CalendarChoice& choice,
               const std::optional<std::string>& trust_certificate);
  int (*run)(const SyncPlaces& places, bool if_set_up, ToolEnvironment& env);
  int (*status)(const SyncPlaces& places, ToolEnvironment& env);
  int (*background)(const SyncPlaces& places, bool on, ToolEnvironment& env);
  int (*forget)(const SyncPlaces& places, ToolEnvironment& env);
};

// What a module hands the program. The two share C++ types, so a module
// serves only the build it was made with: build must equal
// CommandModuleBuild(). The module sets the table it carries and leaves the
// others null.
struct CommandModule {
  const char* build;
  const CalendarCommands* calendar;
  const SyncCommands* sync;
  const SecretServiceCalls* secrets;
};
using CommandModuleEntry = const CommandModule* (*)();

// This build's mark, which its modules carry too: the version and the
// interface's number, which a new field in a table, or in a type it takes,
// changes.
const char* CommandModuleBuild();

// The calendar module's and the sync module's work, the module loaded on
// the first call and kept until the process ends. Throws Error when the
// module cannot be loaded (missing, unreadable, of another build), naming
// the file and why.
const CalendarCommands& LoadedCalendarCommands();
const SyncCommands& LoadedSyncCommands();
// The same for the secret store's module, which the sync module's code
// loads (a SecretServiceSource): the program itself never does.
const SecretServiceCalls& LoadedSecretService();

// For a program that carries the modules' code itself (the tests that run
// the commands in their own process): the tables to use instead of loading
// any file. Call before the first command runs.
void UseLinkedCommands(const CalendarCommands* calendar, const SyncCommands* sync);

// The module file named file_name for the program at program (a path as
// /proc/self/exe resolves it): in the modules' folder relative to its own
// (lib/<triplet>/brimday beside bin/).
std::string ModulePath(const std::string& program, const std::string& file_name);

// The modules' tables as the module files hand them out
// (calendar_commands.cc, sync_commands.cc).
const CalendarCommands& LinkedCalendarCommands();
const SyncCommands& LinkedSyncCommands();

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_COMMAND_MODULES_H_
