#ifndef BRIMDAY_UI_BUTTON_H_
#define BRIMDAY_UI_BUTTON_H_

#include <FL/Fl_Button.H>

#include <string>

namespace brimday::ui {

// A push button in the classic desktop look: grey face, two-pixel raised
// frame, a dotted focus rectangle, a greyed caption when disabled. Enter or
// Space presses it while it has the focus; a click presses it and gives it
// the focus. Its caption is drawn as text: "&" marks an underlined character,
// and nothing else is special.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h, const char* caption);

  const std::string& Caption() const { return caption_; }

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  std::string caption_;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_BUTTON_H_
