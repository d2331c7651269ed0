// The session's changes to the file (add, edit, remove, a change of the
// store's own) and the undo of the last of them.
#include "editor/editor_session.h"

#include <algorithm>
#include <utility>

#include "editor/quoted.h"
#include "engine/record.h"
#include "eventfile/event_file.h"
#include "eventfile/explain_error.h"

namespace brimday::editor {

namespace {

constexpr char kListUpdated[] =
    "The file had been changed by another program; the list was updated. ";

bool Empty(const EventChange& change) {
  return !change.due_date && !change.warn_days && !change.kind && !change.message &&
         !change.acknowledged;
}

// A copy holding only lines: the record a change left, to be found again by
// its content.
WorkingCopy CopyOf(const std::vector<std::string>& lines) {
  WorkingCopy copy;
  copy.SetLines(lines, true);
  return copy;
}

std::vector<std::string> LinesOf(const WorkingCopy& copy, int start, int end) {
  std::vector<std::string> lines;
  for (int i = start; i < end; ++i) lines.push_back(copy.Get(i));
  return lines;
}

// The number of the record in copy holding exactly lines; 0 when none does.
int FindRecordLines(const std::vector<std::string>& lines, const WorkingCopy& copy) {
  return lines.empty() ? 0 : FindSameEvent(CopyOf(lines), 1, copy);
}

// copy with lines put in before line start (at the end: after every line,
// on a line of its own).
WorkingCopy InsertLines(const WorkingCopy& copy, int start, const std::vector<std::string>& lines) {
  if (start >= copy.Count()) {
    WorkingCopy appended = copy;
    appended.AppendLines(lines);
    return appended;
  }
  std::vector<std::string> all = LinesOf(copy, 0, copy.Count());
  all.insert(all.begin() + start, lines.begin(), lines.end());
  WorkingCopy inserted;
  inserted.SetLines(all, copy.EndsWithBreak());
  return inserted;
}

// How many times a save of several events is tried again while other
// programs keep changing the file under it.
constexpr int kReplaceAttempts = 5;

}  // namespace

void EditorSession::ReloadAfterRefusal(const Error& error) {
  // While another program holds the lock the list stays as it is; after
  // any other refusal the file may have changed.
  if (error.kind() != Error::Kind::kLockHeld) Reload();
}

ChangeResult EditorSession::Add(const EventInput& input) {
  if (IsRuleInput(input)) return AddRuleEvent(input);
  const Fields fields = FieldsFor(input, nullptr);
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  const ChangeAsRead done = Apply([&] { return store_.Add(list_->as_read, fields.change); });
  KeepUndo(done, input.message);
  return ResultOf(done, MonthNote(input, fields, nullptr).value_or(MovedNote(fields)),
                  "Your new event " + Quoted(input.message) + " was added.");
}

void EditorSession::ChangeStore(const std::function<void(EventStore&)>& change) {
  // Ctrl+Z after such a change must not take back the change before it.
  undo_.reset();
  batch_undo_.reset();
  both_undo_.reset();
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  Apply([&] {
    change(store_);
    return ChangeAsRead();
  });
}

ChangeResult EditorSession::AppendEvents(const std::function<size_t(EventStore&)>& append,
                                         const std::string& how) {
  undo_.reset();
  batch_undo_.reset();
  both_undo_.reset();
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  size_t added = 0;
  // An import adds its series to the sidecar in the same locked change: its
  // undo must take those back with the records, or the next step would
  // find each series' record gone and remove or move it.
  const std::string sidecar = SidecarPath(path_);
  std::optional<std::string> sidecar_before = ReadSidecarText(sidecar);
  Apply([&] {
    added = append(store_);
    return ChangeAsRead();
  });
  ChangeResult result;
  if (added == 0) return result;
  std::optional<std::string> sidecar_after = ReadSidecarText(sidecar);
  // They were appended after every line, so they are the file's last
  // records; the list was read the moment after the save.
  const std::vector<RecordSpan> spans = FindRecords(list_->as_read);
  BatchUndo undo;
  undo.what = added == 1 ? "the " + how + " event"
                         : "the " + std::to_string(added) + " " + how + " events";
  for (size_t i = spans.size() - std::min(added, spans.size()); i < spans.size(); ++i) {
    undo.added.push_back(LinesOf(list_->as_read, spans[i].start, spans[i].end));
    result.records.push_back(static_cast<int>(i) + 1);
  }
  if (sidecar_after != sidecar_before) {
    undo.sidecar_changed = true;
    undo.sidecar_before = std::move(sidecar_before);
    undo.sidecar_after = std::move(sidecar_after);
  }
  batch_undo_ = std::move(undo);
  return result;
}

void EditorSession::ReplaceWhole(const std::function<WorkingCopy(const WorkingCopy&)>& edit) {
  for (int attempt = 1;; ++attempt) {
    bool replaced = false;
    Apply([&] {
      const WorkingCopy current = store_.Read();
      replaced = store_.ReplaceIfUnchanged(current, edit(current));
      return ChangeAsRead();
    });
    if (replaced) return;
    if (attempt == kReplaceAttempts) {
      throw Error("The file keeps being changed by another program, so nothing was changed.",
                  Error::Kind::kInvalidInput);
    }
  }
}

ChangeResult EditorSession::RemoveAll(const std::vector<Chosen>& chosen) {
  if (chosen.size() == 1) return Remove(chosen.front());
  for (const Chosen& c : chosen) {
    if (c.series != nullptr) return RemoveAllWithSeries(chosen);
  }
  undo_.reset();
  batch_undo_.reset();
  both_undo_.reset();
  BatchUndo undo;
  ReplaceWhole([&](const WorkingCopy& current) {
    std::vector<int> found;
    for (const Chosen& c : chosen) {
      const int number = FindSameEvent(*c.as_read, c.record, current);
      if (number == 0) {
        throw Error(kListUpdated + std::string("The event ") + Quoted(c.message) +
                        " is no longer in the file, so nothing was removed.",
                    Error::Kind::kInvalidInput);
      }
      found.push_back(number);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    const std::vector<RecordSpan> spans = FindRecords(current);
    undo.removed.clear();
    for (int number : found) {
      const RecordSpan& span = spans[static_cast<size_t>(number - 1)];
      std::vector<std::string> next;
      if (number < static_cast<int>(spans.size())) {
        const RecordSpan& after = spans[static_cast<size_t>(number)];
        next = LinesOf(current, after.start, after.end);
      }
      undo.removed.emplace_back(LinesOf(current, span.start, span.end), std::move(next));
    }
    WorkingCopy changed = current;
    // From the last, so each span still starts where it was found.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      const RecordSpan& span = spans[static_cast<size_t>(*it - 1)];
      changed.DeleteRange(span.start, span.end - span.start);
    }
    return changed;
  });
  undo.what = "the " + std::to_string(undo.removed.size()) + " events removed";
  batch_undo_ = std::move(undo);
  return ChangeResult();
}

ChangeResult EditorSession::UndoBatch() {
  const BatchUndo undo = std::move(*batch_undo_);
  batch_undo_.reset();
  std::vector<std::vector<std::string>> put_back;
  const auto take_back = [&](const WorkingCopy& current) {
    WorkingCopy changed = current;
    put_back.clear();
    const auto refuse = [&] {
      throw Error("Some of " + undo.what +
                      " have changed since (another program or a check changed them), so "
                      "nothing was undone.",
                  Error::Kind::kInvalidInput);
    };
    for (auto it = undo.added.rbegin(); it != undo.added.rend(); ++it) {
      const int number = FindRecordLines(*it, changed);
      if (number == 0) refuse();
      const RecordSpan span = FindRecords(changed)[static_cast<size_t>(number - 1)];
      changed.DeleteRange(span.start, span.end - span.start);
    }
    // From the last: each goes back before the record that followed it,
    // which is then back in its place too.
    for (auto it = undo.removed.rbegin(); it != undo.removed.rend(); ++it) {
      const int next = FindRecordLines(it->second, changed);
      const int start = next == 0 ? changed.Count()
                                  : FindRecords(changed)[static_cast<size_t>(next - 1)].start;
      changed = InsertLines(changed, start, it->first);
      put_back.push_back(it->first);
    }
    return changed;
  };
  if (undo.sidecar_changed) {
    // Both files together, under the one lock, as the change wrote them.
    ChangeBoth([&](const BothFiles& now) {
      if (now.sidecar != undo.sidecar_after) {
        throw Error("Some of " + undo.what +
                        " have changed since (another program or a check changed them), so "
                        "nothing was undone.",
                    Error::Kind::kInvalidInput);
      }
      return BothFiles{take_back(now.file), undo.sidecar_before};
    });
  } else {
    ReplaceWhole(take_back);
  }
  ChangeResult result;
  for (const std::vector<std::string>& lines : put_back) {
    const int number = FindRecordLines(lines, list_->as_read);
    if (number != 0) result.records.push_back(number);
  }
  std::sort(result.records.begin(), result.records.end());
  const bool one = undo.added.size() + undo.removed.size() == 1;
  result.note = "Undone: " + undo.what + (one ? " was" : " were") +
                (undo.added.empty() ? " put back." : " removed again.");
  return result;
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

void EditorSession::ApplyChange(const std::function<void()>& change) {
  Apply([&] {
    change();
    return ChangeAsRead();
  });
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
  if (chosen.series != nullptr || IsRuleInput(input)) return EditRuleEvent(chosen, input);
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
  if (chosen.series != nullptr) return RemoveRuleEvent(chosen);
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
  batch_undo_.reset();
  both_undo_.reset();
}

ChangeResult EditorSession::RewriteDates() {
  std::optional<DatesRewritten> done;
  Apply([&] {
    done = brimday::RewriteDates(store_, CurrentYear());
    return ChangeAsRead();
  });
  if (!done) {
    throw Error("No date needs rewriting: the file's dates read as they are",
                Error::Kind::kInvalidInput);
  }
  UndoStep step;
  step.whole_file = std::make_shared<const DatesRewritten>(std::move(*done));
  ChangeResult result;
  result.note = "Rewrote " + std::to_string(step.whole_file->dates) +
                (step.whole_file->dates == 1 ? " date" : " dates") + " written with '" +
                step.whole_file->written + "' in your language's form (Ctrl+Z undoes it).";
  undo_ = std::move(step);
  both_undo_.reset();
  return result;
}

ChangeResult EditorSession::Undo() {
  if (both_undo_) return UndoBoth();
  if (batch_undo_) return UndoBatch();
  if (!undo_) throw Error("Nothing to undo", Error::Kind::kInvalidInput);
  const UndoStep& step = *undo_;
  if (step.whole_file) {
    const std::shared_ptr<const DatesRewritten> rewrite = step.whole_file;
    undo_.reset();
    bool put_back = false;
    Apply([&] {
      put_back = store_.ReplaceIfUnchanged(rewrite->after, rewrite->before);
      return ChangeAsRead();
    });
    if (!put_back) {
      throw Error("The file has changed since its dates were rewritten (another program or a "
                  "check changed it), so nothing was undone.",
                  Error::Kind::kInvalidInput);
    }
    ChangeResult result;
    result.note = "Undone: the dates are written with '" + std::string(1, rewrite->written) +
                  "' again.";
    return result;
  }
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
