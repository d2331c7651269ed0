// The calendar commands' command line, in the program; their work is the
// calendar module's (command_modules.h).

#include <CLI/CLI.hpp>

#include <memory>

#include "tools/calendar_commands.h"
#include "tools/command_modules.h"

namespace brimday {

// Declares the calendar options on a CLI11 app and hands back the work to run once the line is
// parsed. CLI11 writes parsed values through references into heap-held structs, which the returned
// callables share, so the caller must keep those callables alive through the parse. The work reads
// the values when it is called, builds its arguments and goes through LoadedCalendarCommands, so
// help and parse errors need no calendar module.
std::vector<CalendarCommand> AddCalendarImportCommands(CLI::App& app) {
  std::vector<CalendarCommand> commands;
  for (const bool vcard : {false, true}) {
    // Made anew in each pass, so import-ics and import-vcard never write into each other's values.
    auto request = std::make_shared<CalendarImportRequest>();
    request->vcard = vcard;
    struct Options {
      CLI::Option *warn, *message, *anniversary;
      std::string warn_text, message_text, anniversary_text;
    };
    auto o = std::make_shared<Options>();
    CLI::App* sub =
        vcard ? app.add_subcommand("import-vcard",
                                   "Add the birthdays and anniversaries of vCard address book "
                                   "files as yearly events")
              : app.add_subcommand("import-ics",
                                   "Add the events and to-dos of iCalendar (.ics) files, "
                                   "leaving out what Brimday cannot keep");
    sub->add_option("FILE", request->files,
                    vcard ? "vCard files (.vcf) to read; - for standard input"
                          : "iCalendar files (.ics) to read; - for standard input")
        ->required();
    sub->add_flag("-n,--dry-run", request->dry_run,
                  "Show what would be added and what is skipped and why; write nothing");
    // Bound as text, not as a number: ImportCalendars hands it to ReadWarnDays, so CLI11 itself
    // accepts "--warn abc".
    o->warn = sub->add_option("-w,--warn", o->warn_text,
                              vcard ? "Days before each date that reminders start (default 0)"
                                    : "Days before the date that reminders start, for the "
                                      "entries without an alarm (default 0)")
                  ->type_name("N");
    if (vcard) {
      o->message = sub->add_option("-m,--message", o->message_text,
                                   "The message of a birthday, {name} standing for the "
                                   "contact's name (default \"{name}'s birthday\")")
                       ->type_name("FORM");
      o->anniversary =
          sub->add_option("--anniversary-message", o->anniversary_text,
                          "The message of an anniversary (default \"{name}'s anniversary\")")
              ->type_name("FORM");
    }
    commands.push_back({sub, [request, o](const std::string& path, ToolEnvironment& env) {
                          // A copy, so that the shared request stays as the parse left it.
                          CalendarImportRequest r = *request;
                          // An Option converts to true when it was given on the line. Without
                          // --warn, r.warn stays nullopt and ImportCalendars keeps its own
                          // default.
                          if (*o->warn) r.warn = o->warn_text;
                          // r.vcard is tested first because import-ics never sets the message and
                          // anniversary pointers; they are null there.
                          if (r.vcard && *o->message) r.birthday_message = o->message_text;
                          if (r.vcard && *o->anniversary) {
                            r.anniversary_message = o->anniversary_text;
                          }
                          return LoadedCalendarCommands().import_calendars(path, r, env);
                        }});
  }
  return commands;
}

std::function<CalendarWork()> AddIcsExportOptions(CLI::App& export_command) {
  struct Options {
    bool ics = false;
    std::string output;
    CLI::Option* output_opt = nullptr;
  };
  auto o = std::make_shared<Options>();
  export_command.add_flag("--ics", o->ics,
                          "Write the events as an iCalendar calendar (.ics) that calendar "
                          "programs import instead");
  o->output_opt = export_command
                      .add_option("-o,--output", o->output,
                                  "With --ics: write the calendar to FILE (replaced whole, "
                                  "atomically) instead of standard output")
                      ->type_name("FILE");
  // Call only after the parse, since o->ics is false until then. With "-o x.ics" alone it throws,
  // with neither option it returns an empty function, which the caller must test before calling,
  // and with --ics it returns the export.
  return [o]() -> CalendarWork {
    if (!o->ics) {
      if (*o->output_opt) throw UsageError("--output goes with --ics");
      return nullptr;
    }
    return [o](const std::string& path, ToolEnvironment& env) {
      return LoadedCalendarCommands().export_ics(path, o->output, env);
    };
  };
}

}  // namespace brimday
