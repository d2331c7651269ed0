#ifndef BRIMDAY_EDITOR_EVENT_DIALOG_H_
#define BRIMDAY_EDITOR_EVENT_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/event_input.h"
#include "eventfile/error.h"
#include "eventfile/text_forms.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Group;
class Fl_Input;
class Fl_Return_Button;
class Fl_Round_Button;

namespace brimday::editor {

class NoticePreview;
class RepeatDialog;

// The Add and Edit dialog: date (typed, or picked from a calendar with the
// button beside it, F4 or Alt+Down), repeats (one of the four kinds, or
// More... (Alt+E) for any other repeat, said in words beside it), warning days (typed, or
// stepped with the buttons beside them or Up and Down), message with a live
// preview of the notice, and for Edit the acknowledged box. Each field shows
// what it is given as it stands: a value no one could type (-5 warning days,
// two kind flags) stays until the user changes that field, and a typed value
// is never clamped or cut.
//
// Keys as in any desktop dialog: Tab and Shift+Tab move between the fields,
// the repeats buttons being one stop whose choice the arrow keys move; Alt
// and a label's underlined letter goes to that field (a plain letter never
// does); Enter in any field is OK, Escape is Cancel.
//
// Why a field cannot be taken is said under that field, and only there, as
// the user types; it goes when the field is mended. OK with such a field
// goes to it instead of saving. A refusal of the save itself (the file
// locked, changed meanwhile) is said above the buttons, and the dialog stays
// open with the input as it was. The dialog grows downward when a remark
// needs more lines than it has room for. Cancel, Escape or closing the
// window changes nothing.
class EventDialog : public Fl_Double_Window {
 public:
  struct Hooks {
    // What the dialog says about the input as it stands.
    std::function<InputPreview(const EventInput&)> preview;
    // Stores the input. Returns an empty text when done (the dialog closes),
    // otherwise why not (shown in the dialog, which stays open).
    std::function<std::string(const EventInput&)> save;
    // The date typed, when it reads (the calendar opens on it).
    std::function<std::optional<DateValue>(const std::string&)> read_date;
    // A date picked from the calendar as the date field shows it;
    // YYYY-MM-DD when unset.
    std::function<std::string(DateValue)> date_text;
    // More...: the first n dates a repeat falls on from start, for its
    // dialog's preview, and a repeat in words, said beside Repeats.
    std::function<std::vector<DateValue>(const RepeatRule&, DateValue start, int n)> next_dates;
    std::function<std::string(const RepeatRule&, DateValue start)> rule_words;
  };

  // acknowledged_box: shows the acknowledged check box (Edit).
  EventDialog(const char* title, const EventInput& input, bool acknowledged_box,
              DateValue today, Hooks hooks);

  // Shows the dialog modally over parent (may be null) and returns once it is
  // closed: true when the input was saved.
  bool Run(Fl_Window* parent);

  EventInput Input() const;
  void SetInput(const EventInput& input);

  // Opens the calendar under the date field and puts the picked date in it.
  void PickDate();
  // More...: opens the repeat dialog on the repeat chosen, from the date
  // field's day (today when it does not read). A repeat it gives that one
  // of the four kinds holds chooses that kind; any other is kept, the kinds
  // unchosen, and said beside Repeats. Cancel leaves the repeat as it was.
  void ChooseRepeat();
  // Runs with More...'s dialog just before it shows (a seam for tests).
  std::function<void(RepeatDialog&)> on_repeat_dialog;

  // Steps the warning days by delta, into the range a person may give.
  void StepWarnDays(int delta);
  void Accept();
  void Cancel();

  // Why the save was refused (or an action failed); empty when it was not.
  const std::string& Problem() const { return problem_; }

  // The error display of the dialog's actions: an exception an action lets
  // out ends it, and the dialog says why (ExplainError) where it says why
  // the save was refused. The dialog stays open.
  void ShowError(const Error& e);

  // The widgets, for tests.
  Fl_Input* date_input = nullptr;
  Fl_Button* calendar_button = nullptr;
  Fl_Box* remark_box = nullptr;  // under the date
  // In the remark's place while there is none: the day the date field
  // reads as, and a few ways to say a date.
  Fl_Box* date_hint_box = nullptr;
  Fl_Group* repeats_group = nullptr;
  Fl_Round_Button* repeats_buttons[4] = {};
  Fl_Button* more_button = nullptr;  // More...
  Fl_Box* rule_box = nullptr;        // the repeat in words, under More...
  Fl_Box* kind_remark_box = nullptr;
  Fl_Input* warn_input = nullptr;
  Fl_Button* warn_up_button = nullptr;
  Fl_Button* warn_down_button = nullptr;
  Fl_Box* warn_remark_box = nullptr;
  Fl_Check_Button* acknowledged_check = nullptr;
  Fl_Box* notice_day_box = nullptr;  // above the preview
  NoticePreview* preview = nullptr;
  Fl_Input* message_input = nullptr;
  Fl_Box* message_remark_box = nullptr;
  Fl_Box* problem_box = nullptr;  // above the buttons
  Fl_Return_Button* ok_button = nullptr;
  Fl_Button* cancel_button = nullptr;

  int handle(int event) override;

 private:
  void Update();
  // Places the rows under each other, each remark as tall as its text, and
  // fits the dialog's height to them.
  void Layout();
  void ShowProblem(std::string problem);

  DateValue today_;
  Hooks hooks_;
  // The labels' texts (the boxes show them, without copies).
  std::string remark_, kind_remark_, warn_remark_, message_remark_, notice_day_, problem_;
  std::string problem_label_;
  std::string date_hint_;
  // The repeat More... chose (or the series' own, rule_ unset), in words.
  std::optional<RepeatRule> rule_;
  std::string rule_words_, rule_label_;
  bool acceptable_ = false;
  bool date_problem_ = false;  // the date's remark is a refusal, not a note
  // OK was pressed: an empty message is now worth a word.
  bool tried_ = false;
  bool saved_ = false;
  bool done_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_DIALOG_H_
