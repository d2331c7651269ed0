// Sync now: the companion's sync run while the window goes on, as the
// check is, and what the last sync did, read from its result in the sync
// state folder. The window links no sync library: the companion syncs.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/check_run.h"
#include "editor/desktop_look.h"
#include "editor/main_window.h"
#include "editor/sync_setup.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "sync/shown_text.h"
#include "sync/sync_result.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

constexpr char kSyncingLabel[] = "Syncing\xE2\x80\xA6";
// How often an ended run is asked for its exit once its output has closed.
constexpr double kExitPollSeconds = 0.05;

}  // namespace

void MainWindow::SyncNow() {
  // The check holds the file while it shows its notices.
  if (events_program_.empty() || sync_ != nullptr || HeldByCheck()) return;
  sync_ = std::make_unique<CheckRun>(std::vector<std::string>{events_program_, "sync"},
                                     session_.Folder());
  if (sync_->Ended()) {
    SyncEnded();
    return;
  }
  sync_button->label(kSyncingLabel);
  sync_button->deactivate();
  if (!quiet_sync_) SetStatus(kSyncingLabel, false);
  Fl::add_fd(sync_->fd(), FL_READ, &MainWindow::SyncEvent, this);
}

void MainWindow::SyncEnded() {
  const bool ok = sync_->Succeeded();
  std::string told = ok ? sync_->Output() : sync_->Outcome();
  sync_.reset();
  sync_button->label(kSyncLabel);
  sync_button->activate();
  while (!told.empty() && told.back() == '\n') told.pop_back();
  // A failure reads as the companion's sentence, not as its name's line.
  if (!ok) told = CompanionSentence(events_program_, told);
  if (told.empty()) told = ok ? "Synced" : "The sync failed without a word";
  // A sync after changes leaves the line to what it said of the change,
  // unless the sync has something to be told.
  const bool quiet = std::exchange(quiet_sync_, false);
  const bool said_change = quiet && !showing_list_;
  const std::string said = status_text_;
  const bool said_alert = status->labelcolor() == kProblemInk;
  // What the sync brought is in the file now.
  KeepUp(true);
  // What the sync found worth a word is in its result.
  SyncResult last;
  try {
    if (!state_dir_.empty()) last = LastSyncResult(state_dir_);
  } catch (const Error&) {
    // Its tooltip tells.
  }
  const bool conflict = !last.conflicts.empty();
  if (!quiet || !ok || conflict) {
    SetStatus(told, !ok || conflict);
    status_from_sync_ = true;
  } else if (said_change) {
    SetStatus(said, said_alert);
  }
  ShowLastSync(false);
}

void MainWindow::ShowLastSync(bool in_status) {
  if (state_dir_.empty() || !sync_button->visible()) return;
  SyncResult last;
  try {
    last = LastSyncResult(state_dir_);
  } catch (const Error& e) {
    sync_tooltip_ =
        "The last sync's result cannot be read: " + ExplainError(e) + "\n(Alt+S syncs now)";
    sync_button->tooltip(sync_tooltip_.c_str());
    return;
  }
  if (last.finished == 0) return;
  // In the window's own date form, whoever ran the sync.
  std::string line = LastSyncLine(last, session_.Settings());
  line[0] = 'L';
  sync_tooltip_ = line + "\n(Alt+S syncs now)";
  sync_button->tooltip(sync_tooltip_.c_str());
  if (!in_status) return;
  // What a server wrote in a name can neither end its line nor start
  // another.
  std::string told;
  const auto list = [&told](const char* heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    told += std::string("\n") + heading;
    for (const std::string& name : names) told += "\n" + ShownText(name, kShownNameChars);
  };
  // Dates in the window's own form, whoever ran the sync.
  const auto texts = [this](const std::vector<SyncNote>& notes) {
    std::vector<std::string> names;
    for (const SyncNote& note : notes) names.push_back(NoteText(note, session_.Settings()));
    return names;
  };
  list("Conflicts, both versions kept:", texts(last.conflicts));
  list("On the server, left untouched (Brimday cannot keep them):",
       texts(last.not_representable));
  list("In the file only, kept here (the server cannot be given them):", texts(last.not_sent));
  list("On the server, not read (the next sync tries again):", last.unread);
  const bool alert = !last.ok || !last.conflicts.empty();
  // A quiet sync is told only in place of what an earlier one said.
  if (alert || !told.empty() || status_from_sync_) {
    SetStatus(line + told, alert);
    status_from_sync_ = true;
  }
}

void MainWindow::SyncEvent(int fd, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  window->sync_->Poll();
  if (!window->sync_->OutputEnded()) return;
  Fl::remove_fd(fd);
  SyncLater(data);
}

void MainWindow::SyncLater(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  if (window->sync_->Poll()) {
    ui::CallAtBoundary<&MainWindow::SyncEnded>(*window);
  } else {
    Fl::add_timeout(kExitPollSeconds, &MainWindow::SyncLater, data);
  }
}

}  // namespace brimday::editor
