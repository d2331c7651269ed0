// The sync after changes: a few seconds after the window's last change,
// Sync now's sync, run quietly. The wait is the event loop's own timeout,
// started again by each change, so several changes in a row bring one sync.
#include <FL/Fl.H>

#include <time.h>

#include <string>
#include <vector>

#include "editor/check_run.h"
#include "editor/main_window.h"
#include "eventfile/error.h"
#include "sync/sync_settings.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

// How long the companion has to start its sync in the background (it only
// starts a process and returns) before it is stopped.
constexpr int kHandOffPolls = 100;
constexpr long kHandOffPollNanoseconds = 20 * 1000 * 1000;

}  // namespace

bool MainWindow::SyncAfterChangesWanted() const {
  // The setup as it is now: whichever program set it up or turned the
  // sync after changes off, and BRIMDAY_SYNC=0. A window that follows no
  // setup syncs as EnableSync asked.
  if (config_dir_.empty()) return true;
  try {
    const std::optional<SyncSettings> settings = LoadSyncSettings(config_dir_);
    return settings && BackgroundSyncWanted(*settings);
  } catch (const Error&) {
    return false;  // Sync now tells what is wrong with the setup
  }
}

void MainWindow::SyncAfterChanges(double seconds) { sync_soon_seconds_ = seconds; }

void MainWindow::SyncSoon() {
  if (sync_soon_seconds_ <= 0 || events_program_.empty() || !SyncAfterChangesWanted()) return;
  Fl::remove_timeout(&MainWindow::SyncSoonDue, this);
  Fl::add_timeout(sync_soon_seconds_, &MainWindow::SyncSoonDue, this);
  sync_soon_due_ = true;
}

void MainWindow::SyncSoonDue(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  // A sync running now may have read the file before the change, and the
  // check holds the file while it shows its notices: wait for either to end.
  if (window->Syncing() || window->Checking()) {
    Fl::add_timeout(window->sync_soon_seconds_, &MainWindow::SyncSoonDue, data);
    return;
  }
  window->sync_soon_due_ = false;
  window->quiet_sync_ = true;
  ui::CallAtBoundary<&MainWindow::SyncNow>(*window);
  if (!window->Syncing()) window->quiet_sync_ = false;
}

void MainWindow::HandOffSync() {
  Fl::remove_timeout(&MainWindow::SyncSoonDue, this);
  const bool owed = sync_soon_due_ || (quiet_sync_ && sync_ != nullptr);
  sync_soon_due_ = false;
  if (!owed) return;
  CheckRun handed(std::vector<std::string>{events_program_, "sync", "--soon"}, session_.Folder());
  const timespec step{0, kHandOffPollNanoseconds};
  for (int i = 0; i < kHandOffPolls && !handed.Poll(); ++i) ::nanosleep(&step, nullptr);
  if (!handed.Ended()) handed.Stop(0);
}

}  // namespace brimday::editor
