#include "editor/repeat_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/desktop_look.h"
#include "editor/dialog_fields.h"
#include "editor/label_text.h"
#include "eventfile/explain_error.h"
#include "events/date_words.h"
#include "ui/callback.h"

namespace brimday::editor {
namespace {

constexpr int kWidth = 480;
constexpr int kMargin = 10;
constexpr int kFieldX = 90;
constexpr int kRowHeight = 25;
constexpr int kButtonHeight = 28;

constexpr int kMostInterval = 999;
constexpr int kMostTimes = 9999;

// The unit choice's items, in RepeatFrequency's order.
constexpr const char* kUnits[] = {"days", "weeks", "months", "years"};
// The weekday checks, Monday first as a week is read.
constexpr const char* kWeekdayChecks[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday",    "weekday"};
constexpr const char* kPlaces[] = {"1st", "2nd", "3rd", "4th", "5th", "last"};
constexpr int kLastPlace = 5;
constexpr int kWorkingDayItem = 7;
constexpr int kLastDayItem = 31;
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

Error Refused(const std::string& sentence) { return Error(sentence, Error::Kind::kInvalidInput); }

// Digits alone, 1 to most; nullopt otherwise.
std::optional<int> Count(const char* text, int most) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int n = std::stoi(t);
  if (n < 1 || n > most) return std::nullopt;
  return n;
}

// Monday first (0) to Sunday (6), from 0 Sunday .. 6 Saturday.
int MondayFirst(int weekday) { return (weekday + 6) % 7; }
int SundayFirst(int monday_first) { return (monday_first + 1) % 7; }

// The rule without the parts that restate start: what the fields make of
// a rule they show whole.
RepeatRule Plain(RepeatRule rule, DateValue start) {
  const Ymd d = DecodeDate(start);
  const bool no_weekdays = rule.weekdays.empty();
  if (rule.frequency == RepeatFrequency::kWeekly && rule.weekdays.size() == 1 &&
      rule.weekdays[0] == RuleWeekday{0, WeekdayOfDate(start)}) {
    rule.weekdays.clear();
  }
  const bool by_period =
      rule.frequency == RepeatFrequency::kMonthly || rule.frequency == RepeatFrequency::kYearly;
  if (by_period && no_weekdays && rule.month_days == std::vector<int>{d.day}) {
    rule.month_days.clear();
  }
  if (rule.frequency == RepeatFrequency::kYearly && rule.months == std::vector<int>{d.month} &&
      rule.month_days.empty() && rule.weekdays.empty()) {
    rule.months.clear();
  }
  return rule;
}

}  // namespace

RepeatDialog::RepeatDialog(DateValue start, const std::optional<RepeatRule>& rule, Hooks hooks)
    : Fl_Double_Window(kWidth, 330, "Repeats"), start_(start), hooks_(std::move(hooks)) {
  interval_input = new FieldInput(kFieldX, kMargin, 50, kRowHeight, "&Every:", 'e');
  interval_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&RepeatDialog::Update>(*interval_input, *this);
  unit_choice = new Fl_Choice(kFieldX + 55, kMargin, 100, kRowHeight);
  for (const char* unit : kUnits) unit_choice->add(unit);
  ui::BindCallback<&RepeatDialog::Update>(*unit_choice, *this);

  const int on_y = kMargin + kRowHeight + 10;
  auto* weekdays = new Fl_Group(kFieldX, on_y, 7 * 52, kRowHeight, "On:");
  weekdays->align(FL_ALIGN_LEFT);
  for (int i = 0; i < 7; ++i) {
    weekday_checks[i] =
        new Fl_Check_Button(kFieldX + i * 52, on_y, 52, kRowHeight, kWeekdayChecks[i]);
    ui::BindCallback<&RepeatDialog::Update>(*weekday_checks[i], *this);
  }
  weekdays->end();

  auto* days = new Fl_Group(kFieldX, on_y, kWidth - kFieldX - kMargin, 2 * kRowHeight + 5, "On:");
  days->align(FL_ALIGN_LEFT_TOP);
  on_day_button = new Fl_Round_Button(kFieldX, on_y, 75, kRowHeight, "day");
  on_day_button->type(FL_RADIO_BUTTON);
  day_choice = new Fl_Choice(kFieldX + 80, on_y, 70, kRowHeight);
  for (int day = 1; day <= 31; ++day) {
    const char* suffix = day % 10 == 1 && day != 11   ? "st"
                         : day % 10 == 2 && day != 12 ? "nd"
                         : day % 10 == 3 && day != 13 ? "rd"
                                                      : "th";
    day_choice->add((std::to_string(day) + suffix).c_str());
  }
  day_choice->add("last");
  on_nth_button = new Fl_Round_Button(kFieldX, on_y + kRowHeight + 5, 75, kRowHeight, "the");
  on_nth_button->type(FL_RADIO_BUTTON);
  nth_choice = new Fl_Choice(kFieldX + 80, on_y + kRowHeight + 5, 70, kRowHeight);
  for (const char* place : kPlaces) nth_choice->add(place);
  weekday_choice = new Fl_Choice(kFieldX + 155, on_y + kRowHeight + 5, 110, kRowHeight);
  for (const char* weekday : kWeekdays) weekday_choice->add(weekday);
  month_box = new Fl_Box(kFieldX + 270, on_y, 110, 2 * kRowHeight + 5);
  month_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{on_day_button, on_nth_button}) {
    ui::BindCallback<&RepeatDialog::Update>(*w, *this);
  }
  // Choosing a day chooses the way it is given.
  ui::BindCallback<&RepeatDialog::ChooseDay>(*day_choice, *this);
  ui::BindCallback<&RepeatDialog::ChooseNth>(*nth_choice, *this);
  ui::BindCallback<&RepeatDialog::ChooseNth>(*weekday_choice, *this);
  days->end();

  const int ends_y = on_y + 2 * kRowHeight + 15;
  auto* ends = new Fl_Group(kFieldX, ends_y, kWidth - kFieldX - kMargin, 3 * kRowHeight, "Ends:");
  ends->align(FL_ALIGN_LEFT_TOP);
  ends_never_button = new Fl_Round_Button(kFieldX, ends_y, 80, kRowHeight, "&Never");
  ends_never_button->shortcut(FL_ALT + 'n');
  ends_on_button = new Fl_Round_Button(kFieldX, ends_y + kRowHeight, 75, kRowHeight, "&On");
  ends_on_button->shortcut(FL_ALT + 'o');
  until_input = new FieldInput(kFieldX + 80, ends_y + kRowHeight, 110, kRowHeight, nullptr, 0);
  until_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&RepeatDialog::TypeUntil>(*until_input, *this);
  ends_after_button =
      new Fl_Round_Button(kFieldX, ends_y + 2 * kRowHeight, 75, kRowHeight, "&After");
  ends_after_button->shortcut(FL_ALT + 'a');
  times_input = new FieldInput(kFieldX + 80, ends_y + 2 * kRowHeight, 50, kRowHeight, nullptr, 0);
  times_input->when(FL_WHEN_CHANGED);
  ui::BindCallback<&RepeatDialog::TypeTimes>(*times_input, *this);
  auto* times_label = new Fl_Box(kFieldX + 135, ends_y + 2 * kRowHeight, 50, kRowHeight, "times");
  times_label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  for (Fl_Round_Button* b : {ends_never_button, ends_on_button, ends_after_button}) {
    b->type(FL_RADIO_BUTTON);
    ui::BindCallback<&RepeatDialog::Update>(*b, *this);
  }
  ends->end();

  const int next_y = ends_y + 3 * kRowHeight + 10;
  // The dates are next_box's label, so "Next:" is a box of its own.
  auto* next_label = new Fl_Box(kMargin, next_y, kFieldX - kMargin - 5, kRowHeight, "Next:");
  next_label->align(FL_ALIGN_RIGHT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  next_box = new Fl_Box(kFieldX, next_y, kWidth - kFieldX - kMargin, 2 * kRowHeight);
  next_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

  problem_box = new Fl_Box(kFieldX, next_y + 2 * kRowHeight + 5, kWidth - kFieldX - kMargin, 35);
  problem_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  problem_box->labelsize(13);

  const int buttons_y = next_y + 2 * kRowHeight + 45;
  ok_button = new Fl_Return_Button(kWidth - 200, buttons_y, 90, kButtonHeight, "OK");
  ui::BindCallback<&RepeatDialog::Accept>(*ok_button, *this);
  cancel_button = new Fl_Button(kWidth - 100, buttons_y, 90, kButtonHeight, "Cancel");
  ui::BindCallback<&RepeatDialog::Cancel>(*cancel_button, *this);
  end();
  size(kWidth, buttons_y + kButtonHeight + kMargin);
  resizable(nullptr);
  // Escape and the window's close button cancel.
  ui::BindCallback<&RepeatDialog::Cancel>(*this, *this);

  RepeatRule shown;
  if (rule) shown = *rule;
  SetRule(shown);
}

RepeatRule RepeatDialog::Rule() const {
  RepeatRule rule;
  rule.exdates = exdates_;
  rule.week_start = week_start_;
  const std::optional<int> interval = Count(interval_input->value(), kMostInterval);
  if (!interval) {
    throw Refused("Every: give a number from 1 to " + std::to_string(kMostInterval));
  }
  rule.interval = *interval;
  rule.frequency = static_cast<RepeatFrequency>(std::max(0, unit_choice->value()));
  const Ymd start = DecodeDate(start_);
  switch (rule.frequency) {
    case RepeatFrequency::kDaily:
      break;
    case RepeatFrequency::kWeekly:
      for (int i = 0; i < 7; ++i) {
        if (weekday_checks[i]->value() != 0) rule.weekdays.push_back({0, SundayFirst(i)});
      }
      if (rule.weekdays.empty()) throw Refused("On: choose at least one weekday");
      break;
    case RepeatFrequency::kMonthly:
    case RepeatFrequency::kYearly:
      if (on_nth_button->value() != 0) {
        const int place = nth_choice->value() == kLastPlace ? -1 : nth_choice->value() + 1;
        if (weekday_choice->value() == kWorkingDayItem) {
          for (int d = 1; d <= 5; ++d) rule.weekdays.push_back({0, d});
          rule.set_positions.push_back(place);
        } else {
          rule.weekdays.push_back({place, SundayFirst(weekday_choice->value())});
        }
      } else {
        rule.month_days.push_back(day_choice->value() == kLastDayItem ? -1
                                                                      : day_choice->value() + 1);
      }
      if (rule.frequency == RepeatFrequency::kYearly) rule.months.push_back(start.month);
      break;
  }
  if (ends_on_button->value() != 0) {
    const std::string typed = until_input->value();
    const std::optional<DateValue> until =
        hooks_.read_date ? hooks_.read_date(typed) : ReadIsoDate(typed);
    if (!until) throw Refused("Ends on: '" + Excerpt(typed) + "' is not a date");
    if (*until < start_) {
      throw Refused("Ends on: " + DateText(*until) + " is before the event's date " +
                    DateText(start_));
    }
    rule.until = until;
  } else if (ends_after_button->value() != 0) {
    const std::optional<int> times = Count(times_input->value(), kMostTimes);
    if (!times) {
      throw Refused("Ends after: give a number of times from 1 to " + std::to_string(kMostTimes));
    }
    rule.count = times;
  }
  return Plain(rule, start_);
}

void RepeatDialog::SetRule(const RepeatRule& rule) {
  const Ymd start = DecodeDate(start_);
  exdates_ = rule.exdates;
  week_start_ = rule.week_start;
  interval_input->value(std::to_string(rule.interval).c_str());
  unit_choice->value(static_cast<int>(rule.frequency));

  for (Fl_Check_Button* check : weekday_checks) check->value(0);
  const bool plain_weekdays = std::all_of(rule.weekdays.begin(), rule.weekdays.end(),
                                          [](const RuleWeekday& d) { return d.ordinal == 0; });
  if (rule.frequency == RepeatFrequency::kWeekly && !rule.weekdays.empty() && plain_weekdays) {
    for (const RuleWeekday& d : rule.weekdays) weekday_checks[MondayFirst(d.weekday)]->value(1);
  } else {
    weekday_checks[MondayFirst(WeekdayOfDate(start_))]->value(1);
  }

  // By default the day of start, as the same place among its weekdays.
  day_choice->value(start.day - 1);
  nth_choice->value(std::min((start.day - 1) / 7, 4));
  weekday_choice->value(MondayFirst(WeekdayOfDate(start_)));
  on_day_button->setonly();
  const bool works = rule.weekdays.size() == 5 && plain_weekdays &&
                     std::none_of(rule.weekdays.begin(), rule.weekdays.end(),
                                  [](const RuleWeekday& d) { return d.weekday % 6 == 0; });
  auto place_item = [](int ordinal) { return ordinal < 0 ? kLastPlace : std::min(ordinal, 5) - 1; };
  if (!rule.weekdays.empty() && rule.weekdays[0].ordinal != 0) {
    on_nth_button->setonly();
    nth_choice->value(place_item(rule.weekdays[0].ordinal));
    weekday_choice->value(MondayFirst(rule.weekdays[0].weekday));
  } else if (!rule.set_positions.empty() && (works || rule.weekdays.size() == 1)) {
    on_nth_button->setonly();
    nth_choice->value(place_item(rule.set_positions[0]));
    weekday_choice->value(works ? kWorkingDayItem : MondayFirst(rule.weekdays[0].weekday));
  } else if (!rule.month_days.empty()) {
    const int day = rule.month_days[0];
    day_choice->value(day < 0 ? kLastDayItem : day - 1);
  }

  ends_never_button->setonly();
  until_input->value("");
  times_input->value("");
  if (rule.until) {
    ends_on_button->setonly();
    until_input->value(DateText(*rule.until).c_str());
  } else if (rule.count) {
    ends_after_button->setonly();
    times_input->value(std::to_string(*rule.count).c_str());
  }

  replaced_.clear();
  try {
    if (Rule() != Plain(rule, start_)) {
      replaced_ =
          "This repeat has parts these fields cannot show: OK replaces it with what they "
          "show.";
    }
  } catch (const Error&) {
    replaced_ = "This repeat has parts these fields cannot show.";
  }
  Update();
}

std::string RepeatDialog::DateText(DateValue date) const {
  return hooks_.date_text ? hooks_.date_text(date) : WriteIsoDate(date);
}

void RepeatDialog::ChooseDay() {
  on_day_button->setonly();
  Update();
}

void RepeatDialog::ChooseNth() {
  on_nth_button->setonly();
  Update();
}

void RepeatDialog::TypeUntil() {
  ends_on_button->setonly();
  Update();
}

void RepeatDialog::TypeTimes() {
  ends_after_button->setonly();
  Update();
}

void RepeatDialog::Update() {
  const auto frequency = static_cast<RepeatFrequency>(std::max(0, unit_choice->value()));
  const bool weekly = frequency == RepeatFrequency::kWeekly;
  const bool by_period =
      frequency == RepeatFrequency::kMonthly || frequency == RepeatFrequency::kYearly;
  Fl_Widget* weekday_group = weekday_checks[0]->parent();
  Fl_Widget* day_group = on_day_button->parent();
  if (weekly) {
    weekday_group->show();
  } else {
    weekday_group->hide();
  }
  if (by_period) {
    day_group->show();
  } else {
    day_group->hide();
  }
  month_label_ = frequency == RepeatFrequency::kYearly
                     ? std::string("of ") + kMonths[DecodeDate(start_).month - 1]
                     : "of the month";
  month_box->label(month_label_.c_str());

  next_.clear();
  std::string problem;
  try {
    const RepeatRule rule = Rule();
    if (hooks_.next_dates) {
      const std::vector<DateValue> dates = hooks_.next_dates(rule, start_, 3);
      for (const DateValue date : dates) {
        if (!next_.empty()) next_ += ", ";
        next_ += std::string(WeekdayName(date)) + " " + DateText(date);
      }
      if (dates.empty()) next_ = "none: the repeat ends before it begins";
    }
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kInvalidInput) throw;
    problem = e.what();
  }
  next_label_ = LabelText(next_);
  next_box->label(next_label_.c_str());
  ShowProblem(problem);
}

void RepeatDialog::ShowProblem(std::string problem) {
  problem_ = std::move(problem);
  // While nothing is wrong, the note on a rule the fields do not show whole.
  problem_label_ = LabelText(problem_.empty() ? replaced_ : problem_);
  problem_box->labelcolor(problem_.empty() ? FL_FOREGROUND_COLOR : kProblemInk);
  problem_box->label(problem_label_.c_str());
  redraw();
}

void RepeatDialog::ShowError(const Error& e) { ShowProblem(ExplainError(e)); }

void RepeatDialog::Accept() {
  Update();
  if (!problem_.empty()) {
    fl_beep();
    return;
  }
  chosen_ = Rule();
  done_ = true;
  hide();
}

void RepeatDialog::Cancel() {
  chosen_.reset();
  done_ = true;
  hide();
}

std::optional<RepeatRule> RepeatDialog::Run(Fl_Window* parent) {
  if (parent != nullptr) {
    position(parent->x() + std::max(0, (parent->w() - w()) / 2),
             parent->y() + std::max(0, (parent->h() - h()) / 2));
  }
  set_modal();
  show();
  interval_input->take_focus();
  done_ = false;
  chosen_.reset();
  while (!done_ && shown()) Fl::wait(1e20);
  hide();
  return chosen_;
}

}  // namespace brimday::editor
