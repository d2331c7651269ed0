#ifndef BRIMDAY_UI_ERROR_BOX_H_
#define BRIMDAY_UI_ERROR_BOX_H_

#include <FL/Fl_Double_Window.H>

#include <string>
#include <string_view>
#include <vector>

#include "ui/button.h"

namespace brimday::ui {

// message with a full stop added when its last byte sorts after "." in byte
// order ("ends in a letter" gets one; "ends in !" or "ends in ." does not).
std::string WithFullStop(std::string_view message);

// Breaks text into lines no wider than width pixels in the current font: at
// spaces where possible, inside a word only when the word alone is too wide
// (or a line would pass 1024 bytes); CR and LF start a new line. Keeps at
// most max_lines lines; when text is left over, the last one ends in "...".
// One pass over the bytes it keeps, each character measured once, so a
// message of any length wraps at once.
std::vector<std::string> WrapText(std::string_view text, int width, std::size_t max_lines);

// The application's error box: the message beside an error icon, an "OK"
// button, the application's title as caption. The message is drawn as plain
// text ("@" and "&" are ordinary characters), broken into lines at spaces;
// a message too long for the screen shows as many lines as fit, the last
// ending in "...".
class ErrorBox : public Fl_Double_Window {
 public:
  ErrorBox(const std::string& title, std::string message);
  ~ErrorBox() override;

  // Shows the box modally, centred on the screen, and returns when the user
  // has pressed OK, Enter, Space or Escape, or closed it. owner: the window
  // of another program it belongs to (SetOwner); empty: none.
  void ShowModal(const std::string& owner = "");

  const std::string& Message() const { return message_; }
  // The box being shown, if any (the innermost one).
  static ErrorBox* Current() { return current_; }
  // Presses OK.
  void Dismiss() noexcept { hide(); }

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  std::string title_;
  std::string message_;
  std::vector<std::string> lines_;
  PushButton* ok_ = nullptr;
  ErrorBox* outer_ = nullptr;
  static ErrorBox* current_;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_ERROR_BOX_H_
