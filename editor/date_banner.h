#ifndef BRIMDAY_EDITOR_DATE_BANNER_H_
#define BRIMDAY_EDITOR_DATE_BANNER_H_

// The line above the event table that tells a person whose language has
// changed why every row is red, with the one button that mends it.

#include <FL/Fl_Group.H>

#include <string>

class Fl_Box;
class Fl_Button;

namespace brimday::editor {

class DateBanner : public Fl_Group {
 public:
  // Its height: one line of text beside the button.
  static constexpr int kHeight = 34;

  // x, y, w: where it goes; it takes kHeight. Hidden until Say.
  DateBanner(int x, int y, int w);

  // Shows it, with the sentence for dates written with written that the language
  // writes with read: "These dates were written with '/'; your language
  // writes '.'."
  void Say(char written, char read);
  // Hides it, its sentence emptied.
  void Clear();
  // The sentence it shows; empty once cleared.
  const std::string& Text() const { return text_; }

  Fl_Box* sentence = nullptr;
  Fl_Button* rewrite_button = nullptr;  // "Rewrite the dates"

 private:
  std::string text_;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_DATE_BANNER_H_
