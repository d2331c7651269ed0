#include "ui/error_box.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "ui/drawing.h"
#include "ui/fonts.h"

namespace brimday::ui {

namespace {

constexpr int kTextSize = 12;
constexpr int kMaxTextWidth = 420;
constexpr int kIconSize = 32;
constexpr int kMargin = 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Breaks text into lines no wider than width: at spaces where possible,
// inside a word only when the word alone is too wide.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", start);
    std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    std::string line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
      std::size_t word_end = paragraph.find(' ', i);
      if (word_end == std::string::npos) word_end = paragraph.size();
      const std::string word = paragraph.substr(i, word_end - i);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (TextLineWidth(joined) <= width || line.empty()) {
        line = joined;
      } else {
        lines.push_back(line);
        line = word;
      }
      // A single word wider than the box is split where it no longer fits.
      while (TextLineWidth(line) > width && line.size() > 1) {
        std::size_t cut = line.size() - 1;
        while (cut > 1 && TextLineWidth(line.substr(0, cut)) > width) --cut;
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
      i = word_end + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void DrawErrorIcon(int x, int y) {
  fl_color(FL_BLACK);
  fl_pie(x + 1, y + 1, kIconSize - 2, kIconSize - 2, 0, 360);
  fl_color(0xFF000000);
  fl_pie(x + 2, y + 2, kIconSize - 4, kIconSize - 4, 0, 360);
  fl_color(kWhite);
  fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
  fl_line(x + 10, y + 10, x + 21, y + 21);
  fl_line(x + 21, y + 10, x + 10, y + 21);
  fl_line_style(FL_SOLID);
}

}  // namespace

ErrorBox* ErrorBox::current_ = nullptr;

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

ErrorBox::ErrorBox(const std::string& title, std::string message)
    : Fl_Double_Window(100, 100), title_(title), message_(std::move(message)) {
  fl_open_display();
  fl_font(FontOf(Face::kSans), kTextSize);
  lines_ = WrapText(message_, kMaxTextWidth);
  int text_width = 0;
  for (const std::string& line : lines_) text_width = std::max(text_width, TextLineWidth(line));
  const int text_height = static_cast<int>(lines_.size()) * fl_height();
  const int content_width = kIconSize + kMargin + text_width;
  const int width = std::max(content_width + 2 * kMargin, kButtonWidth + 2 * kMargin);
  const int top_height = std::max(kIconSize, text_height);
  const int height = kMargin + top_height + kMargin + kButtonHeight + kMargin;
  size(width, height);
  ok_ = new PushButton((width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth,
                       kButtonHeight, "OK");
  ok_->callback(OkClick, this);
  end();
  box(FL_NO_BOX);
  set_modal();
  copy_label(title_.c_str());
  xclass("Brimday");
}

ErrorBox::~ErrorBox() {
  if (current_ == this) current_ = outer_;
}

void ErrorBox::ShowModal() {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  position(sx + std::max(0, (sw - w()) / 2), sy + std::max(0, (sh - h()) / 2));
  outer_ = current_;
  current_ = this;
  show();
  ok_->take_focus();
  while (shown()) Fl::wait(1e20);
  current_ = outer_;
}

void ErrorBox::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_color(kButtonFace);
    fl_rectf(0, 0, w(), h());
    DrawErrorIcon(kMargin, kMargin);
    fl_font(FontOf(Face::kSans), kTextSize);
    fl_color(FL_BLACK);
    const int text_height = static_cast<int>(lines_.size()) * fl_height();
    int y = kMargin + std::max(0, (kIconSize - text_height) / 2);
    for (const std::string& line : lines_) {
      DrawTextLine(line, kMargin + kIconSize + kMargin, y);
      y += fl_height();
    }
  }
  draw_children();
}

int ErrorBox::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_key() == FL_Escape) {
    hide();
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

void ErrorBox::OkClick(Fl_Widget*, void* data) { static_cast<ErrorBox*>(data)->hide(); }

}  // namespace brimday::ui
