#include "editor/editor_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "editor/calendar_grid.h"
#include "engine/check.h"
#include "eventfile/event_file.h"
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

// The copy of no file: no lines.
WorkingCopy NoLines() {
  WorkingCopy copy;
  copy.SetLines({}, false);
  return copy;
}

std::optional<EventKind> KindOf(Repeats repeats) {
  switch (repeats) {
    case Repeats::kOnce: return EventKind::kOnce;
    case Repeats::kWeekly: return EventKind::kWeekly;
    case Repeats::kMonthly: return EventKind::kMonthly;
    case Repeats::kYearly: return EventKind::kYearly;
  }
  return std::nullopt;
}

// Opening a FIFO or a device for reading could block or do worse: only a
// regular file (or nothing) is read.
void RequireRegularFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    throw Error(path + " is not a regular file", Error::Kind::kCannotOpen);
  }
}

// The file's own message, with the cause the system gave.
std::string WithCause(const Error& e) {
  std::string text = e.what();
  if (e.error_number() != 0) text += std::string(": ") + std::strerror(e.error_number());
  return text;
}

}  // namespace

EditorSession::EditorSession(std::string path, Options options)
    : path_(std::move(path)),
      options_(std::move(options)),
      store_(path_, options_.settings, options_.today),
      words_(options_.settings),
      dates_(options_.settings),
      list_(MakeList(NoLines())) {}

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
    Row& row = list->rows.emplace_back();
    row.record = event.number;
    row.line = event.line;
    row.message = event.message;
    row.single = event.single;
    row.weekly = event.weekly;
    row.monthly = event.monthly;
    row.yearly = event.yearly;
    row.acknowledged = event.acknowledged;
    row.today = today;
    if (event.problem) {
      row.readable = false;
      // What the date line holds, as the user typed it, to be mended.
      row.date_line = list->as_read.Line(event.line);
      row.problem_line = event.problem->line;
      row.problem = event.problem->message;
    } else {
      row.next_due = event.due_date;
      row.warn_days = event.warn_days;
    }
  }
  return list;
}

void EditorSession::Reload() {
  load_problem_.clear();
  file_problem_.clear();
  WorkingCopy as_read;
  try {
    RequireRegularFile(path_);
    as_read = store_.Read();
  } catch (const Error& e) {
    list_ = MakeList(NoLines());
    if (e.kind() == Error::Kind::kCannotOpen && e.error_number() == ENOENT) return;  // no events
    load_problem_ = WithCause(e);
    return;
  }
  if (auto zero = ZeroByteProblem(as_read)) {
    file_problem_ = "line " + std::to_string(zero->line) + ": " + zero->message;
  }
  list_ = MakeList(std::move(as_read));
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
  // A date that reads is offered in the form every locale takes; one that
  // does not is offered as it stands, to be mended.
  if (event->problem) {
    input.date = list_->as_read.Get(event->line);
    try {
      input.warn_days = std::clamp(ReadWarnDays(list_->as_read.Get(event->line + 1)), 0, kMaxWarnDays);
    } catch (const Error&) {
      input.warn_days = 0;
    }
  } else {
    input.date = WriteIsoDate(event->due_date);
    input.warn_days = std::clamp(event->warn_days, 0, kMaxWarnDays);
  }
  input.message = event->message;
  input.repeats = event->weekly    ? Repeats::kWeekly
                  : event->monthly ? Repeats::kMonthly
                  : event->yearly  ? Repeats::kYearly
                                   : Repeats::kOnce;
  input.acknowledged = event->acknowledged;
  return input;
}

std::string EditorSession::Describe(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr) return "";
  std::string text = Quoted(event->message);
  if (!event->problem) text += " on " + dates_.Format(event->due_date);
  return text;
}

DateValue EditorSession::DateOf(const std::string& text) const {
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  if (trimmed.empty()) throw Error("Enter the event's date", Error::Kind::kInvalidInput);
  // The same words the companion takes: "tomorrow", "+3", "fri", "20 Dec"...
  return ReadDateWords(trimmed, Today(), words_);
}

std::optional<DateValue> EditorSession::ReadDateText(const std::string& text) const {
  try {
    return DateOf(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<DateValue> EditorSession::StoredDue(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr || event->problem) return std::nullopt;
  return event->due_date;
}

EditorSession::Fields EditorSession::FieldsFor(const EventInput& input,
                                               std::optional<DateValue> keep) const {
  Fields fields;
  const DateValue entered = DateOf(input.date);
  const DateValue today = Today();
  fields.due = entered;
  // A date already stored is kept as it is: an overdue event stays overdue
  // until the check shows it.
  if (!(keep && *keep == entered) && entered < today) {
    if (input.repeats == Repeats::kOnce) {
      throw Error("That day has passed: a one-off event needs a date from today on",
                  Error::Kind::kInvalidInput);
    }
    // The first occurrence on or after today, keeping the entered day (and
    // month), clamped to a shorter month's last day as the check does.
    const DateValue next = OccurrenceOnOrAfter(entered, *KindOf(input.repeats), today);
    fields.due = next;
    fields.moved_from = entered;
  }
  CheckDueDateStorable(fields.due, "'" + input.date + "'", options_.settings, CurrentYear());
  if (input.warn_days < 0 || input.warn_days > kMaxWarnDays) {
    throw Error("Warning days are 0 to 366", Error::Kind::kInvalidInput);
  }
  if (input.message.empty()) {
    throw Error("Enter a message: it is what the notice shows", Error::Kind::kInvalidInput);
  }
  CheckMessage(input.message);
  fields.change.due_date = fields.due;
  fields.change.warn_days = input.warn_days;
  fields.change.kind = KindOf(input.repeats);
  fields.change.message = input.message;
  fields.change.acknowledged = input.acknowledged;
  return fields;
}

std::string EditorSession::MovedNote(const Fields& fields) const {
  if (!fields.moved_from) return "";
  return "The date had passed: stored at its next occurrence, " +
         dates_.Format(fields.due) + " (from " +
         dates_.Format(*fields.moved_from) + ")";
}

InputPreview EditorSession::Preview(const EventInput& input, int record) const {
  InputPreview preview;
  preview.notice = input.message;
  // No word about the message before the user has typed one.
  EventInput probe = input;
  if (probe.message.empty()) probe.message = " ";
  try {
    const Fields fields = FieldsFor(probe, StoredDue(record));
    preview.acceptable = true;
    if (fields.moved_from) {
      preview.remark = "A past date: it will be stored at its next occurrence, " +
                       dates_.Format(fields.due);
    }
    // The notice of the first day its reminders show, or today's.
    Event event;
    event.due_date = fields.due;
    event.warn_days = input.warn_days;
    event.message = input.message;
    event.single = input.repeats == Repeats::kOnce;
    event.weekly = input.repeats == Repeats::kWeekly;
    event.monthly = input.repeats == Repeats::kMonthly;
    event.yearly = input.repeats == Repeats::kYearly;
    const Ymd day = DecodeDate(std::max(Today(), fields.due - input.warn_days));
    const std::vector<Notice> notices = NoticesOn(event, day, options_.settings);
    if (!notices.empty()) preview.notice = notices.front().text;
  } catch (const Error& e) {
    preview.remark = e.what();
  }
  return preview;
}

template <typename F>
auto EditorSession::WaitingForTheLock(F change) -> decltype(change()) {
  const auto deadline = std::chrono::steady_clock::now() + options_.lock_wait;
  while (true) {
    try {
      RequireRegularFile(path_);
      return change();
    } catch (const Error& e) {
      if (e.kind() != Error::Kind::kLockHeld) throw Error(WithCause(e), e.kind());
      // A companion or another window holds it for a moment only; a check
      // holds it while its notices are open.
      if (std::chrono::steady_clock::now() >= deadline) {
        throw Error(kLockHeldMessage, Error::Kind::kLockHeld);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

void EditorSession::ReloadAfterRefusal(const Error& error) {
  // While a check holds the lock the list stays as it is; after any other
  // refusal the file may have changed.
  if (error.kind() != Error::Kind::kLockHeld) Reload();
}

ChangeResult EditorSession::Add(const EventInput& input) {
  const Fields fields = FieldsFor(input, std::nullopt);
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  const ChangeAsRead done = Apply([&] { return store_.Add(list_->as_read, fields.change); });
  return ResultOf(done, fields, "Your new event " + Quoted(input.message) + " was added.");
}

template <typename F>
ChangeAsRead EditorSession::Apply(F change) {
  ChangeAsRead done;
  try {
    done = WaitingForTheLock(change);
  } catch (const Error& e) {
    ReloadAfterRefusal(e);
    throw;
  }
  Reload();
  return done;
}

ChangeResult EditorSession::ResultOf(const ChangeAsRead& done, const Fields& fields,
                                     const std::string& applied) const {
  ChangeResult result;
  result.record = done.number;
  result.note = MovedNote(fields);
  if (done.file_changed) {
    result.note = kListUpdated + applied + (result.note.empty() ? "" : " " + result.note + ".");
  }
  return result;
}

EditorSession::Chosen EditorSession::Choose(int record) const {
  const EventView* event = EventOf(record);
  if (event == nullptr) throw Error("No event is selected", Error::Kind::kInvalidInput);
  Chosen chosen;
  chosen.as_read = list_->as_read;
  chosen.record = record;
  chosen.message = event->message;
  chosen.stored_due = StoredDue(record);
  return chosen;
}

ChangeAsRead EditorSession::ChangeChosen(
    const Chosen& chosen, const std::string& refusal,
    const std::function<ChangeAsRead(const WorkingCopy&, int)>& change) {
  const ChangeAsRead done = Apply([&] { return change(chosen.as_read, chosen.record); });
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
  const Fields fields = FieldsFor(input, chosen.stored_due);
  const ChangeAsRead done = ChangeChosen(
      chosen, "your change was not applied", [&](const WorkingCopy& as_read, int number) {
        return store_.Edit(as_read, number, fields.change);
      });
  return ResultOf(done, fields, "Your change to " + Quoted(chosen.message) + " was applied.");
}

ChangeResult EditorSession::Remove(int record) { return Remove(Choose(record)); }

ChangeResult EditorSession::Remove(const Chosen& chosen) {
  const ChangeAsRead done = ChangeChosen(
      chosen, "nothing was removed",
      [&](const WorkingCopy& as_read, int number) { return store_.Remove(as_read, number); });
  ChangeResult result;
  if (done.file_changed) {
    result.note = kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                  " was removed.";
  }
  return result;
}

}  // namespace brimday::editor
