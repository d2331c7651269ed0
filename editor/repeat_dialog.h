#ifndef BRIMDAY_EDITOR_REPEAT_DIALOG_H_
#define BRIMDAY_EDITOR_REPEAT_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/repeat_rule.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Input;
class Fl_Return_Button;
class Fl_Round_Button;

namespace brimday::editor {

// The Repeats "More..." dialog: a repeat for an event whose first date is
// start, as a person chooses one:
//   Every [N] [days|weeks|months|years]
//   weekly: on which weekdays (start's checked when the rule names none);
//   monthly, yearly: on day [1st..31st|last] of the month, or on the
//     [1st..5th|last] [Monday..Sunday|weekday]; yearly in start's month;
//   Ends: never, on [date], or after [N] times;
//   and the next three dates the repeat falls on, from the injected
//   next_dates, below them.
// The parts that only restate start (its weekday, its day of the month)
// are left out of the rule, so that a plain repeat stays one a record can
// hold (PlainKindOf). The event's left-out dates are kept as given. A rule
// the fields cannot show (two months, a day chosen among others) is shown
// as near as they can and the dialog says that OK replaces it.
//
// A field that does not make a repeat (no number, a date that does not
// read, an end before start) is said above the buttons as it is typed, and
// OK then stays open. Cancel, Escape or closing the window gives nothing.
class RepeatDialog : public Fl_Double_Window {
 public:
  struct Hooks {
    // The first n dates rule falls on from start (libical's expansion).
    std::function<std::vector<DateValue>(const RepeatRule&, DateValue start, int n)> next_dates;
    // The end date typed, when it reads.
    std::function<std::optional<DateValue>(const std::string&)> read_date;
    // A date as the dialog shows it (the end field, the next dates);
    // YYYY-MM-DD when unset.
    std::function<std::string(DateValue)> date_text;
  };

  // rule: the repeat to show; nullopt shows every week from start.
  RepeatDialog(DateValue start, const std::optional<RepeatRule>& rule, Hooks hooks);

  // Shows the dialog modally over parent (may be null) and returns once it
  // is closed: the rule chosen with OK, nullopt when cancelled.
  std::optional<RepeatRule> Run(Fl_Window* parent);

  // The rule the fields make. Throws Error of kind kInvalidInput with the
  // sentence the dialog shows when they make none.
  RepeatRule Rule() const;
  void SetRule(const RepeatRule& rule);

  void Accept();
  void Cancel();

  // What the dialog says is wrong with the fields; empty when nothing.
  const std::string& Problem() const { return problem_; }
  // The next dates as shown: "Friday 22/01/2027, Friday 05/02/2027, ...".
  const std::string& NextDates() const { return next_; }
  // The error display of the dialog's actions, above the buttons.
  void ShowError(const Error& e);

  // The widgets, for tests.
  Fl_Input* interval_input = nullptr;
  Fl_Choice* unit_choice = nullptr;         // days, weeks, months, years
  Fl_Check_Button* weekday_checks[7] = {};  // Monday first
  Fl_Round_Button* on_day_button = nullptr;
  Fl_Choice* day_choice = nullptr;  // 1st..31st, last
  Fl_Round_Button* on_nth_button = nullptr;
  Fl_Choice* nth_choice = nullptr;      // 1st..5th, last
  Fl_Choice* weekday_choice = nullptr;  // Monday..Sunday, weekday
  Fl_Box* month_box = nullptr;          // "of March", yearly
  Fl_Round_Button* ends_never_button = nullptr;
  Fl_Round_Button* ends_on_button = nullptr;
  Fl_Input* until_input = nullptr;
  Fl_Round_Button* ends_after_button = nullptr;
  Fl_Input* times_input = nullptr;
  Fl_Box* next_box = nullptr;
  Fl_Box* problem_box = nullptr;
  Fl_Return_Button* ok_button = nullptr;
  Fl_Button* cancel_button = nullptr;

 private:
  void Update();
  void ShowProblem(std::string problem);
  std::string DateText(DateValue date) const;
  // A choice or a field typed in also chooses the button it belongs to.
  void ChooseDay();
  void ChooseNth();
  void TypeUntil();
  void TypeTimes();

  DateValue start_;
  Hooks hooks_;
  // What the fields do not show, kept from the rule given.
  std::vector<DateValue> exdates_;
  int week_start_ = 1;
  std::string replaced_;  // the note that OK replaces a rule not shown whole
  std::string problem_, problem_label_, next_, next_label_, month_label_;
  std::optional<RepeatRule> chosen_;
  bool done_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_REPEAT_DIALOG_H_
