#include "tools/event_commands.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "eventfile/event_file.h"
#include "events/data_dir.h"
#include "events/validation.h"
#include "tools/help_format.h"

namespace brimday {

namespace {

// More days than lie between any two days a file can hold (years 1 to 9999).
constexpr int kMostDays = 3660000;

// The kind options shared by add and edit; at most one may be given.
struct KindOptions {
  KindFlags given;

  void AddTo(CLI::App& app, const std::string& once_note = "") {
    app.add_flag("--once", given.single,
                 "A one-off event, removed once its day has come" + once_note);
    app.add_flag("--weekly", given.weekly, "Repeats every week");
    app.add_flag("--monthly", given.monthly,
                 "Repeats every month (a 29th to 31st moves to a shorter month's last day and "
                 "stays there)");
    app.add_flag("--yearly", given.yearly,
                 "Repeats every year (29 February moves to the 28th in a common year and stays "
                 "there)");
  }

  // The kind given; nullopt when none was.
  std::optional<EventKind> Kind() const {
    if (given.single + given.weekly + given.monthly + given.yearly > 1) {
      throw UsageError("give only one of --once, --weekly, --monthly, --yearly");
    }
    return OneKind(given);
  }
};

// The repeat options shared by add and edit (RepeatOptions reads them).
struct RepeatArgs {
  std::string every, on, until, times;
  std::vector<std::string> except;
  CLI::Option *every_opt, *on_opt, *until_opt, *times_opt;

  void AddTo(CLI::App& app) {
    every_opt = app.add_option("--every", every,
                               "Repeats every N days, weeks, months or years: \"2 weeks\", "
                               "\"day\", \"3 months\", fortnightly")
                    ->type_name("N UNITS");
    on_opt = app.add_option("--on", on,
                            "On these days: weekdays, \"mon,wed,fri\", \"last friday\", "
                            "\"2nd tuesday\", \"the 15th\", \"last day\" (with --every "
                            "month or year for a day of the month)")
                 ->type_name("DAYS");
    until_opt = app.add_option("--until", until, "The last day it may fall on")->type_name("DATE");
    times_opt =
        app.add_option("--times", times, "How many times in all, 1 to 9999")->type_name("N");
    app.add_option("--except", except, "A day it is left out on (may be given again)")
        ->type_name("DATE")
        ->allow_extra_args(false);
  }

  RepeatFields Fields() const {
    RepeatFields fields;
    if (*every_opt) fields.every = every;
    if (*on_opt) fields.on = on;
    if (*until_opt) fields.until = until;
    if (*times_opt) fields.times = times;
    fields.except = except;
    return fields;
  }
};

// An event's number as list shows it. An empty argument would read as 0
// and pass for a number.
const CLI::Validator kEventNumber(
    [](std::string& text) {
      const bool missing = text.find_first_not_of(' ') == std::string::npos;
      return missing ? std::string("the event's number is missing") : std::string();
    },
    "");

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : " ") + words[i];
  return text;
}

// Runs work on the file of t; on the Brimday folder's file, first makes the
// folder for the file work may create. A dry run, a refused import, or one
// that added nothing, leaves no folder behind.
int InFolderMade(const Target& t, ToolEnvironment& env,
                 const std::function<int(const std::string&, ToolEnvironment&)>& work) {
  if (!t.data_dir) return work(t.path, env);
  DataDirectoryCreation creation(t.folder);
  const int status = work(t.path, env);
  if (EventFileExists(t.path)) creation.Keep();
  return status;
}

}  // namespace

Subcommand ListCommand(CLI::App& app) {
  struct Args {
    ListOptions options;
    std::string order = "due";
    int upcoming = 0;
    CLI::Option* upcoming_opt;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("list", "List the events, the soonest first");
  sub->add_flag("--plain", args->options.plain,
                "Tab-separated rows in file order without a header: number, YYYY-MM-DD, "
                "warning days, kind, acknowledged, message");
  sub->add_option("--order", args->order, "Row order: due (the soonest first) or file")
      ->check(CLI::IsMember({"due", "file"}))
      ->type_name("ORDER");
  args->upcoming_opt = sub->add_option("--upcoming", args->upcoming,
                                       "Only the events due in the next N days (and overdue ones)")
                           ->check(CLI::Range(0, kMostDays))
                           ->type_name("N");
  return {sub, [args](const Target& t, ToolEnvironment& env) {
            ListOptions options = args->options;
            options.file_order = args->order == "file";
            if (*args->upcoming_opt) options.upcoming = args->upcoming;
            return ListEvents(t.path, options, env);
          }};
}

Subcommand AddCommand(CLI::App& app, const std::string& numeric) {
  struct Args {
    std::string date, warn;
    std::vector<std::string> words;
    KindOptions kind;
    RepeatArgs repeat;
    bool ack = false;
    bool allow_past = false;
    CLI::Option* warn_opt;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("add", "Append an event (creates the file when missing)");
  sub->add_option("DATE", args->date,
                  "Due date: YYYY-MM-DD, " + numeric +
                      ", tomorrow, +3, in 2 weeks, the 15th, friday, 20 Dec... A repeating event's "
                      "past date moves "
                      "on to its next occurrence")
      ->required();
  args->warn_opt = sub->add_option("-w,--warn", args->warn,
                                   "Days before the due date that reminders start, 0 to " +
                                       std::to_string(kMaxWarnDays) + " (default 0)")
                       ->type_name("N");
  args->kind.AddTo(*sub, " (the default)");
  args->repeat.AddTo(*sub);
  sub->add_flag("--ack", args->ack, "Store the event as acknowledged");
  sub->add_flag("--allow-past", args->allow_past,
                "Add a one-off event whose day has passed (the next check shows it as "
                "expired and removes it)");
  sub->add_option("MESSAGE", args->words,
                  "The message shown in the notice (several words are joined with spaces)")
      ->required();
  return {sub, [args](const Target& t, ToolEnvironment& env) {
            EventFields fields;
            fields.date = args->date;
            if (*args->warn_opt) fields.warn = args->warn;
            fields.kind = args->kind.Kind();
            fields.message = JoinWords(args->words);
            fields.acknowledged = args->ack;
            fields.allow_past = args->allow_past;
            fields.repeat = args->repeat.Fields();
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
    KindOptions kind;
    RepeatArgs repeat;
    CLI::Option *date_opt, *warn_opt, *message_opt, *ack, *no_ack;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("edit", "Change fields of event N");
  sub->add_option("N", args->number, "The event's number, as list shows it")
      ->required()
      ->check(kEventNumber);
  args->date_opt = sub->add_option("--date", args->date, "New due date")->type_name("DATE");
  args->warn_opt = sub->add_option("-w,--warn", args->warn,
                                   "New warning days, 0 to " + std::to_string(kMaxWarnDays))
                       ->type_name("N");
  args->kind.AddTo(*sub);
  args->repeat.AddTo(*sub);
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
            fields.repeat = args->repeat.Fields();
            return EditEvent(t.path, args->number, fields, env);
          }};
}

Subcommand RemoveCommand(CLI::App& app) {
  auto number = std::make_shared<int>(0);
  CLI::App* sub = app.add_subcommand("remove", "Remove event N");
  sub->add_option("N", *number, "The event's number, as list shows it")
      ->required()
      ->check(kEventNumber);
  return {sub, [number](const Target& t, ToolEnvironment& env) {
            return RemoveEvent(t.path, *number, env);
          }};
}

Subcommand DueCommand(CLI::App& app) {
  auto date = std::make_shared<std::string>();
  auto days = std::make_shared<int>(1);
  CLI::App* sub = app.add_subcommand(
      "due", "Show the notices the checks of a day or more would show, changing nothing");
  CLI::Option* date_opt =
      sub->add_option("--date", *date, "The first day to look at (default: today)")
          ->type_name("DATE");
  sub->add_option("--days", *days,
                  "How many days, each check starting from what the one before left, "
                  "every notice closed with OK (default 1)")
      ->check(CLI::Range(1, 36600))
      ->type_name("N");
  return {sub, [date, date_opt, days](const Target& t, ToolEnvironment& env) {
            return ShowDue(t.path, *date_opt ? std::optional<std::string>(*date) : std::nullopt,
                           *days, env);
          }};
}

Subcommand StepCommand(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "step",
      "Move events that repeat by a rule on to their next day; the login start, the daily "
      "timer and Check now run it before and after each check");
  return {sub, [](const Target& t, ToolEnvironment& env) { return StepEvents(t.path, env); }};
}

Subcommand CheckCommand(CLI::App& app) {
  CLI::App* sub =
      app.add_subcommand("check", "Report every problem of the file with its line number");
  auto fix_dates = std::make_shared<bool>(false);
  sub->add_flag("--fix-dates", *fix_dates,
                "First rewrite dates written with another language's separator in your "
                "language's form");
  return {sub, [fix_dates](const Target& t, ToolEnvironment& env) {
            return CheckEvents(t.path, env, *fix_dates);
          }};
}

Subcommand ExportCommand(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "export",
      "Write the unscrambled file to standard output, one line per line (--ics: as a calendar)");
  auto ics = AddIcsExportOptions(*sub);
  return {sub, [ics](const Target& t, ToolEnvironment& env) {
            if (const CalendarWork work = ics()) return work(t.path, env);
            return ExportEvents(t.path, env);
          }};
}

Subcommand CalendarSubcommand(const CalendarCommand& command) {
  return {command.app, [work = command.work](const Target& t, ToolEnvironment& env) {
            return InFolderMade(t, env, work);
          }};
}

Subcommand ImportCommand(CLI::App& app) {
  auto source = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand(
      "import",
      "Replace the file with plain text from FILE or standard input, once all of it is valid");
  sub->add_option("FILE", *source, "Plain text to read (default: standard input)");
  return {sub, [source](const Target& t, ToolEnvironment& env) {
            return InFolderMade(t, env, [&source](const std::string& path, ToolEnvironment& e) {
              return ImportEvents(path, *source, e);
            });
          }};
}

Subcommand HelpCommand(CLI::App& app) {
  auto command = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand("help", "Show the help of brimday-events or of COMMAND");
  sub->add_option("COMMAND", *command, "The command to tell about");
  return {sub, [&app, command](const Target&, ToolEnvironment& env) {
            // app.help() would tell about the selected subcommand: help itself.
            if (command->empty()) {
              env.out << app.get_formatter()->make_help(&app, "brimday-events",
                                                        CLI::AppFormatMode::Normal);
            } else {
              RequireCommand(app, *command);
              env.out << app.get_subcommand(*command)->help("brimday-events");
            }
            return 0;
          }};
}

}  // namespace brimday
