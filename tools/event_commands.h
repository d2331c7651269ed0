#ifndef BRIMDAY_TOOLS_EVENT_COMMANDS_H_
#define BRIMDAY_TOOLS_EVENT_COMMANDS_H_

// The subcommands of brimday-events as its command line offers them: each
// one's arguments and options, and the work it does once they are parsed.
// RunEventsTool (cli.cc) adds them to its command line and runs the one
// given.

#include <functional>
#include <string>

#include "tools/calendar_commands.h"
#include "tools/events_tool.h"

namespace CLI {
class App;
}

namespace brimday {

// Where a command works: the event file, and unless --file named another,
// the Brimday folder it lies in (which add creates).
struct Target {
  std::string path;
  bool data_dir = false;
  std::string folder;
};

// What a parsed subcommand does.
using Work = std::function<int(const Target&, ToolEnvironment&)>;
struct Subcommand {
  CLI::App* app;
  Work work;
};

// Each adds its subcommand to app. numeric: how a date is written in
// numbers under the user's locale ("mm/dd/yyyy").
Subcommand ListCommand(CLI::App& app);
Subcommand AddCommand(CLI::App& app, const std::string& numeric);
Subcommand EditCommand(CLI::App& app);
Subcommand RemoveCommand(CLI::App& app);
Subcommand DueCommand(CLI::App& app);
Subcommand CheckCommand(CLI::App& app);
Subcommand StepCommand(CLI::App& app);
Subcommand ExportCommand(CLI::App& app);
Subcommand ImportCommand(CLI::App& app);
// A calendar command, which may create the event file.
Subcommand CalendarSubcommand(const CalendarCommand& command);
Subcommand HelpCommand(CLI::App& app);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENT_COMMANDS_H_
