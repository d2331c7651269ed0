#ifndef BRIMDAY_TOOLS_CALENDAR_COMMANDS_H_
#define BRIMDAY_TOOLS_CALENDAR_COMMANDS_H_

// The calendar commands of brimday-events: import-ics and import-vcard, and
// export --ics, each a few lines over the calendar library. Their work
// (ImportCalendars, ExportIcs: calendar_commands.cc) is the calendar
// module's; their command line (calendar_cli.cc) is the program's, which
// runs the work through LoadedCalendarCommands (command_modules.h).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/events_tool.h"

namespace CLI {
class App;
}

namespace brimday {

// What an import of calendar or address book files is asked to do.
struct CalendarImportRequest {
  std::vector<std::string> files;                  // "-" for standard input
  bool vcard = false;                              // the files are vCard, not iCalendar
  bool dry_run = false;                            // show the table, write nothing
  std::optional<std::string> warn;                 // warning days where no alarm says
  std::optional<std::string> birthday_message;     // with "{name}"
  std::optional<std::string> anniversary_message;  // with "{name}"
};

// Reads every file whole, then adds what is new in one locked atomic save
// (nothing when dry_run), naming each skipped entry with its reason; the
// answer ends "added 41, already there 3, skipped 2 (every 2 weeks; ended
// 2019)". A dry run shows the table of every entry instead.
int ImportCalendars(const std::string& path, const CalendarImportRequest& request,
                    ToolEnvironment& env);

// The readable events as an iCalendar calendar, to output (written
// atomically) or to standard output when output is empty or "-". Records
// that cannot be exported are named on env.err and left out.
int ExportIcs(const std::string& path, const std::string& output, ToolEnvironment& env);

// A command's work once its line is parsed: given the event file's path.
using CalendarWork = std::function<int(const std::string& path, ToolEnvironment& env)>;
struct CalendarCommand {
  CLI::App* app;
  CalendarWork work;
};

// import-ics and import-vcard as subcommands of app.
std::vector<CalendarCommand> AddCalendarImportCommands(CLI::App& app);

// Adds --ics and --output to the export subcommand; the returned work runs
// the calendar export when --ics was given and is empty otherwise.
std::function<CalendarWork()> AddIcsExportOptions(CLI::App& export_command);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_CALENDAR_COMMANDS_H_
