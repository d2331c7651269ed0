#include "tools/cli.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "tools/data_dir.h"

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

}  // namespace

int RunEventsTool(int argc, const char* const argv[], ToolEnvironment& env) {
  CLI::App app{"Creates and maintains Brimday's event file.", "brimday-events"};
  app.set_version_flag("--version", std::string("brimday-events ") + BRIMDAY_VERSION,
                       "Show the version and exit");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.require_subcommand(1);
  app.fallthrough();
  std::string path = kEventFileName;
  CLI::Option* file_opt =
      app.add_option("-f,--file", path, "The event file (default: ./Events.Dat)")
          ->type_name("PATH");
  bool data_dir = false;
  app.add_flag("--data-dir", data_dir,
               "Use Events.Dat in your Brimday folder, $XDG_DATA_HOME/brimday "
               "(default ~/.local/share/brimday), where the program runs at login");

  bool plain = false;
  CLI::App* list = app.add_subcommand("list", "List the events, one row per record");
  list->add_flag("--plain", plain,
                 "Tab-separated rows without a header: number, YYYY-MM-DD, warning days, "
                 "kind, acknowledged, message");

  EventFields add_fields;
  std::string add_date, add_warn;
  std::vector<std::string> add_words;
  KindFlags add_kind;
  bool add_ack = false;
  CLI::App* add = app.add_subcommand("add", "Append an event (creates the file when missing)");
  add->add_option("DATE", add_date, "Due date: YYYY-MM-DD or the file's own form (dd/mm/yyyy)")
      ->required();
  add->add_option("-w,--warn", add_warn, "Days before the due date that reminders start")
      ->required()
      ->type_name("N");
  add_kind.AddTo(*add);
  add->add_flag("--ack", add_ack, "Store the event as acknowledged");
  add->add_option("MESSAGE", add_words,
                  "The message shown in the notice (several words are joined with spaces)")
      ->required();

  int edit_number = 0;
  EventFields edit_fields;
  std::string edit_date, edit_warn, edit_message;
  KindFlags edit_kind;
  CLI::App* edit = app.add_subcommand("edit", "Change fields of event N");
  edit->add_option("N", edit_number, "The event's number, as list shows it")->required();
  CLI::Option* edit_date_opt =
      edit->add_option("--date", edit_date, "New due date")->type_name("DATE");
  CLI::Option* edit_warn_opt =
      edit->add_option("-w,--warn", edit_warn, "New warning days")->type_name("N");
  edit_kind.AddTo(*edit);
  CLI::Option* edit_message_opt =
      edit->add_option("-m,--message", edit_message, "New message")->type_name("TEXT");
  CLI::Option* ack = edit->add_flag("--ack", "Mark the event acknowledged");
  CLI::Option* no_ack = edit->add_flag("--no-ack", "Mark the event not acknowledged");

  int remove_number = 0;
  CLI::App* remove = app.add_subcommand("remove", "Remove event N");
  remove->add_option("N", remove_number, "The event's number, as list shows it")->required();

  std::string due_date;
  CLI::App* due = app.add_subcommand(
      "due", "Show the notices a check would show on a day, changing nothing");
  CLI::Option* due_date_opt =
      due->add_option("--date", due_date, "The day to look at (default: today)")
          ->type_name("DATE");

  CLI::App* check = app.add_subcommand(
      "check", "Report every problem of the file with its line number");

  CLI::App* export_cmd = app.add_subcommand(
      "export", "Write the unscrambled file to standard output, one line per line");

  std::string import_source;
  CLI::App* import_cmd = app.add_subcommand(
      "import",
      "Replace the file with plain text from FILE or standard input, once all of it is valid");
  import_cmd->add_option("FILE", import_source, "Plain text to read (default: standard input)");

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
    std::string folder;
    if (data_dir) {
      if (*file_opt) throw UsageError("give only one of --file, --data-dir");
      folder = DataDirectory();
      path = folder + "/" + kEventFileName;
    }
    if (list->parsed()) return ListEvents(path, plain, env);
    if (add->parsed()) {
      add_fields.date = add_date;
      add_fields.warn = add_warn;
      add_fields.kind = add_kind.Kind();
      if (!add_fields.kind) throw UsageError("add needs one of --once, --weekly, --monthly, --yearly");
      add_fields.message = JoinWords(add_words);
      add_fields.acknowledged = add_ack;
      if (!data_dir) return AddEvent(path, add_fields, env);
      DataDirectoryCreation creation(folder);
      const int status = AddEvent(path, add_fields, env);
      creation.Keep();
      return status;
    }
    if (edit->parsed()) {
      if (*edit_date_opt) edit_fields.date = edit_date;
      if (*edit_warn_opt) edit_fields.warn = edit_warn;
      edit_fields.kind = edit_kind.Kind();
      if (*edit_message_opt) edit_fields.message = edit_message;
      if (*ack && *no_ack) throw UsageError("give only one of --ack, --no-ack");
      if (*ack) edit_fields.acknowledged = true;
      if (*no_ack) edit_fields.acknowledged = false;
      return EditEvent(path, edit_number, edit_fields, env);
    }
    if (remove->parsed()) return RemoveEvent(path, remove_number, env);
    if (due->parsed()) {
      std::optional<std::string> date;
      if (*due_date_opt) date = due_date;
      return ShowDue(path, date, env);
    }
    if (check->parsed()) return CheckEvents(path, env);
    if (export_cmd->parsed()) return ExportEvents(path, env);
    if (import_cmd->parsed()) return ImportEvents(path, import_source, env);
  } catch (const UsageError& e) {
    env.err << "brimday-events: " << e.what() << "\n";
    return kExitUsage;
  } catch (const Error& e) {
    env.err << "brimday-events: " << e.what() << "\n";
    return kExitFile;
  }
  return kExitUsage;  // not reached: one subcommand is required
}

}  // namespace brimday
