#include "tools/cli.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/data_dir.h"

#ifndef BRIMDAY_VERSION
#define BRIMDAY_VERSION "unknown"
#endif

namespace brimday {

namespace {

constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

constexpr char kFooter[] = R"(Examples:
  brimday-events add 2024-06-20 --warn 7 --once Dentist
  brimday-events add 14/06/2024 --warn 2 --weekly "Team meeting"
  brimday-events list
  brimday-events due --date 2024-06-14
  brimday-events export > events.txt

Exit status: 0 done, 1 a bad event file (or problems found by check),
2 bad usage. See brimday-events(1).)";

// Where a command works: the event file, and with --data-dir the folder it
// lies in (which add creates).
struct Target {
  std::string path = kEventFileName;
  bool data_dir = false;
  std::string folder;
};

// What a parsed subcommand does.
using Work = std::function<int(const Target&, ToolEnvironment&)>;
struct Subcommand {
  CLI::App* app;
  Work work;
};

// The kind flags shared by add and edit; at most one may be given.
struct KindFlags {
  bool once = false;
  bool weekly = false;
  bool monthly = false;
  bool yearly = false;

  void AddTo(CLI::App& app) {
    app.add_flag("--once", once, "A one-off event, removed once its day has come");
    app.add_flag("--weekly", weekly, "Repeats every week");
    app.add_flag("--monthly", monthly, "Repeats on the same day every month");
    app.add_flag("--yearly", yearly, "Repeats on the same day every year");
  }

  std::optional<EventKind> Kind() const {
    if (once + weekly + monthly + yearly > 1) {
      throw UsageError("give only one of --once, --weekly, --monthly, --yearly");
    }
    if (once) return EventKind::kOnce;
    if (weekly) return EventKind::kWeekly;
    if (monthly) return EventKind::kMonthly;
    if (yearly) return EventKind::kYearly;
    return std::nullopt;
  }
};

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : " ") + words[i];
  return text;
}

Subcommand ListCommand(CLI::App& app) {
  auto plain = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand("list", "List the events, one row per record");
  sub->add_flag("--plain", *plain,
                "Tab-separated rows without a header: number, YYYY-MM-DD, warning days, "
                "kind, acknowledged, message");
  return {sub, [plain](const Target& t, ToolEnvironment& env) {
            return ListEvents(t.path, *plain, env);
          }};
}

Subcommand AddCommand(CLI::App& app) {
  struct Args {
    std::string date, warn;
    std::vector<std::string> words;
    KindFlags kind;
    bool ack = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("add", "Append an event (creates the file when missing)");
  sub->add_option("DATE", args->date, "Due date: YYYY-MM-DD or the file's own form (dd/mm/yyyy)")
      ->required();
  sub->add_option("-w,--warn", args->warn, "Days before the due date that reminders start")
      ->required()
      ->type_name("N");
  args->kind.AddTo(*sub);
  sub->add_flag("--ack", args->ack, "Store the event as acknowledged");
  sub->add_option("MESSAGE", args->words,
                  "The message shown in the notice (several words are joined with spaces)")
      ->required();
  return {sub, [args](const Target& t, ToolEnvironment& env) {
            EventFields fields;
            fields.date = args->date;
            fields.warn = args->warn;
            fields.kind = args->kind.Kind();
            if (!fields.kind) {
              throw UsageError("add needs one of --once, --weekly, --monthly, --yearly");
            }
            fields.message = JoinWords(args->words);
            fields.acknowledged = args->ack;
            if (!t.data_dir) return AddEvent(t.path, fields, env);
            DataDirectoryCreation creation(t.folder);
            const int status = AddEvent(t.path, fields, env);
            creation.Keep();
            return status;
          }};
}

Subcommand EditCommand(CLI::App& app) {
  struct Args {
    int number = 0;
    std::string date, warn, message;
    KindFlags kind;
    CLI::Option *date_opt, *warn_opt, *message_opt, *ack, *no_ack;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("edit", "Change fields of event N");
  sub->add_option("N", args->number, "The event's number, as list shows it")->required();
  args->date_opt = sub->add_option("--date", args->date, "New due date")->type_name("DATE");
  args->warn_opt = sub->add_option("-w,--warn", args->warn, "New warning days")->type_name("N");
  args->kind.AddTo(*sub);
  args->message_opt =
      sub->add_option("-m,--message", args->message, "New message")->type_name("TEXT");
  args->ack = sub->add_flag("--ack", "Mark the event acknowledged");
  args->no_ack = sub->add_flag("--no-ack", "Mark the event not acknowledged");
  return {sub, [args](const Target& t, ToolEnvironment& env) {
            EventFields fields;
            if (*args->date_opt) fields.date = args->date;
            if (*args->warn_opt) fields.warn = args->warn;
            fields.kind = args->kind.Kind();
            if (*args->message_opt) fields.message = args->message;
            if (*args->ack && *args->no_ack) throw UsageError("give only one of --ack, --no-ack");
            if (*args->ack) fields.acknowledged = true;
            if (*args->no_ack) fields.acknowledged = false;
            return EditEvent(t.path, args->number, fields, env);
          }};
}

Subcommand RemoveCommand(CLI::App& app) {
  auto number = std::make_shared<int>(0);
  CLI::App* sub = app.add_subcommand("remove", "Remove event N");
  sub->add_option("N", *number, "The event's number, as list shows it")->required();
  return {sub, [number](const Target& t, ToolEnvironment& env) {
            return RemoveEvent(t.path, *number, env);
          }};
}

Subcommand DueCommand(CLI::App& app) {
  auto date = std::make_shared<std::string>();
  CLI::App* sub =
      app.add_subcommand("due", "Show the notices a check would show on a day, changing nothing");
  CLI::Option* date_opt =
      sub->add_option("--date", *date, "The day to look at (default: today)")->type_name("DATE");
  return {sub, [date, date_opt](const Target& t, ToolEnvironment& env) {
            return ShowDue(t.path, *date_opt ? std::optional<std::string>(*date) : std::nullopt,
                           env);
          }};
}

Subcommand CheckCommand(CLI::App& app) {
  CLI::App* sub =
      app.add_subcommand("check", "Report every problem of the file with its line number");
  return {sub, [](const Target& t, ToolEnvironment& env) { return CheckEvents(t.path, env); }};
}

Subcommand ExportCommand(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "export", "Write the unscrambled file to standard output, one line per line");
  return {sub, [](const Target& t, ToolEnvironment& env) { return ExportEvents(t.path, env); }};
}

Subcommand ImportCommand(CLI::App& app) {
  auto source = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand(
      "import",
      "Replace the file with plain text from FILE or standard input, once all of it is valid");
  sub->add_option("FILE", *source, "Plain text to read (default: standard input)");
  return {sub, [source](const Target& t, ToolEnvironment& env) {
            return ImportEvents(t.path, *source, env);
          }};
}

// Prints a message as the tool's and returns status.
int Fail(ToolEnvironment& env, const char* message, int status) {
  env.err << "brimday-events: " << message << "\n";
  return status;
}

}  // namespace

int RunEventsTool(int argc, const char* const argv[], ToolEnvironment& env) {
  CLI::App app{"Creates and maintains Brimday's event file.", "brimday-events"};
  app.set_version_flag("--version", std::string("brimday-events ") + BRIMDAY_VERSION,
                       "Show the version and exit");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.require_subcommand(1);
  app.fallthrough();
  Target target;
  CLI::Option* file_opt =
      app.add_option("-f,--file", target.path, "The event file (default: ./Events.Dat)")
          ->type_name("PATH");
  app.add_flag("--data-dir", target.data_dir,
               "Use Events.Dat in your Brimday folder, $XDG_DATA_HOME/brimday "
               "(default ~/.local/share/brimday), where the program runs at login");

  const std::vector<Subcommand> subcommands = {
      ListCommand(app), AddCommand(app),   EditCommand(app),   RemoveCommand(app),
      DueCommand(app),  CheckCommand(app), ExportCommand(app), ImportCommand(app)};
  app.footer(kFooter);  // after the subcommands, which would inherit it
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->set_help_flag("-h,--help", "Show this help and exit");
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
    if (target.data_dir) {
      if (*file_opt) throw UsageError("give only one of --file, --data-dir");
      target.folder = DataDirectory();
      target.path = target.folder + "/" + kEventFileName;
    }
    for (const Subcommand& sub : subcommands) {
      if (sub.app->parsed()) return sub.work(target, env);
    }
  } catch (const UsageError& e) {
    return Fail(env, e.what(), kExitUsage);
  } catch (const Error& e) {
    return Fail(env, e.what(), e.kind() == Error::Kind::kInvalidInput ? kExitUsage : kExitFile);
  }
  return kExitUsage;  // not reached: one subcommand is required
}

}  // namespace brimday
