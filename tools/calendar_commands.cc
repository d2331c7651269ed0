#include "tools/calendar_commands.h"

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
#include "tools/command_modules.h"
#include "tools/rule_commands.h"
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
    return std::vector<const std::string*>{&r.what, &r.date,    &r.repeats,
                                           &r.warn, &r.message, &r.note};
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
    std::vector<ImportItem> found =
        request.vcard ? ReadVcf(text, name, options) : ReadIcs(text, name, options);
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }

  EventStore store(path, env.settings, env.today);
  if (request.dry_run) {
    std::vector<Event> existing;
    if (EventFileExists(path)) existing = store.List();
    MarkAlreadyThere(items, existing, SeriesUids(path));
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
  // A rule-event goes out as its rule, not as the one-off that stands for it.
  const ExportedSeries series = SeriesToExport(path);
  const std::time_t stamp = std::time(nullptr);
  // One event's text at a time goes out: a calendar of any size costs the
  // memory of the event file, not that of its calendar too.
  const bool to_file = !output.empty() && output != "-";
  IcsExportCounts exported;
  if (to_file) {
    AtomicFileWriter file(output);
    exported = WriteIcs(index.events(), series, stamp,
                        [&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
  } else {
    exported = WriteIcs(index.events(), series, stamp, [&env](std::string_view piece) {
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

const CalendarCommands& LinkedCalendarCommands() {
  static const CalendarCommands commands{
      ImportCalendars, ExportIcs,   AddRepeatingEvent, EditRepeatingEvent, RemoveRepeatingEvent,
      StepWork,        StepPreview, RepeatWordsOf,     DueRecords};
  return commands;
}

}  // namespace brimday
