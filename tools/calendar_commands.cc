#include "tools/calendar_commands.h"

#include <CLI/CLI.hpp>

#include <ctime>
#include <iostream>
#include <memory>

#include "calendar/atomic_file.h"
#include "calendar/calendar_import.h"
#include "calendar/ics_file.h"
#include "calendar/vcard.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "events/validation.h"
#include "tools/text_columns.h"

namespace brimday {

namespace {

constexpr char kNameField[] = "{name}";

DateValue TodayOf(const ToolEnvironment& env) {
  const Ymd today = env.today();
  return EncodeDate(today.year, today.month, today.day);
}

std::string MessageForm(const std::optional<std::string>& form, const std::string& fallback,
                        const char* option) {
  if (!form) return fallback;
  if (form->find(kNameField) == std::string::npos) {
    throw UsageError(std::string(option) + " needs {name} where the contact's name goes");
  }
  return *form;
}

// The least of a message the table shows however narrow the terminal.
constexpr int kMinMessageColumns = 8;

// text cut with "..." to at most columns terminal columns: the longest
// start of it, never cutting a UTF-8 character in two, that leaves room for
// the dots. One pass over what is kept, however long the text.
std::string Fitted(const std::string& text, int columns) {
  if (DisplayWidth(text) <= columns) return text;
  const int room = columns - 3;
  size_t end = 0;
  int width = 0;
  while (end < text.size()) {
    size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const int more = DisplayWidth(std::string_view(text).substr(end, next - end));
    if (width + more > room) break;
    width += more;
    end = next;
  }
  return text.substr(0, end) + "...";
}

// The table of an import, columns padded to their widest cell. With a
// width (a terminal's, as list's table), messages are cut with "..." so
// that each line fits with its note whole; without one (a pipe), nothing is
// cut.
void WriteImportTable(std::ostream& out, const std::vector<ImportItem>& items,
                      const DateSettings& settings, int width) {
  const ShortDateFormatter dates(settings);
  std::vector<ImportRow> rows{ImportHeadings()};
  for (const ImportItem& item : items) rows.push_back(ImportRowOf(item, dates));
  const auto cells = [](const ImportRow& r) {
    return std::vector<const std::string*>{&r.what, &r.date, &r.repeats, &r.warn, &r.message,
                                           &r.note};
  };
  constexpr size_t kMessage = 4;
  std::vector<int> widths(6, 0);
  for (const ImportRow& row : rows) {
    const auto c = cells(row);
    for (size_t i = 0; i < c.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(*c[i]));
  }
  if (width > 0) {
    int fixed = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i != kMessage) fixed += widths[i] + 2;
    }
    const int room = std::max(kMinMessageColumns, width - fixed);
    if (widths[kMessage] > room) {
      widths[kMessage] = DisplayWidth(rows[0].message);
      for (ImportRow& row : rows) {
        row.message = Fitted(row.message, room);
        widths[kMessage] = std::max(widths[kMessage], DisplayWidth(row.message));
      }
    }
  }
  for (const ImportRow& row : rows) {
    const auto c = cells(row);
    std::string line;
    for (size_t i = 0; i < c.size(); ++i) {
      const int pad = widths[i] - DisplayWidth(*c[i]);
      const bool right = i == 3;  // the warning days, a number
      if (right) line.append(static_cast<size_t>(pad), ' ');
      line += *c[i];
      if (i + 1 < c.size()) {
        if (!right) line.append(static_cast<size_t>(pad), ' ');
        line += "  ";
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

}  // namespace

int ImportCalendars(const std::string& path, const CalendarImportRequest& request,
                    ToolEnvironment& env) {
  ImportOptions options;
  options.today = TodayOf(env);
  options.settings = env.settings;
  if (request.warn) options.warn_days = ReadWarnDays(*request.warn);
  options.birthday_message =
      MessageForm(request.birthday_message, options.birthday_message, "--message");
  options.anniversary_message = MessageForm(request.anniversary_message,
                                            options.anniversary_message, "--anniversary-message");

  // Every file is read whole before anything is written.
  std::vector<ImportItem> items;
  for (const std::string& file : request.files) {
    const std::string name = file == "-" ? "standard input" : file;
    const std::string text = ReadInputText(file, env.in);
    std::vector<ImportItem> found = request.vcard ? ReadVcf(text, name, options)
                                                  : ReadIcs(text, name, options);
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }

  EventStore store(path, env.settings, env.today);
  if (request.dry_run) {
    std::vector<Event> existing;
    if (EventFileExists(path)) existing = store.List();
    MarkAlreadyThere(items, existing);
    WriteImportTable(env.out, items, env.settings, env.table.width);
  } else {
    AddItems(store, items);
    const ShortDateFormatter dates(env.settings);
    for (const ImportItem& item : items) {
      if (item.outcome == ImportItem::Outcome::kSkip) env.out << SkippedLine(item, dates) << "\n";
    }
  }
  env.out << ImportSummary(items, request.dry_run) << "\n";
  return 0;
}

int ExportIcs(const std::string& path, const std::string& output, ToolEnvironment& env) {
  const WorkingCopy copy = EventStore(path, env.settings).Read();
  const EventIndex index(copy, env.settings, env.today().year);
  const std::time_t stamp = std::time(nullptr);
  // One event's text at a time goes out: a calendar of any size costs the
  // memory of the event file, not that of its calendar too.
  const bool to_file = !output.empty() && output != "-";
  IcsExportCounts exported;
  if (to_file) {
    AtomicFileWriter file(output);
    exported =
        WriteIcs(index.events(), stamp, [&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
  } else {
    exported = WriteIcs(index.events(), stamp, [&env](std::string_view piece) {
      env.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  }
  for (const EventProblem& p : exported.left_out) {
    env.err << "brimday-events: " << path << ":" << p.line << ": " << p.message
            << "; left out of the calendar\n";
  }
  if (!to_file) return 0;
  env.out << "exported " << exported.written << (exported.written == 1 ? " event" : " events")
          << " to " << output << "\n";
  return 0;
}

std::vector<CalendarCommand> AddCalendarImportCommands(CLI::App& app) {
  std::vector<CalendarCommand> commands;
  for (const bool vcard : {false, true}) {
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
                          CalendarImportRequest r = *request;
                          if (*o->warn) r.warn = o->warn_text;
                          if (r.vcard && *o->message) r.birthday_message = o->message_text;
                          if (r.vcard && *o->anniversary) {
                            r.anniversary_message = o->anniversary_text;
                          }
                          return ImportCalendars(path, r, env);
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
  return [o]() -> CalendarWork {
    if (!o->ics) {
      if (*o->output_opt) throw UsageError("--output goes with --ics");
      return nullptr;
    }
    return [o](const std::string& path, ToolEnvironment& env) {
      return ExportIcs(path, o->output, env);
    };
  };
}

}  // namespace brimday
