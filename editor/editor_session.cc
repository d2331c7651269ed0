#include "editor/editor_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "editor/calendar_grid.h"
#include "engine/record.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/explain_error.h"
#include "events/date_words.h"
#include "events/past_dates.h"
#include "events/preview.h"
#include "events/problems.h"
#include "events/validation.h"

namespace brimday::editor {

namespace {

constexpr char kListUpdated[] =
    "The file had been changed by another program; the list was updated. ";

std::string Quoted(std::string_view message) {
  return "\xE2\x80\x9C" + std::string(message) + "\xE2\x80\x9D";
}

bool Empty(const EventChange& change) {
  return !change.due_date && !change.warn_days && !change.kind && !change.message &&
         !change.acknowledged;
}

}  // namespace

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

std::shared_ptr<const EditorSession::List> EditorSession::MakeList(WorkingCopy as_read) const {
  auto list = std::make_shared<List>();
  list->as_read = std::move(as_read);
  // The views point into list->as_read, which stays where it is.
  list->events = std::make_unique<EventIndex>(list->as_read, options_.settings, CurrentYear());
  const DateValue today = Today();
  const EventViews& events = list->events->events();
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
  return reading;
}

void EditorSession::Show(Reading reading) {
  load_problem_ = std::move(reading.load_problem);
  file_problem_ = std::move(reading.file_problem);
  list_ = MakeList(std::move(reading.as_read));
}

void EditorSession::Reload() { Show(Read()); }

bool EditorSession::Reread(int* follow, bool always) {
  Reading reading = Read();
  if (!always && reading.load_problem == load_problem_ &&
      reading.file_problem == file_problem_ &&
      SameLines(reading.as_read, list_->as_read)) {
    return false;
  }
  const std::shared_ptr<const List> before = list_;
  Show(std::move(reading));
  if (follow != nullptr && *follow != 0) *follow = FollowEvent(*before, *follow, *list_);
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
  return input;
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

namespace {

// A field's refusal: thrown, or noted in noted (when not null).
void Refuse(const Error& e, std::string* noted) {
  if (noted == nullptr) throw e;
  *noted = e.what();
}

// A copy holding only lines: the record a change left, to be found again by
// its content.
WorkingCopy CopyOf(const std::vector<std::string>& lines) {
  WorkingCopy copy;
  copy.SetLines(lines, true);
  return copy;
}

}  // namespace

EditorSession::Fields EditorSession::FieldsFor(const EventInput& input, const Chosen* chosen,
                                               FieldProblems* problems) const {
  const EventInput* shown = chosen != nullptr ? &chosen->shown : nullptr;
  Fields fields;
  EventChange& change = fields.change;
  const std::optional<EventKind> kind = OneKind(input.kinds);
  if (shown == nullptr || input.kinds != shown->kinds) {
    if (kind) {
      change.kind = *kind;
    } else {
      Refuse(Error("Choose how the event repeats", Error::Kind::kInvalidInput),
             problems ? &problems->kind : nullptr);
    }
  }
  if (shown == nullptr || input.date != shown->date) {
    try {
      // The same words and rules as the companion: "tomorrow", "+3", "fri"...
      const DateValue entered = ReadDueDateWords(input.date, words_, Today());
      const DateValue today = Today();
      // The stored day typed anew keeps its line, also when past: an overdue
      // event stays overdue until the check shows it.
      const bool stored_day = chosen != nullptr && chosen->stored_due == entered;
      DateValue due = entered;
      if (!stored_day && entered < today) {
        if (!kind || *kind == EventKind::kOnce) {
          throw Error(kind ? "That day has passed: a one-off event needs a date from today on"
                           : "That day has passed: choose how the event repeats to store it at "
                             "its next occurrence",
                      Error::Kind::kInvalidInput);
        }
        // The first occurrence on or after today, keeping the entered day
        // (and month), clamped to a shorter month's last day as the check
        // does.
        due = OccurrenceOnOrAfter(entered, *kind, today);
        fields.moved_from = entered;
      }
      fields.due = due;
      if (!stored_day) change.due_date = due;
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->date : nullptr);
    }
  }
  if (shown == nullptr || input.warn_days != shown->warn_days) {
    try {
      change.warn_days = ReadWarnDays(input.warn_days);
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->warn : nullptr);
    }
  }
  if (shown == nullptr || input.message != shown->message) {
    try {
      CheckMessage(input.message);
      change.message = input.message;
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->message : nullptr);
    }
  }
  if (shown == nullptr || input.acknowledged != shown->acknowledged) {
    change.acknowledged = input.acknowledged;
  }
  return fields;
}

std::string EditorSession::MovedNote(const Fields& fields) const {
  if (!fields.moved_from) return "";
  return "The date had passed: stored at its next occurrence, " +
         dates_.Format(fields.due) + " (from " +
         dates_.Format(*fields.moved_from) + ")";
}

std::optional<std::string> EditorSession::MonthNote(const EventInput& input,
                                                    const Fields& fields,
                                                    const Chosen* chosen) const {
  const std::optional<EventKind> kind = OneKind(input.kinds);
  const std::optional<DateValue> due =
      fields.change.due_date ? fields.change.due_date
                             : chosen != nullptr ? chosen->stored_due : std::nullopt;
  if (!kind || !due) return std::nullopt;
  return ShortMonthNote(fields.moved_from.value_or(*due), *due, *kind);
}

InputPreview EditorSession::Preview(const EventInput& input, const Chosen* chosen) const {
  InputPreview preview;
  preview.notice = input.message;
  FieldProblems problems;
  const Fields fields = FieldsFor(input, chosen, &problems);
  preview.remark = problems.date;
  preview.date_problem = !problems.date.empty();
  preview.kind_remark = problems.kind;
  preview.warn_remark = problems.warn;
  preview.message_remark = problems.message;
  preview.acceptable = problems.NoneRefused();
  // No notice without a date and a kind; an empty message is shown as the
  // notice will show it once typed.
  if (!problems.date.empty() || !problems.kind.empty() ||
      (!problems.message.empty() && !input.message.empty())) {
    return preview;
  }
  if (fields.moved_from) {
    preview.remark = "A past date: it will be stored at its next occurrence, " +
                     dates_.Format(fields.due);
  }
  // What the record would hold: a field left as shown (or refused), what it
  // holds now.
  const std::optional<DateValue> due =
      fields.change.due_date ? fields.change.due_date : chosen->stored_due;
  std::optional<int32_t> warn = fields.change.warn_days;
  if (!warn) warn = chosen != nullptr ? chosen->stored_warn : 0;
  constexpr char kKept[] = "; kept as it is, the check stops at this event";
  if (!due) {
    preview.remark = chosen->date_problem + kKept;
    return preview;
  }
  if (!warn) {
    if (preview.warn_remark.empty()) preview.warn_remark = chosen->warn_problem + kKept;
    return preview;
  }
  Event event;
  event.due_date = *due;
  event.warn_days = *warn;
  event.message = input.message;
  event.flags = RecordFlags{input.kinds};
  event.flags.acknowledged = input.acknowledged;
  if (input.kinds == KindFlags{}) {
    preview.kind_remark = "No kind is chosen: no check will show this event";
  } else if (preview.remark.empty()) {
    if (auto note = MonthNote(input, fields, chosen)) preview.remark = *note;
  }
  PreviewNotice(event, preview);
  return preview;
}

void EditorSession::PreviewNotice(const Event& event, InputPreview& preview) const {
  const DateValue today = Today();
  // The first day of its reminders (for negative warning days, the day after
  // its date), or today; an acknowledged event is quiet until its own day.
  const DateValue first =
      event.warn_days >= 0 ? event.due_date - event.warn_days : event.due_date + 1;
  std::vector<DateValue> days = {std::max(today, first)};
  if (event.flags.acknowledged && event.due_date > days.front()) days.push_back(event.due_date);
  for (const DateValue day : days) {
    // Negative warning days on the calendar's last day: its first reminder
    // day would come after it, so no check ever shows the event.
    if (day > EncodeDate(9999, 12, 31)) {
      preview.remark =
          "No check will show this event: its first reminder day would lie past the year 9999";
      return;
    }
    std::vector<Notice> notices;
    try {
      notices = NoticesOn(event, DecodeDate(day), options_.settings);
    } catch (const Error& e) {
      // The event can be stored; the check of that day stops at it, as it
      // would for the same record written by any other means. Moving a
      // repeating event on past the calendar's last year is what stops it.
      const bool past_the_calendar = !event.flags.single && DecodeDate(event.due_date).year == 9999;
      const std::string why =
          past_the_calendar ? "its next date would lie past the year 9999" : std::string(e.what());
      preview.remark = "The check of " + dates_.Format(day) + " will stop at this event: " + why;
      return;
    }
    if (notices.empty()) continue;
    preview.notice = notices.front().text;
    preview.notice_due_today = notices.front().due_today;
    preview.notice_day = day == today       ? "Shown today"
                         : day == today + 1 ? "Shown tomorrow, " + dates_.Format(day)
                                            : "Shown on " + dates_.Format(day);
    return;
  }
}

void EditorSession::ReloadAfterRefusal(const Error& error) {
  // While another program holds the lock the list stays as it is; after
  // any other refusal the file may have changed.
  if (error.kind() != Error::Kind::kLockHeld) Reload();
}

ChangeResult EditorSession::Add(const EventInput& input) {
  const Fields fields = FieldsFor(input, nullptr);
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  const ChangeAsRead done = Apply([&] { return store_.Add(list_->as_read, fields.change); });
  KeepUndo(done, input.message);
  return ResultOf(done, MonthNote(input, fields, nullptr).value_or(MovedNote(fields)),
                  "Your new event " + Quoted(input.message) + " was added.");
}

void EditorSession::ChangeStore(const std::function<void(EventStore&)>& change) {
  // Ctrl+Z after an import must not take back the change before it.
  undo_.reset();
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  Apply([&] {
    change(store_);
    return ChangeAsRead();
  });
}

template <typename F>
ChangeAsRead EditorSession::Apply(F change) {
  ChangeAsRead done;
  try {
    done = change();
  } catch (const Error& e) {
    ReloadAfterRefusal(e);
    throw Error(ExplainError(e), e.kind(), e.error_number(), e.line());
  }
  Reload();
  return done;
}

ChangeResult EditorSession::ResultOf(const ChangeAsRead& done, const std::string& note,
                                     const std::string& applied) const {
  ChangeResult result;
  result.record = done.number;
  result.note = note;
  if (done.file_changed && !note.empty()) {
    result.note = kListUpdated + applied + " " + note + (note.back() == '.' ? "" : ".");
  } else if (done.file_changed) {
    result.note = kListUpdated + applied;
  }
  return result;
}

EditorSession::Chosen EditorSession::Choose(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr) throw Error("No event is selected", Error::Kind::kInvalidInput);
  Chosen chosen;
  chosen.as_read = std::shared_ptr<const WorkingCopy>(list_, &list_->as_read);
  chosen.record = record;
  chosen.message = event->message;
  chosen.shown = InputOf(record);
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

ChangeAsRead EditorSession::ChangeChosen(
    const Chosen& chosen, const std::string& refusal,
    const std::function<ChangeAsRead(const WorkingCopy&, int)>& change) {
  const ChangeAsRead done = Apply([&] { return change(*chosen.as_read, chosen.record); });
  if (done.number == 0) {
    throw Error(kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                    " is no longer in the file, so " + refusal + ".",
                Error::Kind::kInvalidInput);
  }
  return done;
}

ChangeResult EditorSession::Edit(int record, const EventInput& input) {
  return Edit(Choose(record), input);
}

ChangeResult EditorSession::Edit(const Chosen& chosen, const EventInput& input) {
  const Fields fields = FieldsFor(input, &chosen);
  if (Empty(fields.change)) {
    // Nothing to write: the file is not even locked. The list is read again
    // all the same, as after any change.
    Reload();
    ChangeResult unchanged;
    unchanged.record = FindSameEvent(*chosen.as_read, chosen.record, list_->as_read);
    return unchanged;
  }
  const ChangeAsRead done = ChangeChosen(
      chosen, "your change was not applied", [&](const WorkingCopy& as_read, int number) {
        return store_.Edit(as_read, number, fields.change);
      });
  KeepUndo(done, chosen.message);
  // Told again only when the date or the kind changed.
  std::optional<std::string> month_note;
  if (fields.change.due_date || fields.change.kind) month_note = MonthNote(input, fields, &chosen);
  return ResultOf(done, month_note.value_or(MovedNote(fields)),
                  "Your change to " + Quoted(chosen.message) + " was applied.");
}

ChangeResult EditorSession::Remove(int record) { return Remove(Choose(record)); }

ChangeResult EditorSession::Remove(const Chosen& chosen) {
  const ChangeAsRead done = ChangeChosen(
      chosen, "nothing was removed",
      [&](const WorkingCopy& as_read, int number) { return store_.Remove(as_read, number); });
  // It goes back before the record that followed it, wherever that is then.
  std::vector<std::string> next;
  const std::vector<RecordSpan> spans = FindRecords(*chosen.as_read);
  if (chosen.record < static_cast<int>(spans.size())) {
    const RecordSpan& span = spans[static_cast<size_t>(chosen.record)];
    for (int i = span.start; i < span.end; ++i) next.push_back(chosen.as_read->Get(i));
  }
  KeepUndo(done, chosen.message, std::move(next));
  ChangeResult result;
  if (done.file_changed) {
    result.note = kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                  " was removed.";
  }
  return result;
}

void EditorSession::KeepUndo(const ChangeAsRead& done, std::string message,
                             std::vector<std::string> next) {
  UndoStep step;
  step.after = done.lines_after;
  step.before = done.lines_before;
  step.next = std::move(next);
  step.message = std::move(message);
  undo_ = std::move(step);
}

ChangeResult EditorSession::Undo() {
  if (!undo_) throw Error("Nothing to undo", Error::Kind::kInvalidInput);
  const UndoStep& step = *undo_;
  const WorkingCopy after = CopyOf(step.after);
  ChangeAsRead done;
  std::string what;
  if (step.before.empty()) {
    done = Apply([&] { return store_.Remove(after, 1); });
    what = "the event " + Quoted(step.message) + " you added was removed again.";
  } else if (step.after.empty()) {
    const WorkingCopy next = CopyOf(step.next);
    done = Apply([&] { return store_.Insert(next, step.next.empty() ? 0 : 1, step.before); });
    what = "the event " + Quoted(step.message) + " was put back.";
  } else {
    done = Apply([&] { return store_.Put(after, 1, step.before); });
    what = "your change to " + Quoted(step.message) + " was taken back.";
  }
  if (done.number == 0) {
    const std::string message = step.message;
    undo_.reset();
    throw Error("The event " + Quoted(message) +
                    " has changed since (another program or a check changed it), so nothing was "
                    "undone.",
                Error::Kind::kInvalidInput);
  }
  const bool removed = step.before.empty();
  undo_.reset();
  ChangeResult result;
  result.record = removed ? 0 : done.number;
  result.note = "Undone: " + what;
  return result;
}

}  // namespace brimday::editor
