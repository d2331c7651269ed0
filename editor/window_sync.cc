// Sync now: the companion's sync run while the window goes on, as the
// check is, and what the last sync did, asked of the companion once the
// window is up. The window links no sync library: the companion syncs.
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
  if (told.empty()) told = ok ? "Synced" : "The sync failed without a word";
  // A sync after changes leaves the line to what it said of the change,
  // unless the sync has something to be told.
  const bool quiet = std::exchange(quiet_sync_, false);
  const bool said_change = quiet && !showing_list_;
  const std::string said = status_text_;
  const bool said_alert = status->labelcolor() == kProblemInk;
  // What the sync brought is in the file now.
  KeepUp(true);
  // The companion's answer names each conflict on a line "conflict: ...".
  const bool conflict = told.rfind("conflict: ", 0) == 0 || told.find("\nconflict: ") != std::string::npos;
  if (!quiet || !ok || conflict) {
    SetStatus(told, !ok || conflict);
  } else if (said_change) {
    SetStatus(said, said_alert);
  }
}

void MainWindow::ShowLastSync() {
  if (events_program_.empty() || sync_status_ != nullptr) return;
  sync_status_ = std::make_unique<CheckRun>(
      std::vector<std::string>{events_program_, "sync", "status"}, session_.Folder());
  if (sync_status_->Ended()) {
    LastSyncTold();
    return;
  }
  Fl::add_fd(sync_status_->fd(), FL_READ, &MainWindow::StatusEvent, this);
}

void MainWindow::LastSyncTold() {
  const bool ok = sync_status_->Succeeded();
  const std::string text = sync_status_->Output();
  sync_status_.reset();
  if (!ok) return;
  // "last sync: <when>, <what it did>", then the conflicts, each indented.
  // The first such line is the one: the companion shows what a server wrote
  // on lines of its own, and a line after it is never taken for it.
  std::string last, conflicts;
  bool in_conflicts = false;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (last.empty()) {
      if (line.rfind("last sync: ", 0) == 0) last = line;
      continue;
    }
    if (line.rfind("  ", 0) == 0 && in_conflicts) conflicts += "\n" + line.substr(2);
    if (line.rfind("  ", 0) != 0) in_conflicts = line.rfind("conflicts", 0) == 0;
  }
  if (last.empty()) return;
  last[0] = 'L';
  sync_tooltip_ = last + "\n(Alt+S syncs now)";
  sync_button->tooltip(sync_tooltip_.c_str());
  const bool failed = last.find(", failed: ") != std::string::npos;
  if (failed || !conflicts.empty()) {
    SetStatus(last + (conflicts.empty() ? "" : "\nConflicts, both versions kept:" + conflicts),
              true);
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

void MainWindow::StatusEvent(int fd, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  window->sync_status_->Poll();
  if (!window->sync_status_->OutputEnded()) return;
  Fl::remove_fd(fd);
  StatusLater(data);
}

void MainWindow::StatusLater(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  if (window->sync_status_->Poll()) {
    ui::CallAtBoundary<&MainWindow::LastSyncTold>(*window);
  } else {
    Fl::add_timeout(kExitPollSeconds, &MainWindow::StatusLater, data);
  }
}

}  // namespace brimday::editor
