#ifndef BRIMDAY_EDITOR_EVENT_DIALOG_H_
#define BRIMDAY_EDITOR_EVENT_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <optional>
#include <string>

#include "editor/event_input.h"
#include "eventfile/error.h"
#include "eventfile/text_forms.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Input;
class Fl_Return_Button;
class Fl_Round_Button;

namespace brimday::editor {

class NoticePreview;

// The Add and Edit dialog: date (typed, or picked from a calendar with the
// button beside it, F4 or Alt+Down), repeats, warning days (typed, or
// stepped with the buttons beside them or Up and Down), message with a live
// preview of the notice, and for Edit the acknowledged box. Each field shows
// what it is given as it stands: a value no one could type (-5 warning days,
// two kind flags) stays until the user changes that field, and a typed value
// is never clamped or cut: the preview's remarks say why it cannot be taken.
// OK hands the input to Save; a refusal is shown in the dialog, which stays
// open with the input as it was. Cancel, Escape or closing the window
// changes nothing.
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
  // Steps the warning days by delta, into the range a person may give.
  void StepWarnDays(int delta);
  void Accept();
  void Cancel();

  const std::string& Problem() const { return problem_; }

  // The error display of the dialog's actions: an exception an action lets
  // out ends it, and the dialog says why (ExplainError) where it says why
  // its input was refused. The dialog stays open.
  void ShowError(const Error& e);

  // The widgets, for tests.
  Fl_Input* date_input = nullptr;
  Fl_Button* calendar_button = nullptr;
  Fl_Round_Button* repeats_buttons[4] = {};
  Fl_Input* warn_input = nullptr;
  Fl_Button* warn_up_button = nullptr;
  Fl_Button* warn_down_button = nullptr;
  Fl_Box* warn_remark_box = nullptr;
  Fl_Input* message_input = nullptr;
  Fl_Check_Button* acknowledged_check = nullptr;
  NoticePreview* preview = nullptr;
  Fl_Box* remark_box = nullptr;
  Fl_Box* problem_box = nullptr;
  Fl_Return_Button* ok_button = nullptr;
  Fl_Button* cancel_button = nullptr;

  int handle(int event) override;

 private:
  void Update();
  void ShowProblem(std::string problem);

  DateValue today_;
  Hooks hooks_;
  std::string remark_;
  std::string warn_remark_;
  std::string problem_;
  bool saved_ = false;
  bool done_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_DIALOG_H_
