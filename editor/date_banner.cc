#include "editor/date_banner.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include "editor/desktop_look.h"

namespace brimday::editor {

namespace {

constexpr int kButtonWidth = 150;
// A pale yellow, as a note stuck above the table: seen, not alarming.
constexpr Fl_Color kBannerColor = 0xFFF4C000;

}  // namespace

DateBanner::DateBanner(int x, int y, int w) : Fl_Group(x, y, w, kHeight) {
  box(FL_BORDER_BOX);
  color(kBannerColor);
  sentence = new Fl_Box(x + 6, y + 3, w - kButtonWidth - 18, kHeight - 6);
  sentence->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  sentence->labelsize(13);
  sentence->labelfont(FL_HELVETICA_BOLD);
  sentence->labelcolor(kProblemInk);
  rewrite_button = new Fl_Button(x + w - kButtonWidth - 4, y + 3, kButtonWidth, kHeight - 6,
                                 "Rewrite the dates");
  rewrite_button->tooltip(
      "Write every date again in your language's form, as brimday-events check --fix-dates "
      "does (Ctrl+Z undoes it)");
  resizable(sentence);
  end();
  hide();
}

void DateBanner::Say(char written, char read) {
  text_ = std::string("These dates were written with '") + written + "'; your language writes '" +
          read + "'.";
  sentence->copy_label(text_.c_str());
  copy_tooltip(text_.c_str());
  show();
  redraw();
}

void DateBanner::Clear() {
  text_.clear();
  sentence->label(nullptr);
  hide();
}

}  // namespace brimday::editor
