#include "editor/sync_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <utility>

#include "editor/desktop_look.h"
#include "editor/dialog_fields.h"
#include "editor/remark_box.h"
#include "editor/label_text.h"
#include "editor/question_dialog.h"
#include "eventfile/explain_error.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 560;
constexpr int kMargin = 10;
constexpr int kLabelWidth = 120;
constexpr int kFieldX = kMargin + kLabelWidth;
constexpr int kFieldWidth = kWidth - kFieldX - kMargin;
constexpr int kRowHeight = 25;
constexpr int kGap = 6;
constexpr int kButtonHeight = 28;
constexpr int kListHeight = 5 * 18 + 4;
constexpr int kCreateWidth = 190;
constexpr int kTextSize = 13;
// How often a run of the companion is looked at while it goes on.
constexpr double kPollSeconds = 0.05;
// How long a run still going when the dialog closes has to end once asked.
constexpr double kStopSeconds = 2;

constexpr char kDefaultCalendar[] = "Brimday reminders";

std::string Host(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  return url.substr(start, url.find_first_of("/?#", start) - start);
}

std::string Intro(const SyncDialog::Companion& companion, const std::optional<SyncSettings>& setup,
                  const std::string& setup_problem) {
  if (!setup_problem.empty()) {
    return "The sync setup cannot be read: " + setup_problem +
           ". OK sets up the sync anew; Stop syncing removes the setup.";
  }
  if (!setup) {
    return "Sync keeps your reminders and a calendar on a CalDAV server (Nextcloud, Radicale, "
           "Ba\xC3\xAFkal, \xE2\x80\xA6) the same both ways, so that your phone shows them too. "
           "Type your server's address and your login, then choose the calendar.";
  }
  const std::string with =
      setup->url + (setup->user.empty() ? std::string() : " as " + setup->user);
  if (setup->event_file != companion.event_file) {
    return "Sync is set up for another event file, " + setup->event_file + ", with " + with +
           ". OK sets it up for this one instead: that one then no longer syncs.";
  }
  return "Sync is set up with " + with +
         ". To change it, type the password again and choose the calendar; Stop syncing ends "
         "it (your events stay, here and on the server).";
}

}  // namespace

SyncDialog::SyncDialog(Companion companion, const std::optional<SyncSettings>& setup,
                       std::string setup_problem)
    : Fl_Double_Window(kWidth, 400, "Sync"), companion_(std::move(companion)) {
  intro_ = LabelText(Intro(companion_, setup, setup_problem));
  intro_box = new Fl_Box(kMargin, kMargin, kWidth - 2 * kMargin, 0);
  intro_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  intro_box->labelsize(kTextSize);
  intro_box->label(intro_.c_str());

  url_input = new FieldInput(kFieldX, 0, kFieldWidth, kRowHeight, "Server &address:", 'a');
  url_input->tooltip(
      "Your server's address (https://cloud.example.org), any address of your account, or a "
      "calendar's");
  url_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&SyncDialog::Edited>(*url_input, *this);
  url_remark_box = RemarkBox(kFieldX, 0, kFieldWidth);

  user_input = new FieldInput(kFieldX, 0, 220, kRowHeight, "&User:", 'u');
  user_input->tooltip("Your user name on the server; empty when it asks for no login");
  user_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&SyncDialog::Edited>(*user_input, *this);
  user_remark_box = RemarkBox(kFieldX, 0, kFieldWidth);

  password_ = new SecretFieldInput(kFieldX, 0, 220, kRowHeight, "&Password:", 'p');
  password_->tooltip("Kept in your desktop's secret store (or a file only you can read)");
  password_->when(FL_WHEN_CHANGED);
  ui::BindCallback<&SyncDialog::Edited>(*password_, *this);
  password_input = password_;
  password_remark_box = RemarkBox(kFieldX, 0, kFieldWidth);

  find_button = new Fl_Button(kFieldX, 0, 140, kButtonHeight, "&Find calendars");
  find_button->shortcut(FL_ALT + 'f');
  find_button->tooltip("Ask the server which calendars your account has (Alt+F)");
  ui::BindCallback<&SyncDialog::FindCalendars>(*find_button, *this);
  find_remark_box = RemarkBox(kFieldX, 0, kFieldWidth);

  calendar_list = new Fl_Hold_Browser(kFieldX, 0, kFieldWidth, kListHeight, "Calendar:");
  calendar_list->align(FL_ALIGN_LEFT_TOP);
  calendar_list->labelsize(kTextSize);
  calendar_list->textsize(kTextSize);
  // A server's names are shown as they are: no "@" formatting.
  calendar_list->format_char(0);
  ui::BindCallback<&SyncDialog::CalendarChosen>(*calendar_list, *this);

  create_check =
      new Fl_Check_Button(kFieldX, 0, kCreateWidth, kRowHeight, "&Create a new calendar:");
  create_check->shortcut(FL_ALT + 'c');
  create_check->tooltip("Keep Brimday's reminders in a calendar of their own on the server");
  ui::BindCallback<&SyncDialog::CreateToggled>(*create_check, *this);
  create_input =
      new FieldInput(kFieldX + kCreateWidth, 0, kFieldWidth - kCreateWidth, kRowHeight, nullptr, 0);
  create_input->value(kDefaultCalendar);
  create_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&SyncDialog::Edited>(*create_input, *this);
  calendar_remark_box = RemarkBox(kFieldX, 0, kFieldWidth);

  problem_box = RemarkBox(kMargin, 0, kWidth - 2 * kMargin);
  problem_box->labelsize(kTextSize);

  stop_button = new Fl_Button(kMargin, 0, 120, kButtonHeight, "&Stop syncing");
  stop_button->shortcut(FL_ALT + 's');
  stop_button->tooltip("Forget the setup and the password; your events stay");
  ui::BindCallback<&SyncDialog::StopSyncing>(*stop_button, *this);
  if (!setup && setup_problem.empty()) stop_button->hide();
  ok_button = new Fl_Return_Button(kWidth - 200, 0, 90, kButtonHeight, "OK");
  ui::BindCallback<&SyncDialog::Accept>(*ok_button, *this);
  cancel_button = new Fl_Button(kWidth - 100, 0, 90, kButtonHeight, "Cancel");
  ui::BindCallback<&SyncDialog::Cancel>(*cancel_button, *this);
  end();
  resizable(nullptr);
  // Escape and the window's close button cancel.
  ui::BindCallback<&SyncDialog::Cancel>(*this, *this);

  if (setup) {
    url_input->value(setup->url.c_str());
    user_input->value(setup->user.c_str());
  }
  CreateToggled();
  Layout();
  confirm = [this](const std::string& question) {
    QuestionDialog dialog("Stop syncing", question, "&Stop syncing", 's');
    return dialog.Ask(this);
  };
}

SyncDialog::~SyncDialog() {
  Fl::remove_timeout(&SyncDialog::PollRun, this);
  if (run_ != nullptr) run_->Stop(kStopSeconds);
  password_->Wipe();
}

void SyncDialog::Layout() {
  int y = PlaceRemark(*intro_box, kMargin) + 2 * kGap;
  for (auto [field, remark] : {std::pair<Fl_Widget*, Fl_Box*>{url_input, url_remark_box},
                               {user_input, user_remark_box},
                               {password_input, password_remark_box}}) {
    // (An input's position() is its cursor's.)
    field->resize(field->x(), y, field->w(), field->h());
    y = PlaceRemark(*remark, y + kRowHeight + 1) + kGap;
  }
  find_button->Fl_Widget::position(find_button->x(), y);
  y = PlaceRemark(*find_remark_box, y + kButtonHeight + 2) + kGap;
  calendar_list->Fl_Widget::position(calendar_list->x(), y);
  y += calendar_list->h() + kGap;
  create_check->Fl_Widget::position(create_check->x(), y);
  create_input->resize(create_input->x(), y, create_input->w(), create_input->h());
  y = PlaceRemark(*calendar_remark_box, y + kRowHeight + 1) + kGap;
  y = PlaceRemark(*problem_box, y) + kGap;
  for (Fl_Widget* button :
       {static_cast<Fl_Widget*>(stop_button), static_cast<Fl_Widget*>(ok_button),
        static_cast<Fl_Widget*>(cancel_button)}) {
    button->position(button->x(), y);
  }
  const int height = y + kButtonHeight + kMargin;
  if (height != h()) size(w(), height);
  redraw();
}

void SyncDialog::Say(Fl_Box& box, std::string& text, std::string said, bool problem) {
  text = LabelText(said);
  box.label(text.c_str());
  box.labelcolor(problem ? kProblemInk : FL_FOREGROUND_COLOR);
  Layout();
}

void SyncDialog::ShowError(const Error& e) { Say(*problem_box, problem_, ExplainError(e), true); }

void SyncDialog::Edited() {
  for (auto [box, text] : {std::pair<Fl_Box*, std::string*>{url_remark_box, &url_remark_},
                           {user_remark_box, &user_remark_},
                           {password_remark_box, &password_remark_},
                           {calendar_remark_box, &calendar_remark_},
                           {problem_box, &problem_}}) {
    if (!text->empty()) Say(*box, *text, "", true);
  }
  // The calendars found are those of the address and the user they were
  // found for.
  const std::string now = ServerAddress(url_input->value()) + '\n' + user_input->value();
  if (!found_for_.empty() && now != found_for_) {
    found_.clear();
    found_for_.clear();
    calendar_list->clear();
    Say(*find_remark_box, find_remark_, "", false);
  }
}

void SyncDialog::CalendarChosen() {
  if (calendar_list->value() > 0 && create_check->value() != 0) {
    create_check->value(0);
    CreateToggled();
  }
  if (!calendar_remark_.empty()) Say(*calendar_remark_box, calendar_remark_, "", true);
}

void SyncDialog::CreateToggled() {
  if (create_check->value() != 0) {
    create_input->activate();
    calendar_list->deselect();
  } else {
    create_input->deactivate();
  }
  if (!calendar_remark_.empty()) Say(*calendar_remark_box, calendar_remark_, "", true);
}

bool SyncDialog::CheckFields() {
  const std::string url = ServerAddress(url_input->value());
  // What is used is what the field shows.
  if (url != url_input->value()) url_input->value(url.c_str());
  const std::string user = user_input->value();
  std::string url_problem, user_problem, password_problem;
  if (url.empty()) {
    url_problem =
        "Type your server's address, as your calendar's provider gives it "
        "(https://\xE2\x80\xA6)";
  } else {
    try {
      CheckCollectionUrl(url);
    } catch (const Error& e) {
      url_problem = ExplainError(e);
    }
  }
  try {
    CheckUserName(user);
  } catch (const Error& e) {
    user_problem = ExplainError(e);
  }
  if (user.empty() && password_->size() > 0) {
    user_problem = "Type the user name the password is for";
  } else if (!user.empty() && password_->size() == 0 && user_problem.empty()) {
    password_problem = "Type the password for " + user;
  }
  Say(*url_remark_box, url_remark_, url_problem, true);
  Say(*user_remark_box, user_remark_, user_problem, true);
  Say(*password_remark_box, password_remark_, password_problem, true);
  const std::pair<const std::string&, Fl_Widget*> fields[] = {
      {url_problem, url_input}, {user_problem, user_input}, {password_problem, password_}};
  for (const auto& [problem, field] : fields) {
    if (!problem.empty()) {
      field->take_focus();
      fl_beep();
      return false;
    }
  }
  return true;
}

void SyncDialog::FindCalendars() {
  if (Running()) return;
  accept_after_find_ = false;
  if (CheckFields()) Start(SetupRequest::Step::kList);
}

void SyncDialog::Accept() {
  if (Running()) return;
  if (!CheckFields()) return;
  if (create_check->value() != 0) {
    const std::string name = create_input->value();
    if (name.find_first_not_of(" \t") == std::string::npos) {
      Say(*calendar_remark_box, calendar_remark_, "Name the new calendar", true);
      create_input->take_focus();
      fl_beep();
      return;
    }
    Start(SetupRequest::Step::kCreate, name);
    return;
  }
  const int line = calendar_list->value();
  if (line > 0 && static_cast<size_t>(line) <= found_.size()) {
    Start(SetupRequest::Step::kCalendar, CalendarArgument(found_, static_cast<size_t>(line) - 1));
    return;
  }
  if (found_for_.empty()) {
    // Nothing found yet: find first, and go on when the choice is clear.
    accept_after_find_ = true;
    Start(SetupRequest::Step::kList);
    return;
  }
  Say(*calendar_remark_box, calendar_remark_,
      found_.empty() ? "Create a calendar for Brimday's reminders: the server has none for events"
                     : "Choose the calendar for Brimday's reminders, or create one",
      true);
  calendar_list->take_focus();
  fl_beep();
}

void SyncDialog::StopSyncing() {
  if (Running()) return;
  if (confirm && !confirm("Stop syncing? The setup and the password are removed; your events "
                          "stay in this file and on the server.")) {
    return;
  }
  Start(SetupRequest::Step::kForget);
}

void SyncDialog::Cancel() { Close(Outcome::kUnchanged); }

void SyncDialog::Close(Outcome outcome) {
  Fl::remove_timeout(&SyncDialog::PollRun, this);
  if (run_ != nullptr) {
    run_->Stop(kStopSeconds);
    run_.reset();
  }
  outcome_ = outcome;
  done_ = true;
  hide();  // wakes the dialog's loop, whatever event it waits for
}

SetupRequest SyncDialog::Request(SetupRequest::Step step, std::string name) const {
  SetupRequest request;
  request.step = step;
  request.url = ServerAddress(url_input->value());
  request.user = user_input->value();
  request.name = std::move(name);
  return request;
}

void SyncDialog::Start(SetupRequest::Step step, std::string name) {
  const SetupRequest request = Request(step, std::move(name));
  const std::vector<std::string> argv =
      SetupCommand(companion_.program, companion_.event_file, request);
  if (step != SetupRequest::Step::kForget && !request.user.empty()) {
    // The one copy made, which the run wipes.
    std::string secret(password_->value(), static_cast<size_t>(password_->size()));
    run_ = std::make_unique<CheckRun>(argv, companion_.folder, secret);
  } else {
    run_ = std::make_unique<CheckRun>(argv, companion_.folder);
  }
  running_ = step;
  const std::string host = Host(request.url);
  switch (step) {
    case SetupRequest::Step::kList:
      Say(*find_remark_box, find_remark_, "Finding your calendars on " + host + "\xE2\x80\xA6",
          false);
      break;
    case SetupRequest::Step::kCalendar:
    case SetupRequest::Step::kCreate:
      Say(*problem_box, problem_, "Setting up the sync with " + host + "\xE2\x80\xA6", false);
      break;
    case SetupRequest::Step::kForget:
      Say(*problem_box, problem_, "Stopping the sync\xE2\x80\xA6", false);
      break;
  }
  if (run_->Ended()) {
    RunEnded();
    return;
  }
  SetBusy(true);
  Fl::add_timeout(kPollSeconds, &SyncDialog::PollRun, this);
}

void SyncDialog::PollRun(void* data) {
  auto* dialog = static_cast<SyncDialog*>(data);
  if (dialog->run_ == nullptr) return;
  if (dialog->run_->Poll()) {
    ui::CallAtBoundary<&SyncDialog::RunEnded>(*dialog);
  } else {
    Fl::repeat_timeout(kPollSeconds, &SyncDialog::PollRun, data);
  }
}

void SyncDialog::SetBusy(bool busy) {
  for (Fl_Widget* widget : std::initializer_list<Fl_Widget*>{
           url_input, user_input, password_input, find_button, calendar_list, create_check,
           create_input, stop_button, ok_button}) {
    busy ? widget->deactivate() : widget->activate();
  }
  if (!busy) CreateToggled();
  if (busy) cancel_button->take_focus();
  redraw();
}

void SyncDialog::RunEnded() {
  const std::unique_ptr<CheckRun> run = std::move(run_);
  SetBusy(false);
  const bool ok = run->Succeeded();
  std::string sentence = CompanionSentence(companion_.program, run->Outcome());
  if (sentence.empty())
    sentence = "The companion, " + companion_.program + ", failed without a word";
  if (running_ != SetupRequest::Step::kList) {
    if (ok) {
      Close(running_ == SetupRequest::Step::kForget ? Outcome::kStopped : Outcome::kSetUp);
    } else {
      Say(*problem_box, problem_, sentence, true);
    }
    return;
  }
  const bool go_on = accept_after_find_;
  accept_after_find_ = false;
  if (!ok) {
    Say(*find_remark_box, find_remark_, sentence, true);
    find_button->take_focus();
    return;
  }
  found_ = ReadCalendarList(run->Output());
  found_for_ = ServerAddress(url_input->value()) + '\n' + user_input->value();
  calendar_list->clear();
  for (const FoundCalendar& calendar : found_) {
    calendar_list->add(calendar.name.empty() ? calendar.url.c_str() : calendar.name.c_str());
  }
  const std::string host = Host(ServerAddress(url_input->value()));
  std::string said;
  if (found_.empty()) {
    said = "No calendar for events on " + host + ": Create makes one";
    create_check->value(1);
    CreateToggled();
  } else if (found_.size() == 1) {
    said = "1 calendar on " + host;
    calendar_list->value(1);
    CalendarChosen();
  } else {
    said = std::to_string(found_.size()) + " calendars on " + host +
           ": choose the one for Brimday's reminders, or create one";
  }
  Say(*find_remark_box, find_remark_, said, false);
  calendar_list->take_focus();
  if (go_on && found_.size() == 1) Accept();
}

int SyncDialog::handle(int event) {
  if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      NoModifiers()) {
    // Enter on a focused button presses that button; in a field or the list
    // it is OK.
    if (Fl::focus() == cancel_button) {
      ui::CallAtBoundary<&SyncDialog::Cancel>(*this);
      return 1;
    }
    if (Fl::focus() == find_button) {
      ui::CallAtBoundary<&SyncDialog::FindCalendars>(*this);
      return 1;
    }
    if (Fl::focus() == stop_button) {
      ui::CallAtBoundary<&SyncDialog::StopSyncing>(*this);
      return 1;
    }
    if (Fl::focus() == calendar_list) {
      ui::CallAtBoundary<&SyncDialog::Accept>(*this);
      return 1;
    }
  }
  return Fl_Double_Window::handle(event);
}

SyncDialog::Outcome SyncDialog::Run(Fl_Window* parent) {
  if (parent != nullptr) {
    position(parent->x() + std::max(0, (parent->w() - w()) / 2),
             parent->y() + std::max(0, (parent->h() - h()) / 2));
  }
  set_modal();
  show();
  // The first field still to fill.
  Fl_Widget* first = url_input->size() == 0    ? url_input
                     : user_input->size() == 0 ? static_cast<Fl_Widget*>(user_input)
                                               : password_;
  first->take_focus();
  done_ = false;
  outcome_ = Outcome::kUnchanged;
  while (!done_ && shown()) Fl::wait(1e20);
  hide();
  password_->Wipe();
  return outcome_;
}

}  // namespace brimday::editor
