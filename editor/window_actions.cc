// What the window's actions do to the events: Add, Edit, Remove and Undo
// through the session, and the calendar import and export.
#include "editor/main_window.h"

#include <FL/Fl_Box.H>

#include "editor/calendar_transfer.h"
#include "editor/event_dialog.h"
#include "editor/event_table.h"
#include "editor/import_dialog.h"
#include "editor/repeat_dialog.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"

namespace brimday::editor {

bool MainWindow::RunDialog(EventDialog& dialog) {
  dialog.on_repeat_dialog = on_repeat_dialog;
  if (on_dialog) on_dialog(dialog);
  const bool saved = dialog.Run(this);
  table->take_focus();
  return saved;
}

EventDialog::Hooks MainWindow::DialogHooks(const EditorSession::Chosen* chosen) {
  EventDialog::Hooks hooks;
  hooks.preview = [this, chosen](const EventInput& in) { return session_.Preview(in, chosen); };
  hooks.read_date = [this](const std::string& text) { return session_.ReadDateText(text); };
  hooks.date_text = [this](DateValue date) { return session_.DateFieldText(date); };
  hooks.next_dates = [this](const RepeatRule& rule, DateValue start, int n) {
    return session_.NextDates(rule, start, n);
  };
  hooks.rule_words = [this](const RepeatRule& rule, DateValue start) {
    return session_.RuleWords(rule, start);
  };
  return hooks;
}

void MainWindow::StepAfterChange(const std::string& note) {
  std::string text = note;
  bool alert = false;
  bool stepped = false;
  try {
    for (const std::string& done : session_.StepRules()) {
      text += (text.empty() ? "" : " ") + done;
      stepped = true;
    }
  } catch (const Error& e) {
    text += (text.empty() ? "" : " ") + std::string(e.what());
    alert = true;
  }
  if (stepped) {
    const int keep = table->SelectedRecord();
    table->ReplaceRows(session_.SharedRows(), keep);
    Show(table->SelectedRecord());
  }
  if (!text.empty() && (stepped || alert)) SetStatus(text, alert);
}

void MainWindow::AddEvent() {
  if (!session_.LoadProblem().empty() || HeldByCheck()) return;
  EventInput input;
  input.date = session_.DateFieldText(session_.Today());
  ChangeResult result;
  EventDialog::Hooks hooks = DialogHooks(nullptr);
  hooks.save = [this, &result](const EventInput& in) -> std::string {
    try {
      result = session_.Add(in);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  };
  EventDialog dialog("Add event", input, false, session_.Today(), hooks);
  if (!RunDialog(dialog)) return;
  Show(result.record);
  // The new event, not the one selected before, wherever it sorts.
  table->SelectRecords({result.record});
  if (!result.note.empty()) SetStatus(result.note, false);
  StepAfterChange(result.note);
  SyncSoon();
}

void MainWindow::EditEvent() {
  const Row* row = table->SelectedRow();
  if (row == nullptr || HeldByCheck()) return;
  const int record = row->number;
  // The event as listed now: a second OK after a refusal still means it.
  const EditorSession::Chosen chosen = session_.Choose(record);
  ChangeResult result;
  bool list_changed = false;
  EventDialog::Hooks hooks = DialogHooks(&chosen);
  hooks.save = [this, record, &chosen, &result, &list_changed](const EventInput& in) -> std::string {
    try {
      result = session_.Edit(chosen, in);
      return "";
    } catch (const Error& e) {
      // The file may have changed under the dialog: show what it holds now.
      list_changed = true;
      table->SetRows(session_.SharedRows(), record);
      return e.what();
    }
  };
  // Each field as stored: what the user leaves alone is not written.
  EventDialog dialog("Edit event", chosen.shown, true, session_.Today(), hooks);
  const bool saved = RunDialog(dialog);
  if (!saved) {
    if (list_changed) Refresh(record);
    return;
  }
  Show(result.record);
  if (!result.note.empty()) SetStatus(result.note, false);
  StepAfterChange(result.note);
  SyncSoon();
}

void MainWindow::RemoveEvent() {
  const Row* row = table->SelectedRow();
  if (row == nullptr || HeldByCheck()) return;
  const std::vector<int> records = table->SelectedRecords();
  if (records.size() > 1) {
    RemoveEvents(records);
    return;
  }
  const int record = row->number;
  const EditorSession::Chosen chosen = session_.Choose(record);
  if (!confirm("Remove the event " + session_.Describe(record) + "?")) return;
  try {
    const ChangeResult result = session_.Remove(chosen);
    Show(result.record);
    if (!result.note.empty()) SetStatus(result.note, false);
    StepAfterChange(result.note);
    SyncSoon();
  } catch (const Error& e) {
    Refresh(record);
    SetStatus(e.what(), true);
  }
}

void MainWindow::RemoveEvents(const std::vector<int>& records) {
  std::vector<EditorSession::Chosen> chosen;
  for (int record : records) chosen.push_back(session_.Choose(record));
  if (!confirm("Remove the " + std::to_string(records.size()) + " selected events?")) return;
  const int keep = table->SelectedRecord();
  try {
    session_.RemoveAll(chosen);
    Show(0);
    const std::string done =
        "Removed " + std::to_string(records.size()) + " events (Ctrl+Z puts them back).";
    SetStatus(done, false);
    StepAfterChange(done);
    SyncSoon();
  } catch (const Error& e) {
    Refresh(keep);
    SetStatus(e.what(), true);
  }
}

void MainWindow::ImportCalendars() {
  if (!session_.LoadProblem().empty() || HeldByCheck()) return;
  const std::vector<std::string> files = choose_import_files();
  table->take_focus();
  if (files.empty()) return;
  const int keep = table->SelectedRecord();
  try {
    CalendarImport import(files, session_);
    std::vector<bool> choosable;
    for (size_t i = 0; i < import.Items().size(); ++i) choosable.push_back(import.Choosable(i));
    ImportDialog dialog(import.Rows(), choosable, import.Summary());
    if (on_import) on_import(dialog);
    const bool add = dialog.Run(this);
    table->take_focus();
    if (!add) return;
    std::vector<int> added;
    const std::string done = import.Add(session_, dialog.Chosen(), &added);
    Show(keep);
    if (!added.empty()) table->SelectRecords(added);
    SetStatus(done, false);
    StepAfterChange(done);
    SyncSoon();
  } catch (const Error& e) {
    Refresh(keep);
    SetStatus(ExplainError(e), true);
  }
}

void MainWindow::ExportCalendar() {
  const std::string path = choose_export_file();
  table->take_focus();
  if (path.empty()) return;
  try {
    SetStatus(brimday::editor::ExportCalendar(session_, path), false);
  } catch (const Error& e) {
    SetStatus(ExplainError(e), true);
  }
}

void MainWindow::UndoChange() {
  if (HeldByCheck()) return;
  const int keep = table->SelectedRecord();
  try {
    const ChangeResult result = session_.Undo();
    Show(result.record != 0 ? result.record : keep);
    if (!result.records.empty()) table->SelectRecords(result.records);
    SetStatus(result.note, false);
    StepAfterChange(result.note);
    SyncSoon();
  } catch (const Error& e) {
    // The list as the file now holds it, with why nothing was undone.
    Show(keep);
    SetStatus(e.what(), true);
  }
}

}  // namespace brimday::editor
