#ifndef BRIMDAY_UI_NOTICE_DIALOG_H_
#define BRIMDAY_UI_NOTICE_DIALOG_H_

#include <FL/fl_draw.H>  // brings in X.h, whose mouse-button macros are undone below

#include <string>

#include "ui/button.h"
#include "ui/form.h"

// X.h names the mouse buttons Button1..Button5 as macros; the dialog's
// buttons keep their own names. X.h has include guards, so the macros do not
// come back once this header has been read.
#undef Button1
#undef Button2

namespace brimday::ui {

class TForm1;

// The event message dialog: one notice at a time, closed with OK or
// Acknowledge. Showing it stops the splash window's timer.
class TForm2 : public Form {
 public:
  TForm2(Application& app, TForm1& form1);

  // True when the dialog was last closed with Acknowledge, false when with
  // OK. Only the button handlers set it; it keeps its value between showings.
  bool AckChosen = false;

  PushButton* Button1 = nullptr;  // "OK"
  PushButton* Button2 = nullptr;  // "Acknowledge"

  // Sets the notice text, lines separated by CR (the caption of Label1), and
  // makes the dialog as tall as it takes to show the text whole.
  void SetLabel1Caption(std::string text);

  void Button1Click();
  void Button2Click();
  void FormActivate() override;

 protected:
  void draw() override;
  void BeforeModalShow() override;
  Fl_Widget* FocusOnShow() override { return last_focus_; }
  void BeforeClose() override;

 private:
  TForm1& form1_;
  std::string label1_caption_;
  // Placed at the first showing; later showings keep the place.
  bool placed_ = false;
  // This showing moved the dialog up from kept_y_ to fit its text.
  bool moved_up_ = false;
  int kept_y_ = 0;
  Fl_Widget* last_focus_ = nullptr;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_NOTICE_DIALOG_H_
