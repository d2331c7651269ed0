// The session's changes to the file (add, edit, remove, a change of the
// store's own) and the undo of the last of them.
#include "editor/editor_session.h"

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

}  // namespace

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
  return result;
}

ChangeResult EditorSession::Undo() {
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
