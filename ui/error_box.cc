/*
 * Shows an error message in a modal window with an icon and an OK button and waits until the
 * window is hidden. The constructor wraps the message in the font it will be drawn with and sizes
 * the window from the resulting lines, so draw() only paints what is already laid out. ShowModal
 * centres the window and runs a nested event loop; boxes opened from within that loop form a stack
 * through current_ and outer_.
 */
#include "ui/error_box.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "ui/callback.h"
#include "ui/desktop.h"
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
constexpr int kTitleBarRoom = 64;

// Bytes in the character that starts at text[i]; an invalid byte counts as one.
std::size_t CharBytes(std::string_view text, std::size_t i) {
  const int n = fl_utf8len1(text[i]);
  // A character cut short by the end of the text counts only the bytes that are left, so callers
  // never read past it.
  return n <= 1 ? 1 : std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - i);
}

}  // namespace

// A line of the box holds at most this many bytes, whatever their width
// (characters of no width would otherwise make a line without end).
constexpr std::size_t kMaxLineBytes = 1024;

// The current font must be set first, as widths are summed character by character. max_lines must
// be at least 1, because a cut text puts its dots on the last line kept.
std::vector<std::string> WrapText(std::string_view text, int width, std::size_t max_lines) {
  std::vector<std::string> lines;
  std::string line, word;  // the line being filled; the word being read
  double line_width = 0, word_width = 0;
  const double space = fl_width(" ", 1);
  auto fits = [&](double w, std::size_t bytes) { return w <= width && bytes <= kMaxLineBytes; };
  auto end_line = [&] {
    lines.push_back(std::move(line));
    line.clear();
    line_width = 0;
  };
  // The word goes after the line, or starts the next one.
  auto place_word = [&] {
    // An empty word, from a second space in a row, still adds a space to a line with text; on an
    // empty line it adds nothing, so leading spaces vanish.
    if (!line.empty() && fits(line_width + space + word_width, line.size() + 1 + word.size())) {
      line += ' ';
      line += word;
      line_width += space + word_width;
    } else {
      if (!line.empty()) end_line();
      line = std::move(word);
      line_width = word_width;
    }
    word.clear();
    word_width = 0;
  };
  std::size_t i = 0;
  while (i < text.size() && lines.size() < max_lines) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == ' ') {
      place_word();
      if (c != ' ') end_line();
      ++i;
      continue;
    }
    const std::size_t n = CharBytes(text, i);
    const double w = fl_width(text.data() + i, static_cast<int>(n));
    if (!line.empty() &&
        !fits(line_width + space + word_width + w, line.size() + 1 + word.size() + n)) {
      // The word no longer fits after the line: it starts the next one.
      end_line();
      // i has not moved: the same character is tried again on an empty line, once the loop has
      // checked the line count.
      continue;
    }
    // line is empty here, or the test above would have ended it, so pushing the piece directly
    // keeps the order. A single character wider than the box is still accepted, which keeps the
    // loop advancing.
    if (!word.empty() && !fits(word_width + w, word.size() + n)) {
      // A word wider than the box is split where it no longer fits.
      lines.push_back(std::move(word));
      word.clear();
      word_width = 0;
      continue;
    }
    word.append(text.data() + i, n);
    word_width += w;
    i += n;
  }
  if (i == text.size()) {
    place_word();
    // When the lines are full and only a final line break was left, no empty line is added and so
    // no dots appear.
    if (lines.size() < max_lines || !line.empty()) end_line();
  }
  // One step can add two lines, the full one and the word before a line break, so the count may
  // pass max_lines.
  if (i < text.size() || lines.size() > max_lines) {
    lines.resize(max_lines);
    std::string& last = lines.back();
    const double dots = fl_width("...", 3);
    while (!last.empty() && TextLineWidth(last) + dots > width) {
      std::size_t cut = last.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
      // Cuts a whole UTF-8 character, since the loop above has stepped back over its continuation
      // bytes.
      last.resize(cut);
    }
    last += "...";
  }
  return lines;
}

namespace {

void DrawErrorIcon(int x, int y) {
  fl_color(FL_BLACK);
  fl_pie(x + 1, y + 1, kIconSize - 2, kIconSize - 2, 0, 360);
  fl_color(0xFF000000);
  fl_pie(x + 2, y + 2, kIconSize - 4, kIconSize - 4, 0, 360);
  fl_color(kWhite);
  fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
  fl_line(x + 10, y + 10, x + 21, y + 21);
  fl_line(x + 21, y + 10, x + 10, y + 21);
  // The line style stays in force for later drawing, so it is put back.
  fl_line_style(FL_SOLID);
}

}  // namespace

ErrorBox* ErrorBox::current_ = nullptr;

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  // Compared as unsigned so that a UTF-8 byte counts as above "." and gets the stop, as letters
  // and digits do; a final "!" or ")" does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

ErrorBox::ErrorBox(const std::string& title, std::string message)
    : Fl_Double_Window(100, 100), title_(title), message_(std::move(message)) {
  fl_open_display();
  fl_font(FontOf(Face::kSans), kTextSize);
  // No taller than the screen, with room for a title bar.
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  // On a screen 768 high this leaves 768 - 129 = 639 pixels, or 42 lines of 15 pixels.
  const int room = sh - (3 * kMargin + kButtonHeight + kTitleBarRoom);
  lines_ = WrapText(message_, kMaxTextWidth,
                    static_cast<std::size_t>(std::max(1, room / std::max(1, fl_height()))));
  int text_width = 0;
  for (const std::string& line : lines_) text_width = std::max(text_width, TextLineWidth(line));
  const int text_height = static_cast<int>(lines_.size()) * fl_height();
  const int content_width = kIconSize + kMargin + text_width;
  const int width = std::max(content_width + 2 * kMargin, kButtonWidth + 2 * kMargin);
  const int top_height = std::max(kIconSize, text_height);
  const int height = kMargin + top_height + kMargin + kButtonHeight + kMargin;
  // Done before the button exists, so that resizing the group cannot move or stretch it.
  size(width, height);
  ok_ = new PushButton((width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth,
                       kButtonHeight, "OK");
  BindCallback<&ErrorBox::Dismiss>(*ok_, *this);
  end();
  box(FL_NO_BOX);
  set_modal();
  copy_label(title_.c_str());
  xclass("Brimday");
}

ErrorBox::~ErrorBox() {
  // Takes the box off the stack if it is destroyed before ShowModal has done so.
  if (current_ == this) current_ = outer_;
}

void ErrorBox::ShowModal(const std::string& owner) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  position(sx + std::max(0, (sw - w()) / 2), sy + std::max(0, (sh - h()) / 2));
  outer_ = current_;
  current_ = this;
  show();
  // Only after show(), as SetOwner does nothing for a window without an X id.
  if (!owner.empty()) SetOwner(*this, owner);
  ok_->take_focus();
  while (shown()) Fl::wait(1e20);
  current_ = outer_;
}

void ErrorBox::draw() {
  // When only the button needs redrawing, the background and text are left alone.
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

}  // namespace brimday::ui
