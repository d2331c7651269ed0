#ifndef BRIMDAY_EDITOR_SYNC_DIALOG_H_
#define BRIMDAY_EDITOR_SYNC_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/check_run.h"
#include "editor/sync_setup.h"
#include "eventfile/error.h"
#include "sync/sync_settings.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Hold_Browser;
class Fl_Input;
class Fl_Return_Button;

namespace brimday::editor {

class SecretFieldInput;

// Sync...: sets up the sync of the event file with a calendar on a CalDAV
// server, changes it, or stops it, without a terminal. The person types the
// server's address (any address of their account will do), their user name
// and password; Find calendars (Alt+F) lists the calendars found there by
// name, and they choose one, or Create a new one for Brimday's reminders
// (named "Brimday reminders" unless they name it otherwise). OK sets up the
// sync with it (finding the calendars first when that has not been done:
// with only one found, that is the one); Stop syncing, shown when sync is set
// up, stops it after a question. Cancel, Escape or closing the window leaves
// the setup as it was, and stops what is running.
//
// The companion does the work, run as a child while the dialog goes on
// (brimday-events sync setup ... --list, --calendar, --create; sync
// forget): the dialog links no sync library. The password goes to it on its
// standard input alone, and each copy the dialog made is wiped once given;
// the field's own text is wiped when the dialog closes. What is wrong with a
// field the dialog can tell itself is said under that field; the
// companion's sentence when finding the calendars fails is said under Find
// calendars, and when the setup or its end fails, above the buttons.
class SyncDialog : public Fl_Double_Window {
 public:
  // What the dialog ends with.
  enum class Outcome { kUnchanged, kSetUp, kStopped };

  struct Companion {
    std::string program;     // brimday-events
    std::string folder;      // where it runs (the event file's folder)
    std::string event_file;  // the absolute path the setup is made for
  };

  // setup: the sync as it is set up now (nullopt: not set up);
  // setup_problem: why the setup cannot be read (it is then as if there were
  // one, which Stop syncing removes).
  SyncDialog(Companion companion, const std::optional<SyncSettings>& setup,
             std::string setup_problem = "");
  // Stops a run still going (SIGTERM, then SIGKILL) and wipes the password.
  ~SyncDialog() override;
  SyncDialog(const SyncDialog&) = delete;
  SyncDialog& operator=(const SyncDialog&) = delete;

  // Shows the dialog modally over parent (may be null) until it is closed.
  Outcome Run(Fl_Window* parent);

  void FindCalendars();
  void Accept();
  void Cancel();
  void StopSyncing();
  // A run of the companion is going (the fields wait for it).
  bool Running() const { return run_ != nullptr; }
  const std::vector<FoundCalendar>& Found() const { return found_; }

  // Seam for tests: the question before Stop syncing (true: go ahead).
  std::function<bool(const std::string& question)> confirm;

  // Shows a failure of one of the dialog's actions above the buttons.
  void ShowError(const Error& e);

  // The widgets, for tests.
  Fl_Box* intro_box = nullptr;
  Fl_Input* url_input = nullptr;
  Fl_Box* url_remark_box = nullptr;
  Fl_Input* user_input = nullptr;
  Fl_Box* user_remark_box = nullptr;
  Fl_Input* password_input = nullptr;
  Fl_Box* password_remark_box = nullptr;
  Fl_Button* find_button = nullptr;
  Fl_Box* find_remark_box = nullptr;  // what Find calendars found, or why not
  Fl_Hold_Browser* calendar_list = nullptr;
  Fl_Check_Button* create_check = nullptr;
  Fl_Input* create_input = nullptr;
  Fl_Box* calendar_remark_box = nullptr;
  Fl_Box* problem_box = nullptr;     // above the buttons
  Fl_Button* stop_button = nullptr;  // shown when sync is set up
  Fl_Return_Button* ok_button = nullptr;
  Fl_Button* cancel_button = nullptr;

  int handle(int event) override;

 private:
  // A field was changed: what was said about it no longer holds, and the
  // calendars found belong to the address and user they were found for.
  void Edited();
  void CalendarChosen();
  void CreateToggled();
  // Checks the address, user and password as far as the window can; says
  // what is wrong under each field and returns false when something is.
  bool CheckFields();
  // Starts the companion for step (the password on its standard input when
  // there is a user).
  void Start(SetupRequest::Step step, std::string name = "");
  void RunEnded();
  static void PollRun(void* data);
  // Deactivates what must wait for the run, or activates it again.
  void SetBusy(bool busy);
  void Say(Fl_Box& box, std::string& text, std::string said, bool problem);
  // Places the rows under each other, each remark as tall as its text, and
  // fits the dialog's height to them.
  void Layout();
  void Close(Outcome outcome);
  SetupRequest Request(SetupRequest::Step step, std::string name) const;

  Companion companion_;
  SecretFieldInput* password_ = nullptr;
  std::unique_ptr<CheckRun> run_;
  SetupRequest::Step running_ = SetupRequest::Step::kList;
  std::vector<FoundCalendar> found_;
  std::string found_for_;  // the address and user found_ was found for
  bool accept_after_find_ = false;
  // The labels' texts (the widgets show them, without copies).
  std::string intro_, url_remark_, user_remark_, password_remark_, find_remark_, calendar_remark_,
      problem_;
  Outcome outcome_ = Outcome::kUnchanged;
  bool done_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_SYNC_DIALOG_H_
