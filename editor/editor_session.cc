#include "editor/editor_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "calendar/rule_dates.h"
#include "editor/calendar_grid.h"
#include "editor/quoted.h"
#include "engine/foreign_dates.h"
#include "engine/record.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/explain_error.h"
#include "events/date_words.h"
#include "events/problems.h"
#include "events/repeat_words.h"
#include "events/validation.h"

namespace brimday::editor {

int EditorSession::FollowEvent(const List& before, int record, const List& now) {
  if (const int same = FindSameEvent(before.as_read, record, now.as_read); same != 0) return same;
  const EventViews& was = before.events->events();
  if (record < 1 || record > static_cast<int>(was.size())) return 0;
  const EventView& event = was[record - 1];
  // Changed since (moved on by the check, acknowledged, given another
  // date): the same message and kind, nearest to where it was.
  int found = 0;
  for (const EventView& candidate : now.events->events()) {
    if (candidate.message != event.message ||
        static_cast<const KindFlags&>(candidate.flags) != event.flags) {
      continue;
    }
    if (found == 0 || std::abs(candidate.number - record) < std::abs(found - record)) {
      found = candidate.number;
    }
  }
  return found;
}

EditorSession::EditorSession(std::string path, Options options)
    : path_(std::move(path)),
      options_(std::move(options)),
      store_(path_, options_.settings, options_.today,
             std::chrono::duration<double>(options_.lock_wait).count()),
      words_(options_.settings),
      dates_(options_.settings),
      list_(MakeList(WorkingCopy::NoLines())) {}

std::string EditorSession::Folder() const { return DirectoryOf(path_); }

DateValue EditorSession::Today() const {
  const Ymd today = options_.today();
  return EncodeDate(today.year, today.month, today.day);
}

int EditorSession::CurrentYear() const { return options_.today().year; }

std::shared_ptr<const EditorSession::List> EditorSession::MakeList(
    WorkingCopy as_read, std::optional<std::string> sidecar_text,
    std::vector<RuleSeries> series) const {
  auto list = std::make_shared<List>();
  list->as_read = std::move(as_read);
  list->sidecar_text = std::move(sidecar_text);
  list->series = std::move(series);
  // The views point into list->as_read, which stays where it is.
  list->events = std::make_unique<EventIndex>(list->as_read, options_.settings, CurrentYear());
  const DateValue today = Today();
  const EventViews& events = list->events->events();
  list->foreign_separator = ForeignSeparatorOf(list->as_read, options_.settings, CurrentYear());
  list->rows.reserve(events.size());
  for (const EventView& event : events) {
    Row& row = list->rows.emplace_back(event, today);
    if (event.problem) {
      // What the date line holds, as the user typed it, to be mended.
      row.date_line = list->as_read.Line(event.line);
      continue;
    }
    // Readable, but passed over by every check, or cut short: listed to be
    // mended all the same.
    const int start = event.line - 1;
    if (auto quiet = QuietRecordProblem(list->as_read,
                                        RecordSpan{start, RecordEnd(list->as_read, start)})) {
      row.quiet_problem = &list->quiet_problems.emplace_back(std::move(*quiet));
    }
  }
  // Each series' record is the first one-off holding its date, warning
  // days and message that no other series took (as the step finds it).
  for (size_t s = 0; s < list->series.size(); ++s) {
    const RuleSeries& one = list->series[s];
    for (Row& row : list->rows) {
      if (row.series >= 0 || !row.readable() ||
          static_cast<const KindFlags&>(row.flags) != FlagsOf(EventKind::kOnce) ||
          row.due_date != one.record.due_date || row.warn_days != one.record.warn_days ||
          row.message != one.record.message) {
        continue;
      }
      row.series = static_cast<int>(s);
      const std::optional<RepeatRule> rule = RuleOfSeries(one);
      const std::optional<DateValue> start = SeriesStart(one);
      row.repeats = &list->repeat_words.emplace_back(
          rule && start ? RepeatWords(*rule, *start, dates_) : "by its own rule");
      break;
    }
  }
  return list;
}

EditorSession::Reading EditorSession::Read() const {
  Reading reading;
  try {
    reading.as_read = store_.Read();
  } catch (const Error& e) {
    reading.as_read = WorkingCopy::NoLines();
    // No events yet (the Brimday folder too is made with the first one).
    if (e.kind() == Error::Kind::kCannotOpen && e.error_number() == ENOENT) return reading;
    reading.load_problem = ExplainError(e);
    return reading;
  }
  if (auto zero = ZeroByteProblem(reading.as_read)) {
    reading.file_problem = "line " + std::to_string(zero->line) + ": " + zero->message;
  }
  // A sidecar that cannot be read leaves the records as they are, plain
  // one-offs, and is said as a fault of the file.
  const std::string sidecar = SidecarPath(path_);
  try {
    reading.sidecar_text = ReadSidecarText(sidecar);
    if (reading.sidecar_text) reading.series = ParseSidecar(*reading.sidecar_text, sidecar);
  } catch (const Error& e) {
    reading.series.clear();
    const std::string problem = ExplainError(e);
    reading.file_problem =
        reading.file_problem.empty() ? problem : reading.file_problem + "; " + problem;
  }
  return reading;
}

void EditorSession::Show(Reading reading) {
  load_problem_ = std::move(reading.load_problem);
  file_problem_ = std::move(reading.file_problem);
  list_ = MakeList(std::move(reading.as_read), std::move(reading.sidecar_text),
                   std::move(reading.series));
}

void EditorSession::Reload() { Show(Read()); }

bool EditorSession::Reread(int* follow, bool always) {
  std::vector<int> events;
  if (follow != nullptr && *follow != 0) events.push_back(*follow);
  if (!Reread(&events, always)) return false;
  if (follow != nullptr) *follow = events.empty() ? 0 : events.front();
  return true;
}

bool EditorSession::Reread(std::vector<int>* follow, bool always) {
  Reading reading = Read();
  if (!always && reading.load_problem == load_problem_ &&
      reading.file_problem == file_problem_ &&
      SameLines(reading.as_read, list_->as_read) &&
      reading.sidecar_text == list_->sidecar_text) {
    return false;
  }
  const std::shared_ptr<const List> before = list_;
  Show(std::move(reading));
  if (follow == nullptr) return true;
  std::vector<int> now;
  for (int record : *follow) {
    const int found = record == 0 ? 0 : FollowEvent(*before, record, *list_);
    if (found != 0 && std::find(now.begin(), now.end(), found) == now.end()) now.push_back(found);
  }
  *follow = std::move(now);
  return true;
}

void EditorSession::MakeFolder() {
  if (options_.before_create) options_.before_create();
}

RowList EditorSession::SharedRows() const { return RowList(list_, &list_->rows); }

std::string EditorSession::DueText(DateValue date) const { return dates_.Format(date); }

const EventView* EditorSession::EventOf(int record) const {
  const EventViews& events = list_->events->events();
  if (record < 1 || record > static_cast<int>(events.size())) return nullptr;
  return &events[record - 1];
}

EventInput EditorSession::InputOf(int record) const {
  EventInput input;
  const EventView* event = EventOf(record);
  if (event == nullptr) return input;
  // A date that reads is offered in the form the table shows; the lines of
  // a record that does not are offered as they stand, to be mended.
  if (event->problem) {
    const int start = event->line - 1;
    const int end = RecordEnd(list_->as_read, start);
    input.date.assign(RecordLineView(list_->as_read, start, end, kDueDateLine));
    input.warn_days.assign(RecordLineView(list_->as_read, start, end, kWarnDaysLine));
  } else {
    input.date = DateFieldText(event->due_date);
    input.warn_days = std::to_string(event->warn_days);
  }
  input.message = event->message;
  input.kinds = event->flags;
  input.acknowledged = event->flags.acknowledged;
  if (const RuleSeries* series = SeriesOf(record)) {
    // The repeat's first date, from which its rule counts.
    if (const std::optional<DateValue> start = SeriesStart(*series)) {
      input.date = DateFieldText(*start);
    }
    input.kinds = KindFlags{};
    input.rule = RuleOfSeries(*series);
    input.rule_words = *list_->rows[static_cast<size_t>(record - 1)].repeats;
  }
  return input;
}

const RuleSeries* EditorSession::SeriesOf(int record) const {
  const std::vector<Row>& rows = list_->rows;
  if (record < 1 || record > static_cast<int>(rows.size())) return nullptr;
  const int series = rows[static_cast<size_t>(record - 1)].series;
  return series < 0 ? nullptr : &list_->series[static_cast<size_t>(series)];
}

std::string EditorSession::Describe(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr) return "";
  std::string text = Quoted(event->message);
  if (!event->problem) text += " on " + dates_.Format(event->due_date);
  return text;
}

std::optional<DateValue> EditorSession::ReadDateText(const std::string& text) const {
  try {
    return ReadDayWords(text, words_, Today());
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string EditorSession::DateFieldText(DateValue date) const {
  return TypableDate(date, Today(), words_, dates_);
}

EditorSession::Chosen EditorSession::Choose(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr) throw Error("No event is selected", Error::Kind::kInvalidInput);
  Chosen chosen;
  chosen.as_read = std::shared_ptr<const WorkingCopy>(list_, &list_->as_read);
  chosen.record = record;
  chosen.message = event->message;
  chosen.shown = InputOf(record);
  if (const RuleSeries* series = SeriesOf(record)) {
    chosen.series = std::shared_ptr<const RuleSeries>(list_, series);
  }
  // Each line read on its own: a record the check stops at for its date may
  // still have readable warning days, and the other way round.
  const int start = event->line - 1;
  const int end = RecordEnd(list_->as_read, start);
  try {
    chosen.stored_due = ReadDate(RecordLineView(list_->as_read, start, end, kDueDateLine),
                                 options_.settings, CurrentYear());
  } catch (const Error& e) {
    chosen.date_problem = e.what();
  }
  try {
    chosen.stored_warn = ReadInteger(RecordLineView(list_->as_read, start, end, kWarnDaysLine));
  } catch (const Error& e) {
    chosen.warn_problem = e.what();
  }
  return chosen;
}

}  // namespace brimday::editor
