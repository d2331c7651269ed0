// Sync...: the dialog that sets up the sync, and the window following the
// setup and the last sync's result whoever changes them.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "editor/main_window.h"
#include "editor/sync_dialog.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "events/data_dir.h"
#include "sync/sync_result.h"
#include "sync/sync_settings.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

// A save is a burst of changes in the folder: the files are read once they
// have settled.
constexpr double kSettleSeconds = 0.15;

}  // namespace

std::string MainWindow::AbsoluteFile() const {
  const std::string& path = session_.Path();
  char folder[PATH_MAX];
  if (::realpath(DirectoryOf(path).c_str(), folder) == nullptr) return "";
  const std::string::size_type slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return std::string(folder) + (folder[1] == '\0' ? "" : "/") + name;
}

void MainWindow::FollowSync(std::string events_program, std::string config_dir,
                            std::string state_dir) {
  events_program_ = std::move(events_program);
  config_dir_ = std::move(config_dir);
  state_dir_ = std::move(state_dir);
  setup_watch_ = std::make_unique<FileWatch>(config_dir_ + "/" + kSyncSettingsFile);
  result_watch_ = std::make_unique<FileWatch>(state_dir_ + "/" + kSyncResultFile);
  for (const std::unique_ptr<FileWatch>* watch : {&setup_watch_, &result_watch_}) {
    if ((*watch)->fd() >= 0) Fl::add_fd((*watch)->fd(), FL_READ, &MainWindow::SyncFileEvent, this);
  }
  ReadSyncSetup();
}

void MainWindow::ReadSyncSetup() {
  if (config_dir_.empty()) return;
  std::string host;
  try {
    const std::optional<SyncSettings> settings = LoadSyncSettings(config_dir_);
    if (settings && settings->event_file == AbsoluteFile()) host = HostOf(settings->url);
  } catch (const Error&) {
    // A setup that cannot be read counts as one, so that Sync now tells
    // what is wrong with it.
    host = "the calendar";
  }
  if (host.empty()) {
    sync_host_.clear();
    DisableSync();
    return;
  }
  if (host == sync_host_ && sync_button->visible()) return;
  sync_host_ = host;
  DisableSync();  // a setup with another server: its own tooltip
  EnableSync(events_program_, host);
  ShowLastSync();
}

void MainWindow::SyncFileEvent(int fd, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  bool changed = false;
  for (const std::unique_ptr<FileWatch>* watch : {&window->setup_watch_, &window->result_watch_}) {
    if (*watch != nullptr && (*watch)->fd() == fd) changed = (*watch)->Changed();
  }
  if (!changed || window->sync_files_due_) return;
  window->sync_files_due_ = true;
  Fl::add_timeout(kSettleSeconds, &MainWindow::SyncFilesLater, data);
}

void MainWindow::SyncFilesLater(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  window->sync_files_due_ = false;
  ui::CallAtBoundary<&MainWindow::ReadSyncSetup>(*window);
  // A sync of this window's tells what it did when it ends. Another's
  // brought its changes first: the list is read before the line tells what
  // the sync did, which a later read would otherwise cover.
  if (window->Syncing()) return;
  ui::CallAtBoundary<&MainWindow::KeepUp, false>(*window);
  ui::CallAtBoundary<&MainWindow::ShowLastSync, true>(*window);
}

void MainWindow::SetUpSync() {
  if (events_program_.empty()) return;
  if (sync_ != nullptr) {
    SetStatus("A sync is running: open Sync\xE2\x80\xA6 again when it has ended", true);
    return;
  }
  // On a new account the Brimday folder is made here, as Check now makes
  // it: the setup names the file in it, and the companion runs there.
  session_.MakeFolder();
  std::optional<SyncSettings> setup;
  std::string problem;
  if (!config_dir_.empty()) {
    try {
      setup = LoadSyncSettings(config_dir_);
    } catch (const Error& e) {
      problem = ExplainError(e);
    }
  }
  SyncDialog dialog({events_program_, session_.Folder(), AbsoluteFile()}, setup, problem);
  if (on_sync_dialog) on_sync_dialog(dialog);
  const SyncDialog::Outcome outcome = dialog.Run(this);
  if (outcome == SyncDialog::Outcome::kUnchanged) return;
  ReadSyncSetup();
  if (outcome == SyncDialog::Outcome::kStopped) {
    SetStatus(
        "Sync stopped: the setup and the password are removed; your events stay here and "
        "on the server",
        false);
    return;
  }
  if (sync_button->visible()) {
    // Set up and forget it: the first sync starts at once.
    SyncNow();
  } else {
    SetStatus("Sync is set up", false);
  }
}

}  // namespace brimday::editor
