#include "editor/calendar_transfer.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>

#include "calendar/atomic_file.h"
#include "calendar/ics_file.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "events/event_index.h"
#include "events/event_store.h"

namespace brimday::editor {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen, errno)
        .AtPath(path);
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw Error("cannot read " + path, Error::Kind::kCannotOpen);
  return text;
}

}  // namespace

CalendarImport::CalendarImport(const std::vector<std::string>& files,
                               const EditorSession& session) {
  ImportOptions options;
  options.today = session.Today();
  options.settings = session.Settings();
  settings_ = session.Settings();
  for (const std::string& file : files) {
    std::vector<ImportItem> found = ReadCalendarFile(ReadWhole(file), file, options);
    items_.insert(items_.end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
  }
  // The file as it is now (the save checks again under the lock).
  std::vector<Event> existing;
  if (EventFileExists(session.Path())) {
    existing = EventStore(session.Path(), session.Settings()).List();
  }
  MarkAlreadyThere(items_, existing);
}

std::vector<ImportRow> CalendarImport::Rows() const {
  std::vector<ImportRow> rows;
  const ShortDateFormatter dates(settings_);
  for (const ImportItem& item : items_) rows.push_back(ImportRowOf(item, dates));
  return rows;
}

std::string CalendarImport::Add(EditorSession& session, const std::vector<bool>& chosen,
                                std::vector<int>* added) {
  std::vector<ImportItem> items = items_;
  const auto wanted = [&](size_t i) {
    return items[i].outcome == ImportItem::Outcome::kAdd && (chosen.empty() || (i < chosen.size() && chosen[i]));
  };
  const ChangeResult result = session.AppendEvents(
      [&](EventStore& store) {
        AddItems(store, items, chosen);
        size_t count = 0;
        for (size_t i = 0; i < items.size(); ++i) count += wanted(i) ? 1 : 0;
        return count;
      },
      "imported");
  if (added != nullptr) *added = result.records;
  // What was not chosen is neither added nor there: it is left out of the
  // counts, as a person chose.
  std::vector<ImportItem> counted;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].outcome == ImportItem::Outcome::kAdd && (i >= chosen.size() || !chosen[i])) {
      continue;
    }
    counted.push_back(items[i]);
  }
  items_ = items;
  return ImportSummary(counted, false);
}

std::string ExportCalendar(const EditorSession& session, const std::string& path) {
  const WorkingCopy copy = EventStore(session.Path(), session.Settings()).Read();
  const EventIndex index(copy, session.Settings(), DecodeDate(session.Today()).year);
  // A rule-event goes out as its rule, as the companion's export writes it,
  // not as the one-off that stands for its next occurrence.
  const ExportedSeries series = SeriesToExport(session.Path());
  AtomicFileWriter file(path);
  const IcsExportCounts exported =
      WriteIcs(index.events(), series, std::time(nullptr),
               [&file](std::string_view piece) { file.Write(piece); });
  file.Commit();
  std::string text = "exported " + std::to_string(exported.written) +
                     (exported.written == 1 ? " event to " : " events to ") + path;
  if (!exported.left_out.empty()) {
    text += "; left out: line " + std::to_string(exported.left_out[0].line) + ", " +
            exported.left_out[0].message;
    if (exported.left_out.size() > 1) {
      text += " and " + std::to_string(exported.left_out.size() - 1) + " more";
    }
  }
  return text;
}

}  // namespace brimday::editor
