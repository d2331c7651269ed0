#include "editor/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <utility>

#include "editor/date_banner.h"
#include "editor/desktop_look.h"
#include "editor/editor_session.h"
#include "editor/event_dialog.h"
#include "editor/event_table.h"
#include "editor/label_text.h"
#include "editor/question_dialog.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "ui/callback.h"
#include "ui/pictures.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 876;
constexpr int kHeight = 460;
constexpr int kButtonHeight = 28;
constexpr int kStatusHeight = 28;  // one line; more when its text needs them
constexpr int kSyncRoom = 106;     // Sync now and the gap after it

constexpr char kEmptyHint[] = "No events yet: Add\xE2\x80\xA6 creates your first reminder";

}  // namespace

MainWindow::MainWindow(EditorSession& session, std::string check_program,
                       std::string why_no_check)
    : Fl_Double_Window(kWidth, kHeight), session_(session), watch_(session.Path()),
      sidecar_watch_(SidecarPath(session.Path())), check_program_(std::move(check_program)) {
  // As desktop programs name their document: by its name; the whole path
  // is in the line under the table and its tooltip.
  {
    const std::string& path = session_.Path();
    const std::string::size_type slash = path.rfind('/');
    title_ = "Brimday \xE2\x80\x94 " +
             (slash == std::string::npos ? path : path.substr(slash + 1));
  }
  label(title_.c_str());
  xclass("Brimday");
  // The check's windows' yellow note, so the window manager shows it too.
  icon(&ui::ProgramIcon());
  table = new EventTable(10, 10, kWidth - 20, kHeight - 20 - kButtonHeight - 36);
  table->date_text = [this](DateValue date) { return session_.DueText(date); };
  table->on_edit = [this] { ui::CallAtBoundary<&MainWindow::EditEvent>(*this); };
  table->on_remove = [this] { ui::CallAtBoundary<&MainWindow::RemoveEvent>(*this); };
  table->on_select = [this] { ui::CallAtBoundary<&MainWindow::ShowSelected>(*this); };
  date_banner = new DateBanner(10, 10, kWidth - 20);
  ui::BindCallback<&MainWindow::RewriteDates>(*date_banner->rewrite_button, *this);
  status = new Fl_Box(10, table->y() + table->h() + 4, kWidth - 20, kStatusHeight);
  status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  status->labelsize(13);
  path_ = AbsoluteFile();
  if (path_.empty()) path_ = session_.Path();
  status->tooltip(path_.c_str());

  const int y = kHeight - 10 - kButtonHeight;
  // The buttons keep their size and place: the row's room to spare is
  // between Check now and Quit.
  button_row_ = new Fl_Group(10, y, kWidth - 20, kButtonHeight);
  // Each button's key is its only shortcut: a plain letter typed into the
  // table must not press one.
  add_button = new Fl_Button(10, y, 90, kButtonHeight, "Add\xE2\x80\xA6");
  add_button->shortcut(FL_CTRL + 'n');
  add_button->tooltip("Add an event (Ctrl+N; Ctrl+Z undoes it)");
  ui::BindCallback<&MainWindow::AddEvent>(*add_button, *this);
  edit_button = new Fl_Button(106, y, 90, kButtonHeight, "&Edit\xE2\x80\xA6");
  edit_button->shortcut(FL_ALT + 'e');
  edit_button->tooltip("Change the selected event (Enter, double click; Ctrl+Z undoes it)");
  ui::BindCallback<&MainWindow::EditEvent>(*edit_button, *this);
  remove_button = new Fl_Button(202, y, 90, kButtonHeight, "&Remove");
  remove_button->shortcut(FL_ALT + 'r');
  remove_button->tooltip("Remove the selected event (Delete; Ctrl+Z undoes it)");
  ui::BindCallback<&MainWindow::RemoveEvent>(*remove_button, *this);
  check_button = new Fl_Button(298, y, 110, kButtonHeight, kCheckLabel);
  check_button->shortcut(FL_ALT + 'c');
  check_button->tooltip(check_program_.empty() ? nullptr
                                               : "Run Brimday's check now, as at login");
  if (check_program_.empty()) {
    check_button->deactivate();
    if (!why_no_check.empty()) check_button->copy_tooltip(why_no_check.c_str());
  }
  ui::BindCallback<&MainWindow::CheckNow>(*check_button, *this);
  quit_button = new Fl_Button(kWidth - 100, y, 90, kButtonHeight, "Quit");
  quit_button->shortcut(FL_CTRL + 'q');
  quit_button->tooltip("Close the window (Ctrl+Q, Escape)");
  ui::BindCallback<&MainWindow::Quit>(*quit_button, *this);
  import_button = new Fl_Button(414, y, 90, kButtonHeight, "&Import\xE2\x80\xA6");
  import_button->shortcut(FL_ALT + 'i');
  import_button->tooltip("Add events from calendar (.ics) and address book (.vcf) files");
  ui::BindCallback<&MainWindow::ImportCalendars>(*import_button, *this);
  export_button = new Fl_Button(510, y, 90, kButtonHeight, "E&xport\xE2\x80\xA6");
  export_button->shortcut(FL_ALT + 'x');
  export_button->tooltip("Write the events as a calendar (.ics) that calendar programs import");
  ui::BindCallback<&MainWindow::ExportCalendar>(*export_button, *this);
  sync_setup_button = new Fl_Button(606, y, 90, kButtonHeight, "S&ync\xE2\x80\xA6");
  sync_setup_button->shortcut(FL_ALT + 'y');
  sync_setup_button->tooltip(
      "Set up, change or stop the sync with a calendar on a CalDAV server (Alt+Y)");
  ui::BindCallback<&MainWindow::SetUpSync>(*sync_setup_button, *this);
  sync_button = new Fl_Button(702, y, 100, kButtonHeight, kSyncLabel);
  sync_button->shortcut(FL_ALT + 's');
  sync_button->hide();
  ui::BindCallback<&MainWindow::SyncNow>(*sync_button, *this);
  spacer_ = new Fl_Box(702, y, kWidth - kMinWidth, kButtonHeight);
  button_row_->resizable(spacer_);
  button_row_->end();
  // Only the table grows with the window.
  end();
  resizable(table);
  size_range(kMinWidth, kMinHeight);
  ui::BindCallback<&MainWindow::Quit>(*this, *this);
  choose_import_files = [] {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_MULTI_FILE);
    chooser.title("Import calendar or address book");
    chooser.filter("Calendars and address books\t*.{ics,vcf,vcard}\nCalendars\t*.ics\n"
                   "Address books\t*.{vcf,vcard}");
    std::vector<std::string> files;
    if (chooser.show() != 0) return files;
    for (int i = 0; i < chooser.count(); ++i) files.emplace_back(chooser.filename(i));
    return files;
  };
  choose_export_file = [] {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title("Export calendar");
    chooser.filter("Calendars\t*.ics");
    chooser.preset_file("brimday.ics");
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER);
    return chooser.show() == 0 ? std::string(chooser.filename()) : std::string();
  };
  confirm = [this](const std::string& question) {
    QuestionDialog dialog("Remove event", question, "&Remove", 'r');
    return dialog.Ask(this);
  };
  if (watch_.fd() >= 0) Fl::add_fd(watch_.fd(), FL_READ, &MainWindow::FileEvent, this);
  if (sidecar_watch_.fd() >= 0) {
    Fl::add_fd(sidecar_watch_.fd(), FL_READ, &MainWindow::SidecarEvent, this);
  }
}

MainWindow::~MainWindow() {
  if (watch_.fd() >= 0) Fl::remove_fd(watch_.fd());
  if (sidecar_watch_.fd() >= 0) Fl::remove_fd(sidecar_watch_.fd());
  Fl::remove_timeout(&MainWindow::KeepUpLater, this);
  if (check_ != nullptr && !check_->OutputEnded()) Fl::remove_fd(check_->fd());
  Fl::remove_timeout(&MainWindow::CheckLater, this);
  HandOffSync();
  // A sync still running ends with the window, as a person closing it
  // expects (and as the next sync, from the window or the timer, needs: a
  // sync holds the sync state's lock); a sync stopped at any moment leaves
  // both sides whole.
  if (sync_ != nullptr) {
    if (!sync_->OutputEnded()) Fl::remove_fd(sync_->fd());
    sync_->Stop(kSyncStopSeconds);
  }
  Fl::remove_timeout(&MainWindow::SyncLater, this);
  for (const std::unique_ptr<FileWatch>* watch : {&setup_watch_, &result_watch_}) {
    if (*watch != nullptr && (*watch)->fd() >= 0) Fl::remove_fd((*watch)->fd());
  }
  Fl::remove_timeout(&MainWindow::SyncFilesLater, this);
}

void MainWindow::SetStatus(std::string text, bool alert) {
  status_text_ = std::move(text);
  status_label_ = LabelText(status_text_);
  status->label(status_label_.c_str());
  status->labelcolor(alert ? kProblemInk : FL_FOREGROUND_COLOR);
  status->labelfont(alert ? FL_HELVETICA_BOLD : FL_HELVETICA);
  showing_list_ = false;
  status_from_sync_ = false;
  LayoutStatus();
}

void MainWindow::LayoutStatus() {
  fl_font(status->labelfont(), status->labelsize());
  // The label is drawn 3 pixels in from each side.
  int text_w = status->w() - 6, text_h = 0;
  // text_w goes in as the width to wrap at; text_h comes out as the wrapped height, with "@@"
  // measured as the one "@" drawn.
  fl_measure(status_label_.c_str(), text_w, text_h, 1);
  const int bottom = button_row_->y() - 4;
  // The bottom edge stays 4 pixels above the buttons, so a longer text grows upwards and the table
  // gives way. With bottom at 418, a text 48 pixels high needs 56 and puts top at 362, leaving the
  // table 348. The growth stops where the table has 56 left.
  const int top = std::max(table->y() + 60, bottom - std::max(kStatusHeight, text_h + 8));
  if (top != status->y()) {
    status->resize(status->x(), top, status->w(), bottom - top);
    // EventTable::resize() is protected; the call through Fl_Widget is allowed and, being virtual,
    // still reaches it.
    static_cast<Fl_Widget*>(table)->resize(table->x(), table->y(), table->w(), top - 4 - table->y());
    // Later resizes of the window start from this layout.
    init_sizes();
  }
  redraw();
}

void MainWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  // The table's columns and the line's width changed.
  if (showing_list_) {
    // Whether the selected message fits its cell depends on the new width, so the text is chosen
    // again.
    ShowSelected();
  } else {
    LayoutStatus();
  }
}

// A problem with the whole file outranks the selected row. Otherwise a message cut in its cell is
// shown here in full, in the alert look when the row is unreadable.
void MainWindow::ShowSelected() {
  const Row* row = table->SelectedRow();
  if (!file_alert_ && row != nullptr && table->MessageCut(table->SelectedIndex())) {
    SetStatus(CellText(*row, Column::kMessage), !row->readable());
  } else {
    SetStatus(summary_, summary_alert_);
  }
  showing_list_ = true;
}

std::string MainWindow::StatusText() const { return status_text_; }

// Leaves showing_list_ false, so a resize keeps the error; the next change of selection or Show()
// replaces it.
void MainWindow::ShowError(const Error& e) { SetStatus(ExplainError(e), true); }

void MainWindow::UpdateButtons() {
  const bool readable = session_.LoadProblem().empty();
  const bool selected = table->SelectedRow() != nullptr;
  readable ? add_button->activate() : add_button->deactivate();
  readable ? import_button->activate() : import_button->deactivate();
  selected ? edit_button->activate() : edit_button->deactivate();
  selected ? remove_button->activate() : remove_button->deactivate();
}

void MainWindow::Refresh(int select_record) {
  session_.Reload();
  Show(select_record);
}

void MainWindow::Show(int select_record) {
  summary_.clear();
  summary_alert_ = file_alert_ = false;
  table->SetRows(session_.SharedRows(), select_record);
  if (!session_.LoadProblem().empty()) {
    summary_ = session_.LoadProblem();
    summary_alert_ = file_alert_ = true;
  } else if (session_.Rows().empty()) {
    summary_ = kEmptyHint;
  } else {
    // Records the check stops at, passes over, or finds cut short.
    int problems = 0;
    for (const Row& row : session_.Rows()) problems += NeedsMending(row) ? 1 : 0;
    std::string text = std::to_string(session_.Rows().size()) +
                       (session_.Rows().size() == 1 ? " event in " : " events in ") + path_;
    if (problems > 0) {
      text += "; " + std::to_string(problems) +
              (problems == 1 ? " needs mending (in red): its Message cell says why"
                             : " need mending (in red): their Message cells say why");
    }
    summary_ = text;
    summary_alert_ = problems > 0;
  }
  if (session_.LoadProblem().empty() && !session_.FileProblem().empty()) {
    summary_ = session_.Rows().empty() ? session_.FileProblem()
                                       : summary_ + "; " + session_.FileProblem();
    summary_alert_ = file_alert_ = true;
  }
  ShowDateBanner();
  ShowSelected();
  UpdateButtons();
}

int MainWindow::MinWidth() const {
  return kMinWidth + (sync_button->visible() ? kSyncRoom : 0);
}

void MainWindow::EnableSync(std::string events_program, const std::string& host) {
  // A second call would widen the window and shift the spacer again.
  if (sync_button->visible()) return;
  events_program_ = std::move(events_program);
  // The button goes where the row's room to spare began; the window grows
  // by as much, so every other button keeps its place and size.
  size(w() + kSyncRoom, h());
  // Hidden, it has been stretched with the room to spare: its own size again.
  sync_button->resize(spacer_->x(), spacer_->y(), kSyncRoom - 6, kButtonHeight);
  spacer_->resize(spacer_->x() + kSyncRoom, spacer_->y(), spacer_->w() - kSyncRoom,
                  spacer_->h());
  sync_button->show();
  // Makes this the layout that later resizes start from; the group would otherwise work from the
  // positions it recorded before.
  button_row_->init_sizes();
  size_range(MinWidth(), kMinHeight);
  sync_tooltip_ = "Sync your events both ways with the calendar on " + host + " (Alt+S)";
  sync_button->tooltip(sync_tooltip_.c_str());
}

void MainWindow::DisableSync() {
  if (!sync_button->visible()) return;
  sync_button->hide();
  spacer_->resize(spacer_->x() - kSyncRoom, spacer_->y(), spacer_->w() + kSyncRoom, spacer_->h());
  button_row_->init_sizes();
  size_range(MinWidth(), kMinHeight);
  // The room it took goes, unless the window was made smaller than that.
  size(std::max(MinWidth(), w() - kSyncRoom), h());
}

// Once no window is left on screen, Fl::run() returns and main() ends.
void MainWindow::Quit() { hide(); }

int MainWindow::handle(int event) {
  if (event == FL_SHORTCUT && Fl::test_shortcut(FL_CTRL + 'z')) {
    ui::CallAtBoundary<&MainWindow::UndoChange>(*this);
    return 1;
  }
  if (event == FL_SHORTCUT && Fl::test_shortcut(FL_CTRL + 'a')) {
    table->SelectAll();
    return 1;
  }
  if (event == FL_SHORTCUT) {
    // Keys no widget took: the table's keys work wherever the focus is,
    // except that a focused button keeps Enter for itself.
    switch (Fl::event_key()) {
      case FL_Escape: ui::CallAtBoundary<&MainWindow::Quit>(*this); return 1;
      case FL_Enter:
      case FL_KP_Enter: ui::CallAtBoundary<&MainWindow::EditEvent>(*this); return 1;
      case FL_Delete: ui::CallAtBoundary<&MainWindow::RemoveEvent>(*this); return 1;
      case FL_F + 5: ui::CallAtBoundary<&MainWindow::KeepUp, true>(*this); return 1;
      default: break;
    }
  }
  if (event == FL_SHOW) {
    const int shown = Fl_Double_Window::handle(event);
    table->take_focus();
    return shown;
  }
  return Fl_Double_Window::handle(event);
}

}  // namespace brimday::editor
