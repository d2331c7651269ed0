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
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>

#include "editor/calendar_popup.h"
#include "editor/desktop_look.h"
#include "editor/dialog_fields.h"
#include "editor/remark_box.h"
#include "editor/repeat_dialog.h"
#include "editor/label_text.h"
#include "editor/notice_preview.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "events/date_words.h"
#include "events/validation.h"
#include "ui/callback.h"
#include "ui/notice_drawing.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 620;
constexpr int kMargin = 10;
constexpr int kLabelWidth = 110;
constexpr int kFieldX = kMargin + kLabelWidth;
constexpr int kRowHeight = 25;
constexpr int kGap = 6;
constexpr int kButtonHeight = 28;
constexpr int kPreviewX = kWidth - ui::kNoticeWidth - kMargin;
constexpr int kPreviewTop = 28;
// The left column ends short of the preview.
constexpr int kColumnWidth = kPreviewX - kMargin - kFieldX;

// Each control's key is Alt and the letter its label underlines; no two share
// one.
struct Key {
  const char* label;
  char letter;
};
// Under the date field while it has no remark.
constexpr char kDateHint[] = "Also: in 3 days, next week, end of month, the 15th, fri";

constexpr Key kRepeatsKeys[] = {{"&Once", 'o'}, {"&Weekly", 'w'}, {"Mo&nthly", 'n'},
                                {"&Yearly", 'y'}};

}  // namespace

EventDialog::EventDialog(const char* title, const EventInput& input, bool acknowledged_box,
                         DateValue today, Hooks hooks)
    : Fl_Double_Window(kWidth, 300, title), today_(today), hooks_(std::move(hooks)) {
  date_input = new FieldInput(kFieldX, kMargin, 130, kRowHeight, "&Date:", 'd');
  date_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*date_input, *this);
  date_input->tooltip(
      "YYYY-MM-DD, the date as the notice writes it, or words: tomorrow, in 3 days, next week, "
      "end of month, the 15th. F4 opens the calendar.");
  calendar_button = new Fl_Button(kFieldX + 134, kMargin, 30, kRowHeight, "@-22>");
  calendar_button->labelsize(10);
  calendar_button->tooltip("Pick the date from a calendar (F4)");
  ui::BindCallback<&EventDialog::PickDate>(*calendar_button, *this);
  remark_box = RemarkBox(kFieldX, 0, kColumnWidth);
  date_hint_box = RemarkBox(kFieldX, 0, kColumnWidth);
  date_hint_box->labelcolor(FL_INACTIVE_COLOR);

  repeats_group = new RepeatsGroup(kFieldX, 0, 170, 2 * kRowHeight, "Repeats:");
  repeats_group->align(FL_ALIGN_LEFT_TOP);
  for (int i = 0; i < 4; ++i) {
    repeats_buttons[i] = new Fl_Round_Button(kFieldX + (i % 2) * 85, (i / 2) * kRowHeight, 85,
                                             kRowHeight, kRepeatsKeys[i].label);
    repeats_buttons[i]->type(FL_RADIO_BUTTON);
    repeats_buttons[i]->shortcut(FL_ALT + kRepeatsKeys[i].letter);
    ui::BindCallback<&EventDialog::Update>(*repeats_buttons[i], *this);
  }
  repeats_group->end();
  // Outside the group, whose arrow keys move among the four kinds only.
  more_button = new Fl_Button(kFieldX, 0, 85, kRowHeight, "Mor&e\xE2\x80\xA6");
  more_button->shortcut(FL_ALT + 'e');
  more_button->tooltip(
      "Any other repeat: every 2 weeks, the last Friday of each month, weekdays, until a date "
      "or a number of times (Alt+E)");
  ui::BindCallback<&EventDialog::ChooseRepeat>(*more_button, *this);
  rule_box = RemarkBox(kFieldX, 0, kColumnWidth);
  rule_box->labelcolor(FL_FOREGROUND_COLOR);  // what the event does, no refusal
  kind_remark_box = RemarkBox(kFieldX, 0, kColumnWidth);

  // A plain text field: what is typed stays as typed, and the remark below
  // says why it cannot be taken.
  warn_input = new WarnDaysInput(kFieldX, 0, 56, kRowHeight, "Wa&rning days:", 'r', *this);
  warn_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*warn_input, *this);
  static const std::string warn_tip = "Reminders start this many days before the date (0 to " +
                                      std::to_string(kMaxWarnDays) + "; Up and Down step it)";
  warn_input->tooltip(warn_tip.c_str());
  warn_up_button = new Fl_Repeat_Button(kFieldX + 56, 0, 16, 12, "@-28>");
  ui::BindCallback<&EventDialog::StepWarnDays, 1>(*warn_up_button, *this);
  warn_down_button = new Fl_Repeat_Button(kFieldX + 56, 13, 16, 12, "@-22>");
  ui::BindCallback<&EventDialog::StepWarnDays, -1>(*warn_down_button, *this);
  for (Fl_Button* button : {warn_up_button, warn_down_button}) {
    button->labelsize(8);
    button->clear_visible_focus();
  }
  warn_remark_box = RemarkBox(kFieldX, 0, kColumnWidth);

  acknowledged_check = new Fl_Check_Button(kFieldX, 0, 170, kRowHeight, "&Acknowledged");
  acknowledged_check->shortcut(FL_ALT + 'a');
  acknowledged_check->tooltip(
      "Quiet until the event's day, when the notice is shown once more (as the notice's "
      "Acknowledge button does; OK lets the reminder come again at the next check)");
  if (!acknowledged_box) acknowledged_check->hide();

  notice_day_box = new Fl_Box(kPreviewX, kPreviewTop - 20, ui::kNoticeWidth, 18);
  notice_day_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  notice_day_box->labelsize(kRemarkSize);
  preview = new NoticePreview(kPreviewX, kPreviewTop);

  message_input =
      new FieldInput(kFieldX, 0, kWidth - kFieldX - kMargin, kRowHeight, "&Message:", 'm');
  message_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&EventDialog::Update>(*message_input, *this);
  message_remark_box = RemarkBox(kFieldX, 0, kColumnWidth);
  message_remark_box->size(kWidth - kFieldX - kMargin, 0);

  problem_box = new Fl_Box(kFieldX, 0, kWidth - kFieldX - kMargin, 0);
  problem_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  problem_box->labelcolor(kProblemInk);
  problem_box->labelsize(13);

  ok_button = new Fl_Return_Button(kWidth - 200, 0, 90, kButtonHeight, "OK");
  ui::BindCallback<&EventDialog::Accept>(*ok_button, *this);
  cancel_button = new Fl_Button(kWidth - 100, 0, 90, kButtonHeight, "Cancel");
  ui::BindCallback<&EventDialog::Cancel>(*cancel_button, *this);
  end();
  // The dialog places its rows itself, and only its height changes.
  resizable(nullptr);

  // Escape and the window's close button cancel.
  ui::BindCallback<&EventDialog::Cancel>(*this, *this);
  SetInput(input);
  Layout();
}

EventInput EventDialog::Input() const {
  EventInput input;
  input.date = date_input->value();
  for (int i = 0; i < 4; ++i) input.kinds[kEventKinds[i]] = repeats_buttons[i]->value() != 0;
  input.warn_days = warn_input->value();
  input.message = message_input->value();
  input.acknowledged = acknowledged_check->visible() && acknowledged_check->value() != 0;
  input.rule = rule_;
  input.rule_words = rule_words_;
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
  rule_ = input.rule;
  rule_words_ = input.rule_words;
  Update();
}

void EventDialog::Update() {
  // A kind chosen replaces the repeat More... chose.
  for (Fl_Round_Button* button : repeats_buttons) {
    if (button->value() != 0) {
      rule_.reset();
      rule_words_.clear();
    }
  }
  // The words of a rule follow its first date ("every year on 2 March").
  if (rule_ && hooks_.rule_words && hooks_.read_date) {
    if (const std::optional<DateValue> start = hooks_.read_date(date_input->value())) {
      rule_words_ = hooks_.rule_words(*rule_, *start);
    }
  }
  rule_label_ = LabelText(rule_words_);
  rule_box->label(rule_label_.empty() ? nullptr : rule_label_.c_str());
  if (!hooks_.preview) return;
  const InputPreview shown = hooks_.preview(Input());
  // The input changed: a refusal of the input as it was no longer applies.
  problem_.clear();
  problem_label_.clear();
  problem_box->label(nullptr);
  acceptable_ = shown.acceptable;
  preview->SetText(shown.notice);
  preview->SetDueToday(shown.notice_due_today);
  notice_day_ = shown.notice_day.empty() ? "" : LabelText(shown.notice_day + ":");
  notice_day_box->label(notice_day_.c_str());
  remark_ = LabelText(shown.remark);
  remark_box->label(remark_.c_str());
  date_problem_ = shown.date_problem;
  remark_box->labelcolor(date_problem_ ? kProblemInk : FL_FOREGROUND_COLOR);
  // A date said in words is seen as the day it reads as before OK; the
  // hint goes while a remark has something to say.
  date_hint_.clear();
  if (remark_.empty()) {
    std::optional<DateValue> day;
    if (hooks_.read_date) day = hooks_.read_date(date_input->value());
    if (day) {
      date_hint_ = std::string(WeekdayName(*day)) + " " +
                   (hooks_.date_text ? hooks_.date_text(*day) : WriteIsoDate(*day)) + ". ";
    }
    date_hint_ = LabelText(date_hint_ + kDateHint);
  }
  date_hint_box->label(date_hint_.empty() ? nullptr : date_hint_.c_str());
  kind_remark_ = LabelText(shown.kind_remark);
  kind_remark_box->label(kind_remark_.c_str());
  warn_remark_ = LabelText(shown.warn_remark);
  warn_remark_box->label(warn_remark_.c_str());
  // No word about an empty message before OK: the user has not got to it.
  const bool say_message = tried_ || message_input->size() > 0;
  message_remark_ = say_message ? LabelText(shown.message_remark) : "";
  message_remark_box->label(message_remark_.c_str());
  Layout();
  redraw();
}

void EventDialog::Layout() {
  // The left column: date, repeats, warning days, acknowledged, each with
  // its remark under it.
  int y = kMargin + kRowHeight + 2;
  // Two lines are kept for the date's remark, which comes and goes as the
  // date is typed: the rows under it stay where they are.
  PlaceRemark(*date_hint_box, y, 2 * (kRemarkSize + 3));
  y = PlaceRemark(*remark_box, y, 2 * (kRemarkSize + 3)) + kGap;
  repeats_group->position(kFieldX, y);
  y += repeats_group->h();
  more_button->position(kFieldX, y);
  y = PlaceRemark(*rule_box, y + kRowHeight + 1, 0);
  y = PlaceRemark(*kind_remark_box, y, 0) + kGap;
  // (An input's position() is its cursor's.)
  warn_input->resize(kFieldX, y, warn_input->w(), kRowHeight);
  warn_up_button->position(kFieldX + warn_input->w(), y);
  warn_down_button->position(kFieldX + warn_input->w(), y + 13);
  y = PlaceRemark(*warn_remark_box, y + kRowHeight + 1, 0) + kGap;
  if (acknowledged_check->visible()) {
    acknowledged_check->position(kFieldX, y);
    y += kRowHeight + kGap;
  }
  // The message under the left column and the preview, whichever is lower.
  y = std::max(y, kPreviewTop + preview->h()) + 2 * kGap;
  message_input->resize(kFieldX, y, message_input->w(), kRowHeight);
  y = PlaceRemark(*message_remark_box, y + kRowHeight + 2, kRemarkSize + 4);
  y = PlaceRemark(*problem_box, y + kGap, 0) + kGap;
  ok_button->position(ok_button->x(), y);
  cancel_button->position(cancel_button->x(), y);
  const int height = y + kButtonHeight + kMargin;
  if (height != h()) size(w(), height);
}

void EventDialog::ShowProblem(std::string problem) {
  problem_ = std::move(problem);
  problem_label_ = LabelText(problem_);
  problem_box->label(problem_label_.c_str());
  Layout();
  redraw();
}

void EventDialog::ShowError(const Error& e) { ShowProblem(ExplainError(e)); }

void EventDialog::PickDate() {
  // An unreadable date opens the calendar on today.
  std::optional<DateValue> start;
  if (hooks_.read_date) start = hooks_.read_date(date_input->value());
  CalendarPopup calendar(start.value_or(today_), today_);
  const std::optional<DateValue> picked =
      calendar.Pick(x() + date_input->x(), y() + date_input->y(), date_input->h());
  date_input->take_focus();
  if (!picked) return;
  const std::string text = hooks_.date_text ? hooks_.date_text(*picked) : WriteIsoDate(*picked);
  date_input->value(text.c_str());
  Update();
}

void EventDialog::ChooseRepeat() {
  std::optional<DateValue> start;
  if (hooks_.read_date) start = hooks_.read_date(date_input->value());
  const DateValue from = start.value_or(today_);
  // The dialog opens on the repeat as chosen: More...'s own, or a kind's.
  std::optional<RepeatRule> current = rule_;
  if (!current) {
    static constexpr RepeatFrequency kFrequencies[] = {
        RepeatFrequency::kWeekly, RepeatFrequency::kWeekly, RepeatFrequency::kMonthly,
        RepeatFrequency::kYearly};
    for (int i = 1; i < 4; ++i) {
      if (repeats_buttons[i]->value() != 0) {
        current = RepeatRule();
        current->frequency = kFrequencies[i];
      }
    }
  }
  RepeatDialog::Hooks hooks;
  hooks.next_dates = hooks_.next_dates;
  hooks.read_date = hooks_.read_date;
  hooks.date_text = hooks_.date_text;
  RepeatDialog dialog(from, current, std::move(hooks));
  if (on_repeat_dialog) on_repeat_dialog(dialog);
  const std::optional<RepeatRule> chosen = dialog.Run(this);
  // Back on the repeats, as the calendar goes back to the date: Enter is
  // then OK, as in any field.
  repeats_group->take_focus();
  if (!chosen) return;
  const std::optional<EventKind> kind = PlainKindOf(*chosen, from);
  for (int i = 0; i < 4; ++i) repeats_buttons[i]->value(kind == kEventKinds[i] ? 1 : 0);
  rule_.reset();
  rule_words_.clear();
  if (!kind) {
    rule_ = *chosen;
    rule_words_ = hooks_.rule_words ? hooks_.rule_words(*chosen, from) : RruleText(*chosen);
  }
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
  tried_ = true;
  Update();
  if (!acceptable_) {
    // Each refusal is under its field already: go to the first.
    const std::pair<const std::string&, Fl_Widget*> fields[] = {
        {remark_, date_input},
        {kind_remark_, repeats_group},
        {warn_remark_, warn_input},
        {message_remark_, message_input}};
    for (const auto& [remark, field] : fields) {
      // The date's remark may be a note.
      if (field == date_input && !date_problem_) continue;
      if (!remark.empty() && field->take_focus()) break;
    }
    fl_beep();
    return;
  }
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
  // Enter on a focused button presses that button; in a field it is OK.
  if (event == FL_KEYBOARD &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && NoModifiers()) {
    if (Fl::focus() == cancel_button) {
      ui::CallAtBoundary<&EventDialog::Cancel>(*this);
      return 1;
    }
    if (Fl::focus() == calendar_button) {
      ui::CallAtBoundary<&EventDialog::PickDate>(*this);
      return 1;
    }
    if (Fl::focus() == more_button) {
      ui::CallAtBoundary<&EventDialog::ChooseRepeat>(*this);
      return 1;
    }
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
