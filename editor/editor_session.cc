#include "editor/editor_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/working_copy.h"
#include "tools/event_records.h"
#include "tools/events_tool.h"

namespace brimday::editor {

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::vector<std::string> LinesOf(const WorkingCopy& copy) {
  std::vector<std::string> lines;
  lines.reserve(copy.Count());
  for (int i = 0; i < copy.Count(); ++i) lines.push_back(copy.Get(i));
  return lines;
}

// A record's lines as they stood, for finding it again by its content.
std::vector<std::string> RecordLines(const WorkingCopy& copy, const RecordSpan& span) {
  std::vector<std::string> lines;
  for (int i = span.start; i < span.end; ++i) lines.push_back(copy.Get(i));
  return lines;
}

}  // namespace

// The file as the window last read it: its lines and each record's lines.
struct EditorSession::Snapshot {
  bool exists = false;
  std::vector<std::string> lines;
  std::vector<RecordSpan> spans;
};

EditorSession::EditorSession(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)), snapshot_(new Snapshot) {}

EditorSession::~EditorSession() = default;

std::string EditorSession::Folder() const { return FolderOf(path_); }

DateValue EditorSession::Today() const {
  const Ymd today = options_.today();
  return EncodeDate(today.year, today.month, today.day);
}

int EditorSession::CurrentYear() const { return options_.today().year; }

void EditorSession::Reload() {
  rows_.clear();
  load_problem_.clear();
  *snapshot_ = Snapshot();
  WorkingCopy copy;
  try {
    if (!ReadFile(&copy)) return;  // no file yet: no events
  } catch (const Error& e) {
    load_problem_ = e.what();
    return;
  }
  snapshot_->exists = true;
  snapshot_->lines = LinesOf(copy);
  snapshot_->spans = FindRecords(copy);
  const std::vector<Problem> problems = FindProblems(copy, options_.settings, CurrentYear());
  const DateValue today = Today();
  int number = 0;
  for (const RecordSpan& span : snapshot_->spans) {
    Row row;
    row.record = ++number;
    row.line = span.start + 1;
    auto line = [&](int offset) { return RecordLine(copy, span.start, span.end, offset); };
    row.message = line(kMessageLine);
    row.repeats = RepeatsText(line(kSingleLine) == kYes, line(kWeeklyLine) == kYes,
                              line(kMonthlyLine) == kYes, line(kYearlyLine) == kYes);
    row.acknowledged = line(kAckLine) == kYes;
    try {
      const Record record = ReadRecord(copy, span.start, options_.settings, CurrentYear());
      row.next_due = record.due_date;
      row.warn_days = record.warn_days;
      row.due = ShortDateForm(record.due_date, options_.settings);
      row.when = WhenText(record.due_date, today);
    } catch (const Error& e) {
      row.readable = false;
      row.due = line(kDueDateLine);
      row.when = "cannot be read";
      // The check's own message, on the line it stops at.
      row.problem = e.what();
      for (const Problem& p : problems) {
        if (p.line > span.start && p.line <= span.end && p.message == e.what()) {
          row.problem = "line " + std::to_string(p.line) + ": " + p.message;
          break;
        }
      }
    }
    rows_.push_back(std::move(row));
  }
}

namespace {

// True while another program holds the file's lock.
// TODO(events): the library's error kind says so.
bool LockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void RequireRegularFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Error(path + " is not a regular file");
  }
}

}  // namespace

bool EditorSession::ReadFile(WorkingCopy* copy) const {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return false;
  RequireRegularFile(path_);
  const auto deadline = std::chrono::steady_clock::now() + options_.lock_wait;
  while (true) {
    try {
      EventFile file(path_);
      file.Load(*copy);
      return true;
    } catch (const Error&) {
      if (!LockHeld(path_)) throw;
      if (std::chrono::steady_clock::now() >= deadline) throw Error(kLockHeldMessage);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

void EditorSession::Change(const std::function<void(WorkingCopy&)>& change, bool create) {
  RequireRegularFile(path_);
  const bool created = create && !EventFileExists(path_);
  if (created && options_.before_create) options_.before_create();
  const auto deadline = std::chrono::steady_clock::now() + options_.lock_wait;
  std::unique_ptr<EventFile> file;
  while (!file) {
    try {
      file = std::make_unique<EventFile>(
          path_, create ? EventFile::IfMissing::kCreate : EventFile::IfMissing::kFail);
    } catch (const Error&) {
      if (!LockHeld(path_)) throw;
      if (std::chrono::steady_clock::now() >= deadline) throw Error(kLockHeldMessage);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  try {
    WorkingCopy copy;
    file->Load(copy);
    change(copy);
    file->Save(copy);
  } catch (...) {
    // A file this change created stays only once something is in it.
    struct stat st;
    if (created && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      ::unlink(path_.c_str());
    }
    throw;
  }
}

DateValue EditorSession::DateOf(const std::string& text) const {
  // TODO(events): the date words the companion takes.
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  if (trimmed.empty()) throw Error("Enter the event's date");
  if (std::optional<DateValue> iso = ReadIsoDate(trimmed)) return *iso;
  return ReadDate(trimmed, options_.settings, CurrentYear());
}

std::optional<DateValue> EditorSession::ReadDateText(const std::string& text) const {
  try {
    return DateOf(text);
  } catch (const Error&) {
    return std::nullopt;
  }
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
      throw Error("That day has passed: a one-off event needs a date from today on");
    }
    // TODO(events): the library's next occurrence on or after today.
    DateValue next = entered;
    while (next < today) {
      switch (input.repeats) {
        case Repeats::kWeekly: next += 7; break;
        case Repeats::kMonthly: next = NextMonthlyDate(next); break;
        default: next = NextYearlyDate(next); break;
      }
    }
    fields.due = next;
    fields.moved_from = entered;
  }
  const std::string date_text = WriteDate(fields.due, options_.settings);
  // The file reads a year below 100 as one of the current century.
  if (ReadDate(date_text, options_.settings, CurrentYear()) != fields.due) {
    throw Error("'" + input.date +
                "' cannot be stored: the event file reads a year below 100 as one of the "
                "current century");
  }
  if (input.warn_days < 0 || input.warn_days > 366) {
    throw Error("Warning days are 0 to 366");
  }
  if (input.message.empty()) throw Error("Enter a message: it is what the notice shows");
  try {
    CheckMessage(input.message);
  } catch (const UsageError& e) {
    throw Error(std::string("The message cannot be stored: ") + e.what());
  }
  fields.lines = {kSeparator,
                  date_text,
                  std::to_string(input.warn_days),
                  input.message,
                  input.repeats == Repeats::kOnce ? kYes : kNo,
                  input.repeats == Repeats::kWeekly ? kYes : kNo,
                  input.repeats == Repeats::kMonthly ? kYes : kNo,
                  input.repeats == Repeats::kYearly ? kYes : kNo,
                  input.acknowledged ? kYes : kNo};
  return fields;
}

std::string EditorSession::MovedNote(const Fields& fields) const {
  if (!fields.moved_from) return "";
  return "The date had passed: stored at its next occurrence, " +
         ShortDateForm(fields.due, options_.settings) + " (from " +
         ShortDateForm(*fields.moved_from, options_.settings) + ")";
}

std::optional<DateValue> EditorSession::StoredDue(int record) const {
  if (record < 1 || record > static_cast<int>(rows_.size())) return std::nullopt;
  const Row& row = rows_[record - 1];
  if (!row.readable) return std::nullopt;
  return row.next_due;
}

InputPreview EditorSession::Preview(const EventInput& input, int record) const {
  InputPreview preview;
  preview.notice = input.message;
  const std::optional<DateValue> keep = StoredDue(record);
  // No word about the message before the user has typed one.
  EventInput probe = input;
  if (probe.message.empty()) probe.message = " ";
  try {
    const Fields fields = FieldsFor(probe, keep);
    preview.acceptable = true;
    preview.remark = MovedNote(fields);
    if (!preview.remark.empty()) {
      preview.remark = "A past date: it will be stored at its next occurrence, " +
                       ShortDateForm(fields.due, options_.settings);
    }
    // The notice of the first day its reminders show, or today's.
    const DateValue day = std::max(Today(), fields.due - input.warn_days);
    const Ymd ymd = DecodeDate(day);
    WorkingCopy copy;
    std::vector<std::string> lines = fields.lines;
    lines[kMessageLine] = input.message;
    copy.SetLines(lines, true);
    RecordingShell shell;
    Check check(shell, options_.settings, [ymd] { return ymd; });
    check.Scan(copy);
    if (!shell.notices().empty()) preview.notice = shell.notices().front().text;
  } catch (const Error& e) {
    preview.remark = e.what();
  }
  return preview;
}

EventInput EditorSession::InputOf(int record) const {
  EventInput input;
  if (record < 1 || record > static_cast<int>(snapshot_->spans.size())) return input;
  const RecordSpan& span = snapshot_->spans[record - 1];
  auto line = [&](int offset) -> std::string {
    const int i = span.start + offset;
    return offset < span.end - span.start ? snapshot_->lines[i] : std::string();
  };
  const Row& row = rows_[record - 1];
  // A date that reads is offered in the form every locale takes; one that
  // does not is offered as it stands, to be mended.
  input.date = row.readable ? WriteIsoDate(row.next_due) : line(kDueDateLine);
  if (row.readable) {
    input.warn_days = std::clamp(row.warn_days, 0, 366);
  } else {
    try {
      input.warn_days = std::clamp(static_cast<int>(ReadInteger(line(kWarnDaysLine))), 0, 366);
    } catch (const Error&) {
      input.warn_days = 0;
    }
  }
  input.message = line(kMessageLine);
  input.repeats = line(kWeeklyLine) == kYes    ? Repeats::kWeekly
                  : line(kMonthlyLine) == kYes ? Repeats::kMonthly
                  : line(kYearlyLine) == kYes  ? Repeats::kYearly
                                               : Repeats::kOnce;
  input.acknowledged = line(kAckLine) == kYes;
  return input;
}

std::string EditorSession::Describe(int record) const {
  if (record < 1 || record > static_cast<int>(rows_.size())) return "";
  const Row& row = rows_[record - 1];
  std::string text = "\xE2\x80\x9C" + row.message + "\xE2\x80\x9D";
  if (row.readable) text += " on " + row.due;
  return text;
}

namespace {

std::string Quoted(const std::string& message) {
  return "\xE2\x80\x9C" + message + "\xE2\x80\x9D";
}

constexpr char kListUpdated[] =
    "The file had been changed by another program; the list was updated. ";

}  // namespace

int EditorSession::FindChosen(const WorkingCopy& copy, const std::vector<RecordSpan>& spans,
                              int record) const {
  const RecordSpan& chosen = snapshot_->spans.at(record - 1);
  const std::vector<std::string> expected(snapshot_->lines.begin() + chosen.start,
                                          snapshot_->lines.begin() + chosen.end);
  // The same place first, then anywhere: lines added or removed before it
  // move it, and two records may hold the same lines.
  if (record <= static_cast<int>(spans.size()) && RecordLines(copy, spans[record - 1]) == expected) {
    return record;
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    if (RecordLines(copy, spans[i]) == expected) return static_cast<int>(i) + 1;
  }
  return 0;
}

void EditorSession::ReloadAfterRefusal(const Error& error) {
  // While a check holds the lock the list stays as it is; any other refusal
  // may come from a file that changed.
  if (std::string(error.what()) != kLockHeldMessage) Reload();
}

ChangeResult EditorSession::Add(const EventInput& input) {
  const Fields fields = FieldsFor(input, std::nullopt);
  bool changed = false;
  int record = 0;
  Change(
      [&](WorkingCopy& copy) {
        std::vector<std::string> lines = LinesOf(copy);
        changed = lines != snapshot_->lines;
        // The new record starts on a line of its own after every existing
        // line, so nothing already in the file changes meaning.
        lines.insert(lines.end(), fields.lines.begin(), fields.lines.end());
        copy.SetLines(lines, true);
        record = static_cast<int>(FindRecords(copy).size());
      },
      true);
  Reload();
  ChangeResult result;
  result.record = record;
  result.note = MovedNote(fields);
  if (changed) {
    result.note = kListUpdated + std::string("Your new event ") + Quoted(input.message) +
                  " was added." + (result.note.empty() ? "" : " " + result.note + ".");
  }
  return result;
}

ChangeResult EditorSession::Edit(int record, const EventInput& input) {
  if (record < 1 || record > static_cast<int>(rows_.size())) throw Error("No event is selected");
  const Fields fields = FieldsFor(input, StoredDue(record));
  const std::string old_message = rows_[record - 1].message;
  bool changed = false;
  int found = 0;
  try {
    Change(
        [&](WorkingCopy& copy) {
          std::vector<std::string> lines = LinesOf(copy);
          changed = lines != snapshot_->lines;
          const std::vector<RecordSpan> spans = FindRecords(copy);
          found = FindChosen(copy, spans, record);
          if (found == 0) {
            throw Error(kListUpdated + std::string("The event ") + Quoted(old_message) +
                        " is no longer in the file, so your change was not applied.");
          }
          // The record's lines give way to the nine new ones; a record cut
          // short gains the lines it lacked.
          const RecordSpan& span = spans[found - 1];
          lines.erase(lines.begin() + span.start, lines.begin() + span.end);
          lines.insert(lines.begin() + span.start, fields.lines.begin(), fields.lines.end());
          copy.SetLines(lines, copy.EndsWithBreak() || span.end >= copy.Count());
        },
        false);
  } catch (const Error& e) {
    ReloadAfterRefusal(e);
    throw;
  }
  Reload();
  ChangeResult result;
  result.record = found;
  result.note = MovedNote(fields);
  if (changed) {
    result.note = kListUpdated + std::string("Your change to ") + Quoted(old_message) +
                  " was applied." + (result.note.empty() ? "" : " " + result.note + ".");
  }
  return result;
}

ChangeResult EditorSession::Remove(int record) {
  if (record < 1 || record > static_cast<int>(rows_.size())) throw Error("No event is selected");
  const std::string old_message = rows_[record - 1].message;
  bool changed = false;
  try {
    Change(
        [&](WorkingCopy& copy) {
          changed = LinesOf(copy) != snapshot_->lines;
          const std::vector<RecordSpan> spans = FindRecords(copy);
          const int found = FindChosen(copy, spans, record);
          if (found == 0) {
            throw Error(kListUpdated + std::string("The event ") + Quoted(old_message) +
                        " is no longer in the file, so nothing was removed.");
          }
          const RecordSpan& span = spans[found - 1];
          copy.DeleteRange(span.start, span.end - span.start);
        },
        false);
  } catch (const Error& e) {
    ReloadAfterRefusal(e);
    throw;
  }
  Reload();
  ChangeResult result;
  if (changed) {
    result.note = kListUpdated + std::string("The event ") + Quoted(old_message) +
                  " was removed.";
  }
  return result;
}

}  // namespace brimday::editor
