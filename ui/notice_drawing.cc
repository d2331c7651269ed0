#include "ui/notice_drawing.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/drawing.h"
#include "ui/fonts.h"

namespace brimday::ui {

namespace {

// Label1, the notice text, in a notice kNoticeHeight tall.
constexpr int kLabelLeft = 8;
constexpr int kLabelTop = 40;
constexpr int kLabelWidth = 245;
constexpr int kLabelHeight = 73;
// Everything but the label's height: the heading above it, the buttons below.
constexpr int kAroundLabel = kNoticeHeight - kLabelHeight;

void SetLabelFont() { fl_font(FontOf(Face::kSans), 13); }

// The lines of text that a label label_height tall shows, at least in part.
std::size_t LinesShown(int label_height) {
  return static_cast<std::size_t>(label_height / std::max(1, fl_height()) + 1);
}

}  // namespace

int NoticeHeight(std::string_view text, int max_height) {
  fl_open_display();
  SetLabelFont();
  const int max_label = std::max(kLabelHeight, max_height - kAroundLabel);
  const std::size_t lines = WrapLabel(text, kLabelWidth, true, LinesShown(max_label)).size();
  const int label = std::clamp(static_cast<int>(lines) * fl_height(), kLabelHeight, max_label);
  return label + kAroundLabel;
}

int NoticeMaxHeight() {
  fl_open_display();
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_work_area(x, y, w, h, 0);
  return h;
}

void DrawNotice(std::string_view text, int x, int y, int height) {
  height = std::max(height, kNoticeHeight);
  // Panel1: navy with a raised outer bevel.
  fl_color(kNavy);
  fl_rectf(x, y, kNoticeWidth, height);
  DrawRaisedBevel(x, y, kNoticeWidth, height, 2);
  // Label1: the notice, transparent over the panel, its lines wider than
  // the label broken at spaces.
  const int label_height = height - kAroundLabel;
  SetLabelFont();
  fl_color(kWhite);
  DrawLabelLines(WrapLabel(text, kLabelWidth, true, LinesShown(label_height)), x + kLabelLeft,
                 y + kLabelTop, kLabelWidth, label_height, Align::kCenter, true);
  // Label2: the heading on its own navy box.
  fl_color(kNavy);
  fl_rectf(x + 44, y + 8, 152, 20);
  fl_font(FontOf(Face::kSansBold), 16);
  fl_color(kYellow);
  DrawLabel("EVENT MESSAGE", x + 44, y + 8, 152, 20, Align::kLeft, true, true);
  // Bevel1: a sunken one-pixel frame around the heading.
  DrawFrame(x + 2, y + 2, 259, 31, kShadow, kHighlight);
}

}  // namespace brimday::ui
