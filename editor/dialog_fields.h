#ifndef BRIMDAY_EDITOR_DIALOG_FIELDS_H_
#define BRIMDAY_EDITOR_DIALOG_FIELDS_H_

// The fields of the Add and Edit dialog whose keys differ from FLTK's own:
// what Alt, Up, Down and the arrow keys do in them.

#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Secret_Input.H>

namespace brimday::editor {

class EventDialog;

// Whether the key being handled comes without Alt, Ctrl, Shift or Meta.
bool NoModifiers();

// A text field whose Alt key, like Tab, selects its text for typing over.
class FieldInput : public Fl_Input {
 public:
  FieldInput(int x, int y, int w, int h, const char* label, char letter)
      : Fl_Input(x, y, w, h, label) {
    if (letter != 0) shortcut(FL_ALT + letter);
  }

  int handle(int event) override;
};

// A password's field: its text shown as dots, and Alt and its letter go to
// it as to a FieldInput. Wipe() zeroes the text it holds before letting it
// go, as the field's end does.
class SecretFieldInput : public Fl_Secret_Input {
 public:
  SecretFieldInput(int x, int y, int w, int h, const char* label, char letter)
      : Fl_Secret_Input(x, y, w, h, label) {
    if (letter != 0) shortcut(FL_ALT + letter);
  }
  ~SecretFieldInput() override { Wipe(); }
  SecretFieldInput(const SecretFieldInput&) = delete;
  SecretFieldInput& operator=(const SecretFieldInput&) = delete;

  int handle(int event) override;
  // Zeroes the field's text and empties it. Text deleted while it was typed,
  // which the toolkit keeps for its undo where no one can reach it, is not
  // zeroed.
  void Wipe();
};

// The warning days' field: Up and Down step the number, as the buttons
// beside it do, where a text field would move the cursor.
class WarnDaysInput : public FieldInput {
 public:
  WarnDaysInput(int x, int y, int w, int h, const char* label, char letter, EventDialog& dialog)
      : FieldInput(x, y, w, h, label, letter), dialog_(dialog) {}

  int handle(int event) override;

 private:
  EventDialog& dialog_;
};

// The repeats buttons as one stop of Tab: the focus comes in on the chosen
// button (the first when none is chosen), the arrow keys choose the one
// before or after it, and Tab goes on to the next field.
class RepeatsGroup : public Fl_Group {
 public:
  RepeatsGroup(int x, int y, int w, int h, const char* label) : Fl_Group(x, y, w, h, label) {}

  int handle(int event) override;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_DIALOG_FIELDS_H_
