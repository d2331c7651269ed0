#ifndef BRIMDAY_EDITOR_QUESTION_DIALOG_H_
#define BRIMDAY_EDITOR_QUESTION_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <string>

class Fl_Box;
class Fl_Button;
class Fl_Return_Button;

namespace brimday::editor {

// A question before a change that cannot be taken back with a click: the
// button that makes the change, and Cancel, which is the default (it has
// the focus, and Enter presses it). Escape and closing the window answer
// Cancel too; Alt and the change button's underlined letter press it.
class QuestionDialog : public Fl_Double_Window {
 public:
  // yes_label: the change button's label, "&" before its letter, which
  // yes_key is.
  QuestionDialog(const char* title, const std::string& question, const char* yes_label,
                 char yes_key);

  // Asks in the middle of parent (null: of the screen) and waits for the
  // answer: true when the change button was pressed.
  bool Ask(Fl_Window* parent);

  Fl_Box* question_box = nullptr;
  Fl_Button* yes_button = nullptr;
  Fl_Return_Button* cancel_button = nullptr;

  void Yes() noexcept { Answer(true); }
  void No() noexcept { Answer(false); }

  int handle(int event) override;

 private:
  void Answer(bool yes) noexcept;

  std::string question_;
  bool answered_ = false;
  bool yes_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_QUESTION_DIALOG_H_
