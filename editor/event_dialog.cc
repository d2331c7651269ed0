#include "editor/event_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>

#include <algorithm>
#include <cstdint>

#include "editor/calendar_popup.h"
#include "editor/desktop_look.h"
#include "editor/notice_preview.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "events/validation.h"
#include "ui/callback.h"
#include "ui/notice_drawing.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 580;
constexpr int kHeight = 345;
constexpr int kLabelWidth = 110;

// The kinds' buttons, in the order of kEventKinds.
const char* const kRepeatsNames[] = {"&Once", "&Weekly", "&Monthly", "&Yearly"};

// The warning days' field: Up and Down step the number, as the buttons
// beside it do, where a text field would move the cursor.
class WarnDaysInput : public Fl_Input {
 public:
  WarnDaysInput(int x, int y, int w, int h, const char* label, EventDialog& dialog)
      : Fl_Input(x, y, w, h, label), dialog_(dialog) {}

  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down) &&
        (Fl::event_state() & (FL_ALT | FL_CTRL | FL_SHIFT | FL_META)) == 0) {
      if (Fl::event_key() == FL_Up) {
        ui::CallAtBoundary<&EventDialog::StepWarnDays, 1>(dialog_);
      } else {
        ui::CallAtBoundary<&EventDialog::StepWarnDays, -1>(dialog_);
      }
      return 1;
    }
    return Fl_Input::handle(event);
  }

 private:
  EventDialog& dialog_;
};

}  // namespace

EventDialog::EventDialog(const char* title, const EventInput& input, bool acknowledged_box,
                         DateValue today, Hooks hooks)
    : Fl_Double_Window(kWidth, kHeight, title),
      today_(today),
      hooks_(std::move(hooks)) {
  const int field_x = 10 + kLabelWidth;
  date_input = new Fl_Input(field_x, 10, 130, 25, "&Date:");
  date_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*date_input, *this);
  date_input->tooltip("YYYY-MM-DD, or the date as the notice writes it. F4 opens the calendar.");
  calendar_button = new Fl_Button(field_x + 134, 10, 30, 25, "@-22>");
  calendar_button->labelsize(10);
  calendar_button->tooltip("Pick the date from a calendar (F4)");
  ui::BindCallback<&EventDialog::PickDate>(*calendar_button, *this);

  remark_box = new Fl_Box(field_x, 38, kWidth - ui::kNoticeWidth - field_x - 20, 40);
  remark_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  remark_box->labelsize(12);

  auto* repeats = new Fl_Group(field_x, 82, 170, 50, "Repeats:");
  repeats->align(FL_ALIGN_LEFT_TOP);
  for (int i = 0; i < 4; ++i) {
    repeats_buttons[i] =
        new Fl_Round_Button(field_x + (i % 2) * 85, 82 + (i / 2) * 25, 85, 25, kRepeatsNames[i]);
    repeats_buttons[i]->type(FL_RADIO_BUTTON);
    ui::BindCallback<&EventDialog::Update>(*repeats_buttons[i], *this);
  }
  repeats->end();

  // A plain text field: what is typed stays as typed, and the remark below
  // says why it cannot be taken.
  warn_input = new WarnDaysInput(field_x, 138, 56, 25, "Warning days:", *this);
  warn_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*warn_input, *this);
  static const std::string warn_tip = "Reminders start this many days before the date (0 to " +
                                      std::to_string(kMaxWarnDays) + "; Up and Down step it)";
  warn_input->tooltip(warn_tip.c_str());
  warn_up_button = new Fl_Repeat_Button(field_x + 56, 138, 16, 12, "@-28>");
  ui::BindCallback<&EventDialog::StepWarnDays, 1>(*warn_up_button, *this);
  warn_down_button = new Fl_Repeat_Button(field_x + 56, 151, 16, 12, "@-22>");
  ui::BindCallback<&EventDialog::StepWarnDays, -1>(*warn_down_button, *this);
  for (Fl_Button* button : {warn_up_button, warn_down_button}) {
    button->labelsize(8);
    button->clear_visible_focus();
  }
  warn_remark_box = new Fl_Box(field_x, 164, kWidth - field_x - 10, 18);
  warn_remark_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  warn_remark_box->labelsize(12);
  warn_remark_box->labelcolor(kProblemInk);

  acknowledged_check = new Fl_Check_Button(field_x, 184, 170, 25, "&Acknowledged");
  acknowledged_check->tooltip("Quiet until the event's day");
  if (!acknowledged_box) acknowledged_check->hide();

  preview = new NoticePreview(kWidth - ui::kNoticeWidth - 10, 10);

  message_input = new Fl_Input(field_x, 215, kWidth - field_x - 10, 25, "Messa&ge:");
  message_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*message_input, *this);

  problem_box = new Fl_Box(field_x, 247, kWidth - field_x - 10, 50);
  problem_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  problem_box->labelcolor(kProblemInk);
  problem_box->labelsize(13);

  ok_button = new Fl_Return_Button(kWidth - 200, kHeight - 38, 90, 28, "OK");
  ui::BindCallback<&EventDialog::Accept>(*ok_button, *this);
  cancel_button = new Fl_Button(kWidth - 100, kHeight - 38, 90, 28, "Cancel");
  ui::BindCallback<&EventDialog::Cancel>(*cancel_button, *this);
  end();

  // Escape and the window's close button cancel.
  ui::BindCallback<&EventDialog::Cancel>(*this, *this);
  SetInput(input);
}

EventInput EventDialog::Input() const {
  EventInput input;
  input.date = date_input->value();
  for (int i = 0; i < 4; ++i) input.kinds[kEventKinds[i]] = repeats_buttons[i]->value() != 0;
  input.warn_days = warn_input->value();
  input.message = message_input->value();
  input.acknowledged = acknowledged_check->visible() && acknowledged_check->value() != 0;
  return input;
}

void EventDialog::SetInput(const EventInput& input) {
  date_input->value(input.date.c_str());
  // Several kinds, or none, are shown as the record holds them; choosing
  // one clears the others.
  for (int i = 0; i < 4; ++i) repeats_buttons[i]->value(input.kinds[kEventKinds[i]] ? 1 : 0);
  warn_input->value(input.warn_days.c_str());
  message_input->value(input.message.c_str());
  acknowledged_check->value(input.acknowledged ? 1 : 0);
  Update();
}

void EventDialog::Update() {
  if (!hooks_.preview) return;
  const InputPreview shown = hooks_.preview(Input());
  preview->SetText(shown.notice);
  remark_ = shown.remark;
  remark_box->label(remark_.c_str());
  remark_box->labelcolor(shown.acceptable ? FL_FOREGROUND_COLOR : kProblemInk);
  remark_box->redraw_label();
  warn_remark_ = shown.warn_remark;
  warn_remark_box->label(warn_remark_.c_str());
  redraw();
}

void EventDialog::ShowProblem(std::string problem) {
  problem_ = std::move(problem);
  problem_box->copy_label(problem_.c_str());
  redraw();
}

void EventDialog::ShowError(const Error& e) { ShowProblem(ExplainError(e)); }

void EventDialog::PickDate() {
  // An unreadable date opens the calendar on today.
  std::optional<DateValue> start;
  if (hooks_.read_date) start = hooks_.read_date(date_input->value());
  CalendarPopup calendar(start.value_or(today_), today_);
  const std::optional<DateValue> picked =
      calendar.Pick(x() + date_input->x(), y() + date_input->y() + date_input->h());
  date_input->take_focus();
  if (!picked) return;
  const std::string text = hooks_.date_text ? hooks_.date_text(*picked) : WriteIsoDate(*picked);
  date_input->value(text.c_str());
  Update();
}

void EventDialog::StepWarnDays(int delta) {
  // A value out of the range (or no number) steps from the nearest end.
  int64_t days = 0;
  try {
    days = ReadInteger(warn_input->value());
  } catch (const Error&) {
  }
  days = std::clamp<int64_t>(days + delta, 0, kMaxWarnDays);
  warn_input->value(std::to_string(days).c_str());
  Update();
}

void EventDialog::Accept() {
  if (!hooks_.save) return;
  const std::string refusal = hooks_.save(Input());
  if (!refusal.empty()) {
    ShowProblem(refusal);
    return;
  }
  saved_ = true;
  done_ = true;
  hide();  // wakes the dialog's loop, whatever event it waits for
}

void EventDialog::Cancel() {
  done_ = true;
  hide();
}

int EventDialog::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::focus() == date_input &&
      (Fl::event_key() == FL_F + 4 ||
       (Fl::event_key() == FL_Down && (Fl::event_state() & FL_ALT)))) {
    ui::CallAtBoundary<&EventDialog::PickDate>(*this);
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

bool EventDialog::Run(Fl_Window* parent) {
  if (parent != nullptr) {
    position(parent->x() + std::max(0, (parent->w() - w()) / 2),
             parent->y() + std::max(0, (parent->h() - h()) / 2));
  }
  set_modal();
  show();
  date_input->take_focus();
  // Typing replaces the date offered.
  date_input->position(date_input->size(), 0);
  done_ = false;
  while (!done_ && shown()) Fl::wait(1e20);
  hide();
  return saved_;
}

}  // namespace brimday::editor
