// How the window keeps up with the event file: the watch on the file, and
// the check Check now runs while the window goes on.
#include "editor/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <algorithm>
#include <vector>

#include "editor/check_run.h"
#include "editor/event_table.h"
#include "ui/callback.h"
#include "ui/desktop.h"

namespace brimday::editor {

namespace {

constexpr char kCheckingLabel[] = "Checking\xE2\x80\xA6";
// A save is a burst of changes in the folder: the list is read once they
// have settled.
constexpr double kSettleSeconds = 0.15;
// How often an ended check is asked for its exit once its output has closed.
constexpr double kExitPollSeconds = 0.05;

}  // namespace

void MainWindow::CheckNow() {
  if (check_program_.empty() || check_ != nullptr) return;
  // On a new account the Brimday folder is made here, as the launcher makes
  // it at login, for the check to run in.
  session_.MakeFolder();
  // As the launcher does: the rule-events moved on before the check, so
  // that it shows each at its next occurrence.
  StepAfterChange("");
  check_ = std::make_unique<CheckRun>(check_program_, session_.Folder(),
                                      std::vector<std::string>{ui::OwnerEntry(*this)});
  if (check_->Ended()) {
    CheckEnded();
    return;
  }
  check_button->label(kCheckingLabel);
  check_button->deactivate();
  SetStatus(kCheckingLabel, false);
  Fl::add_fd(check_->fd(), FL_READ, &MainWindow::CheckEvent, this);
}

void MainWindow::KeepUp(bool always) {
  // The current row first, then every other selected one: each followed
  // to where the change moved it.
  std::vector<int> follow;
  if (const int current = table->SelectedRecord(); current != 0) follow.push_back(current);
  for (int record : table->SelectedRecords()) {
    if (std::find(follow.begin(), follow.end(), record) == follow.end()) follow.push_back(record);
  }
  if (!session_.Reread(&follow, always)) return;
  table->ReplaceRows(session_.SharedRows(), follow);
  Show(table->SelectedRecord());
}

void MainWindow::FileEvent(int, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  if (!window->watch_.Changed() || window->keep_up_due_) return;
  window->keep_up_due_ = true;
  Fl::add_timeout(kSettleSeconds, &MainWindow::KeepUpLater, data);
}

void MainWindow::SidecarEvent(int, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  if (!window->sidecar_watch_.Changed() || window->keep_up_due_) return;
  window->keep_up_due_ = true;
  Fl::add_timeout(kSettleSeconds, &MainWindow::KeepUpLater, data);
}

void MainWindow::KeepUpLater(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  window->keep_up_due_ = false;
  ui::CallAtBoundary<&MainWindow::KeepUp, false>(*window);
}

bool MainWindow::HeldByCheck() {
  if (check_ == nullptr) return false;
  ui::BringOwnedToFront(*this);
  SetStatus("The check holds the event file until it ends: answer its reminders, then try again",
            true);
  return true;
}

void MainWindow::CheckEvent(int fd, void* data) {
  auto* window = static_cast<MainWindow*>(data);
  CheckRun& check = *window->check_;
  check.Poll();
  if (!check.OutputEnded()) return;
  Fl::remove_fd(fd);
  if (check.Ended()) {
    ui::CallAtBoundary<&MainWindow::CheckEnded>(*window);
  } else {
    Fl::add_timeout(kExitPollSeconds, &MainWindow::CheckLater, data);
  }
}

void MainWindow::CheckLater(void* data) {
  auto* window = static_cast<MainWindow*>(data);
  if (window->check_->Poll()) {
    ui::CallAtBoundary<&MainWindow::CheckEnded>(*window);
  } else {
    Fl::repeat_timeout(kExitPollSeconds, &MainWindow::CheckLater, data);
  }
}

void MainWindow::CheckEnded() {
  const std::string problem = check_->Outcome();
  check_.reset();
  check_button->label(kCheckLabel);
  check_button->activate();
  KeepUp(true);
  if (!problem.empty()) SetStatus(problem, true);
  // And after it: a record the check finished gives way to the next one.
  StepAfterChange(problem);
}

}  // namespace brimday::editor
