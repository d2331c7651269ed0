#ifndef BRIMDAY_EDITOR_MAIN_WINDOW_H_
#define BRIMDAY_EDITOR_MAIN_WINDOW_H_

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/check_run.h"
#include "editor/editor_session.h"
#include "editor/event_dialog.h"
#include "editor/file_watch.h"
#include "eventfile/error.h"

class Fl_Box;
class Fl_Button;
class Fl_Group;

namespace brimday::editor {

class DateBanner;
class EventTable;
class ImportDialog;
class RepeatDialog;
class SyncDialog;

// The event window: the table of events with Add... (Ctrl+N), Edit... (Enter,
// double click), Remove (Delete, after a confirmation), Check now, Import...
// (Alt+I), Export... (Alt+X), Sync... (Alt+Y: set up, change or stop the
// sync), Sync now (Alt+S, when sync is set up for the file) and Quit
// (Ctrl+Q, Escape); Ctrl+Z undoes the
// last add, change or removal. Below the table a line tells what the list is,
// what became of the last change, and the whole message of a selected event
// whose message the table cuts (it takes as many lines as that needs). The
// buttons keep their size. The list keeps up with the file and the sidecar of
// its rule-events beside it: a change made by another program shows within a
// moment (F5 reads the file at once). After each change made here, and
// before and after Check now, the rule-events are moved on (StepRuleEvents,
// only when the file has a sidecar), and what that did is said in the line
// under the table.
class MainWindow : public Fl_Double_Window {
 public:
  // The smallest size the window may be given: every button whole, Quit
  // apart from the rest.
  static constexpr int kMinWidth = 808;
  static constexpr int kMinHeight = 240;

  // check_program: the check to run for Check now (run in the file's folder);
  // empty disables it, with why_no_check as its tooltip.
  MainWindow(EditorSession& session, std::string check_program, std::string why_no_check = "");
  // A check still running goes on by itself; a sync still running is
  // stopped (SIGTERM, then SIGKILL after kSyncStopSeconds) and waited for.
  ~MainWindow() override;

  // Reads the file again and shows it; select_record stays selected.
  void Refresh(int select_record = 0);

  void AddEvent();
  void EditEvent();
  // Removes the selected event, or every selected event with one question
  // (Ctrl+Z puts them all back).
  void RemoveEvent();
  // Starts the check; the window goes on meanwhile. While it runs it holds
  // the event file: an add, change, removal, undo or import brings its
  // notices to the front instead, and the notices belong to this window,
  // whose window manager keeps them in front of it.
  void CheckNow();
  bool Checking() const { return check_ != nullptr; }
  // Shows Sync now, which starts `events_program sync` (the companion, which
  // syncs the file of the sync setup: this one) as Check now starts the
  // check, and once it has ended reads the file again and shows what it
  // did; the window grows by the button's room. host names the server in
  // the button's tooltip.
  void EnableSync(std::string events_program, const std::string& host);
  // Hides Sync now again; the window gives back its room.
  void DisableSync();
  // Follows the sync as the companion, events_program, keeps it, whoever
  // changes it (Sync..., brimday-events in a terminal, the daily check):
  // Sync now shows while the setup in config_dir (sync.conf) is for this
  // window's file and goes when it is not, and what the last sync did, as
  // recorded in state_dir, is told (ShowLastSync) whenever a sync has
  // ended. Both are watched as the event file is (inotify), so a change
  // shows within a moment. Sync... runs events_program.
  void FollowSync(std::string events_program, std::string config_dir, std::string state_dir);
  // Sync...: the dialog that sets up, changes or stops the sync (through
  // the companion). A setup made there starts the first sync at once.
  void SetUpSync();
  void SyncNow();
  bool Syncing() const { return sync_ != nullptr; }
  // Reads what the last sync did from its result in the sync state folder
  // (FollowSync): when it ran and what it did goes in Sync now's tooltip;
  // with in_status, a sync that failed, found conflicts or left events
  // apart is told in the line under the table too, and so is a quiet one
  // where the line told an earlier sync's.
  void ShowLastSync(bool in_status = true);
  // After each change made here (add, edit, remove, import, undo), a sync
  // seconds later, as Sync now runs it but quietly: the line under the
  // table tells only a failure or a conflict. Several changes in a row bring
  // one sync. Only once EnableSync; 0 (the default): none. A sync still to
  // come when the window closes, or still running then, is left to the
  // companion (`events_program sync --soon`), which syncs in the background
  // once the window has gone.
  void SyncAfterChanges(double seconds);
  bool SyncPending() const { return sync_soon_due_; }
  // The smallest width the window may be given: kMinWidth, and the room of
  // Sync now when it is shown.
  int MinWidth() const;
  // Import... adds events from .ics and .vcf files, as chosen in the table
  // of what they hold; Export... writes the events as an .ics file.
  void ImportCalendars();
  void ExportCalendar();
  void Quit();
  void UndoChange();
  // Rewrite the dates: the banner's button, shown above the table while the
  // file's records fail to read only because the language writes dates with
  // another separator (EditorSession::ForeignSeparator). Rewrites them in
  // one locked atomic save; Ctrl+Z undoes it.
  void RewriteDates();
  // Shows the file as it is now when it has changed since the list was read
  // (always: also when not), the selected event still selected (where it
  // is gone, the row now in its place) and the scroll position kept.
  void KeepUp(bool always = false);

  // The line under the table.
  std::string StatusText() const;

  // The error display of the window's actions: an exception an action lets
  // out ends it, and the line under the table says why (ExplainError), as
  // it says why a change was refused. The window goes on.
  void ShowError(const Error& e);

  // Seams for tests: the question before a removal (true: go ahead), and
  // the dialog just before it runs.
  std::function<bool(const std::string& question)> confirm;
  std::function<void(EventDialog&)> on_dialog;
  // Runs with the Repeats More... dialog just before it shows.
  std::function<void(RepeatDialog&)> on_repeat_dialog;
  // The files Import... reads and the file Export... writes (FLTK's native
  // file chooser); empty: the person cancelled. on_import runs with the
  // import's table just before it shows.
  std::function<std::vector<std::string>()> choose_import_files;
  std::function<std::string()> choose_export_file;
  std::function<void(ImportDialog&)> on_import;
  // Runs with Sync...'s dialog just before it shows.
  std::function<void(SyncDialog&)> on_sync_dialog;

  EventTable* table = nullptr;
  DateBanner* date_banner = nullptr;  // above the table; hidden unless needed
  Fl_Box* status = nullptr;
  Fl_Button* add_button = nullptr;
  Fl_Button* edit_button = nullptr;
  Fl_Button* remove_button = nullptr;
  Fl_Button* check_button = nullptr;
  Fl_Button* import_button = nullptr;
  Fl_Button* export_button = nullptr;
  Fl_Button* sync_setup_button = nullptr;  // Sync...
  Fl_Button* sync_button = nullptr;        // Sync now: hidden until EnableSync
  Fl_Button* quit_button = nullptr;

  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

 private:
  // The Check now button's label while no check runs.
  static constexpr char kCheckLabel[] = "&Check now";
  static constexpr char kSyncLabel[] = "&Sync now";
  // How long a sync still running when the window closes has to end once
  // asked (SIGTERM) before it is killed.
  static constexpr double kSyncStopSeconds = 2;

  // Shows the list as the session last read it; select_record stays
  // selected. A change reads the file again itself.
  void Show(int select_record);
  void SetStatus(std::string text, bool alert);
  // Shows the date banner above the table, the table the lower by its room,
  // while the list as last read needs it; hides it when not.
  void ShowDateBanner();
  // The line under the table for the list as shown: the selected event's
  // whole message when the table cuts it, else what the list is.
  void ShowSelected();
  // Gives the line under the table the lines its text needs; the table
  // takes the rest.
  void LayoutStatus();
  void UpdateButtons();
  bool RunDialog(EventDialog& dialog);
  // Moves the rule-events on (EditorSession::StepRules) after a change, and
  // says note (what became of the change, may be empty) with what the step
  // did; the list shown anew when it did anything.
  void StepAfterChange(const std::string& note);
  void RemoveEvents(const std::vector<int>& records);
  // The dialog's preview and date reading for the chosen event (null: a new
  // one); chosen must outlive the dialog.
  EventDialog::Hooks DialogHooks(const EditorSession::Chosen* chosen);

  // While the check runs: brings its windows to the front, says why
  // nothing can change now and returns true.
  bool HeldByCheck();
  void CheckEnded();
  static void FileEvent(int fd, void* data);
  static void SidecarEvent(int fd, void* data);
  static void KeepUpLater(void* data);
  static void CheckEvent(int fd, void* data);
  static void CheckLater(void* data);
  // Sync now's run of the companion, waited on as the check is; what it
  // told, once ended.
  void SyncEnded();
  static void SyncEvent(int fd, void* data);
  static void SyncLater(void* data);
  // The sync after changes: SyncSoon after each change (re)starts the wait,
  // SyncSoonDue ends it; HandOffSync, as the window closes, leaves to the
  // companion the sync still to come.
  void SyncSoon();
  // Whether the setup in the config folder wants a sync after changes.
  bool SyncAfterChangesWanted() const;
  static void SyncSoonDue(void* data);
  void HandOffSync();
  // Reads the sync setup again and shows Sync now or hides it.
  void ReadSyncSetup();
  // The absolute path of the event file, as the setup names it; empty when
  // its folder cannot be found.
  std::string AbsoluteFile() const;
  static void SyncFileEvent(int fd, void* data);
  static void SyncFilesLater(void* data);

  EditorSession& session_;
  FileWatch watch_;
  FileWatch sidecar_watch_;  // the rule-events' file beside it
  bool keep_up_due_ = false;  // KeepUpLater is waiting to run
  std::unique_ptr<CheckRun> check_;
  std::string check_program_;
  std::string events_program_;  // the companion, once sync is enabled
  std::unique_ptr<CheckRun> sync_;  // Sync now's sync, while it runs
  std::string sync_tooltip_;
  double sync_soon_seconds_ = 0;  // SyncAfterChanges'
  bool sync_soon_due_ = false;    // SyncSoonDue is waiting to run
  bool quiet_sync_ = false;       // the sync running is one after changes
  std::string sync_host_;   // the server Sync now's tooltip names
  std::string config_dir_;  // the sync setup's folder, once followed
  std::string state_dir_;   // the sync state's
  // The setup and the last result, watched once FollowSync is called.
  std::unique_ptr<FileWatch> setup_watch_;
  std::unique_ptr<FileWatch> result_watch_;
  bool sync_files_due_ = false;  // SyncFilesLater is waiting to run
  Fl_Box* spacer_ = nullptr;  // the button row's room to spare
  std::string status_text_;
  std::string status_label_;
  // What the list is (the line's text when nothing else is said), and
  // whether it is a fault of the file as a whole.
  std::string summary_;
  bool summary_alert_ = false;
  bool file_alert_ = false;
  bool showing_list_ = false;  // the line says what ShowSelected says
  bool status_from_sync_ = false;  // the line says what a sync did
  Fl_Group* button_row_ = nullptr;
  std::string title_;
  std::string path_;  // the event file's whole path, as the line under the table names it
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_MAIN_WINDOW_H_
