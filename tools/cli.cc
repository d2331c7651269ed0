#include "tools/cli.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/explain_error.h"
#include "events/data_dir.h"
#include "events/date_words.h"
#include "sync/shown_text.h"
#include "sync/sync_settings.h"
#include "tools/background_sync.h"
#include "tools/calendar_commands.h"
#include "tools/completion.h"
#include "tools/event_commands.h"
#include "tools/help_format.h"
#include "tools/sync_commands.h"

#ifndef BRIMDAY_VERSION
#define BRIMDAY_VERSION "unknown"
#endif

namespace brimday {

namespace {

constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// The help's closing lines; numeric: how a date is written in numbers under
// the user's locale ("mm/dd/yyyy").
std::string Footer(const std::string& numeric) {
  return "Dates: YYYY-MM-DD, or the numbers in your locale's order (" + numeric + "),\n" +
         R"(today, tomorrow, yesterday, +3 (days), +2w (weeks), friday, next fri, 20 Dec,
Dec 20 2027.

The event file is Events.Dat in your Brimday folder, $XDG_DATA_HOME/brimday
(by default ~/.local/share/brimday), which the window and the login start
read; --file PATH names another.

Examples:
  brimday-events add tomorrow Dentist
  brimday-events add "next friday" --warn 2 --weekly "Team meeting"
  brimday-events add 1980-03-02 --warn 7 --yearly "Anna's birthday"
  brimday-events list
  brimday-events due --days 7
  brimday-events help add

Exit status: 0 done, 1 a bad event file, a failed sync (or problems found by
check), 2 bad usage. See brimday-events(1).)";
}

// Prints a message as the tool's, on one line whatever it names (a file's
// name, what a server said), and returns status.
int Fail(ToolEnvironment& env, const std::string& message, int status) {
  env.err << "brimday-events: " << ShownText(message, kShownSentenceChars) << "\n";
  return status;
}

// The sentence for e. A missing event file also names the command that
// makes it, when that command can: in a folder that is there, or in the
// Brimday folder, which add makes too.
std::string Explained(const Error& e, const Target& target) {
  std::string text = ExplainError(e);
  const bool missing =
      e.kind() == Error::Kind::kCannotOpen && e.error_number() == ENOENT && e.path() == target.path;
  if (missing && (target.data_dir || MissingFromItsFolder(e))) {
    text += "; brimday-events add creates it";
  }
  return text;
}

// The event file a command line names nothing about: the Brimday folder's.
void UseDataDirectory(Target& target) {
  target.data_dir = true;
  target.folder = DataDirectory();
  target.path = target.folder + "/" + kEventFileName;
}

// Whether the current folder holds an Events.Dat other than path.
bool AnotherFileHere(const std::string& path) {
  struct stat here;
  if (::stat(kEventFileName, &here) != 0) return false;
  struct stat used;
  return ::stat(path.c_str(), &used) != 0 || here.st_dev != used.st_dev ||
         here.st_ino != used.st_ino;
}

// Where the sync commands work; given_file: what --file names, if anything.
SyncPlaces SyncPlacesFor(const std::string& given_file) {
  SyncPlaces places;
  places.config_dir = ConfigDirectory();
  const std::string data_dir = DataDirectory();
  places.state_dir = SyncStateDirectory(data_dir);
  places.default_file = data_dir + "/" + kEventFileName;
  places.given_file = given_file;
  return places;
}

// The sync commands: they work on the event file of the sync setup, which
// --file names only for setup.
Subcommand SyncSubcommand(CLI::App& app) {
  const SyncCommand command = AddSyncCommand(app);
  return {command.app, [work = command.work](const Target& t, ToolEnvironment& env) {
            return work(SyncPlacesFor(t.path), env);  // empty without --file
          }};
}

// The event file as stat tells it: another whenever a save has replaced it
// (each save writes a new file and renames it over the old one) or it has
// been written.
std::string FileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// After a command has changed the file at path: the sync soon after, when
// sync is set up for that file. The change is made whatever happens here.
void SyncAfterChange(const std::string& path, ToolEnvironment& env) {
  try {
    ConfigDirectory();
  } catch (const Error&) {
    return;  // no config folder: no setup either
  }
  try {
    SyncSoon(SyncPlacesFor(""), path, env.background_program);
  } catch (const Error& e) {
    env.err << "brimday-events: " << ShownText(ExplainError(e), kShownSentenceChars) << "\n";
  }
}

// The commands that never change the event file.
bool IsReadOnly(const std::string& command) {
  return command == "list" || command == "due" || command == "check" || command == "export" ||
         command == "step";
}

// The step after a command changed the file at path; its failure is told,
// and the change stays made. Returns the command's status, or 1 when the
// step failed.
int StepAfterChange(const std::string& path, ToolEnvironment& env, int status) {
  try {
    StepEvents(path, env);
  } catch (const Error& e) {
    env.err << "brimday-events: " << ShownText(ExplainError(e), kShownSentenceChars) << "\n";
    return status == 0 ? kExitFile : status;
  }
  return status;
}

// A word after sync that is no option must name one of its commands
// (setup, status, forget, background): "sync stauts" is told what it likely meant.
void RequireSyncCommand(const CLI::App& app, int argc, const char* const argv[]) {
  const CLI::App* sync = app.get_subcommand("sync");
  bool after_sync = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;
    if (arg.size() > 1 && arg[0] == '-') {
      // An option's value is not the command.
      for (const CLI::App* owner : {&app, sync}) {
        for (const CLI::Option* opt : owner->get_options()) {
          if (arg.find('=') == std::string::npos && opt->check_name(arg) &&
              opt->get_items_expected_max() > 0) {
            ++i;
          }
        }
      }
      continue;
    }
    if (after_sync) return RequireCommand(*sync, arg);
    after_sync = arg == "sync";
  }
}

}  // namespace

int RunEventsTool(int argc, const char* const argv[], ToolEnvironment& env) {
  CLI::App app{"Creates and maintains Brimday's event file.", "brimday-events"};
  app.formatter(std::make_shared<HelpFormatter>());  // before the subcommands, which copy it
  app.set_version_flag("--version", std::string("brimday-events ") + BRIMDAY_VERSION,
                       "Show the version and exit");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.require_subcommand(1);
  app.fallthrough();
  Target target;
  CLI::Option* file_opt =
      app.add_option("-f,--file", target.path,
                     "The event file (default: Events.Dat in your Brimday folder)")
          ->type_name("PATH");
  // The default, once an option of its own: still taken, no longer offered.
  bool data_dir = false;
  app.add_flag("--data-dir", data_dir,
               "Use Events.Dat in your Brimday folder, $XDG_DATA_HOME/brimday "
               "(default ~/.local/share/brimday), as without --file")
      ->group("");

  const std::string numeric = DateWords(env.settings).NumericForm();
  std::vector<Subcommand> subcommands = {
      ListCommand(app),   AddCommand(app, numeric), EditCommand(app),
      RemoveCommand(app), DueCommand(app),          CheckCommand(app),
      ExportCommand(app), ImportCommand(app),       StepCommand(app)};
  for (const CalendarCommand& c : AddCalendarImportCommands(app)) {
    subcommands.push_back(CalendarSubcommand(c));
  }
  subcommands.push_back(SyncSubcommand(app));
  subcommands.push_back(HelpCommand(app));
  app.footer(Footer(numeric));  // after the subcommands, which would inherit it
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->set_help_flag("-h,--help", "Show this help and exit");
  }

  if (argc >= 2 && std::string(argv[1]) == "__complete") {
    // The shell completion scripts' question; never an error.
    for (const std::string& candidate :
         Complete(app, std::vector<std::string>(argv + 2, argv + argc), RecordsForCompletion)) {
      env.out << candidate << "\n";
    }
    return 0;
  }
  try {
    const std::string command = CommandWord(app, argc, argv);
    if (!command.empty()) RequireCommand(app, command);
    if (command == "sync") RequireSyncCommand(app, argc, argv);
  } catch (const UsageError& e) {
    return Fail(env, e.what(), kExitUsage);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return app.exit(e, env.out, env.err);
    }
    std::string command = "brimday-events";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    env.err << "brimday-events: " << e.what() << "\n"
            << "Try '" << command << " --help' for more information.\n";
    return kExitUsage;
  }

  try {
    if (data_dir && *file_opt) throw UsageError("give only one of --file, --data-dir");
    for (const Subcommand& sub : subcommands) {
      if (!sub.app->parsed()) continue;
      const bool uses_file = sub.app->get_name() != "help" && sub.app->get_name() != "sync";
      if (!*file_opt && uses_file) {
        UseDataDirectory(target);
        // A file left in the folder the command runs in (the old default)
        // is not the one the window and the login start read: say so, once.
        if (!data_dir && AnotherFileHere(target.path)) {
          env.err << "brimday-events: working on " << target.path << "; give --file "
                  << kEventFileName << " for the one in this folder\n";
        }
      }
      // Only a command that has replaced the file brings a sync: a dry
      // run, a refusal or a read leaves it as it was.
      const bool may_sync = uses_file && !env.background_program.empty();
      // After a change, series beside the file move on (a record an import
      // changed is followed); only where the file has them.
      const bool may_step = uses_file && !IsReadOnly(sub.app->get_name());
      const std::string before = may_sync || may_step ? FileIdentity(target.path) : "";
      int status = sub.work(target, env);
      const bool changed = (may_sync || may_step) && FileIdentity(target.path) != before;
      if (may_step && changed) status = StepAfterChange(target.path, env, status);
      if (may_sync && changed) SyncAfterChange(target.path, env);
      return status;
    }
  } catch (const UsageError& e) {
    return Fail(env, e.what(), kExitUsage);
  } catch (const Error& e) {
    return Fail(env, Explained(e, target),
                e.kind() == Error::Kind::kInvalidInput ? kExitUsage : kExitFile);
  }
  return kExitUsage;  // not reached: one subcommand is required
}

}  // namespace brimday
