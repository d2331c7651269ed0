#include "ui/notice_drawing.h"

#include <FL/fl_draw.H>

#include "ui/drawing.h"
#include "ui/fonts.h"

namespace brimday::ui {

void DrawNotice(std::string_view text, int x, int y) {
  // Panel1: navy with a raised outer bevel.
  fl_color(kNavy);
  fl_rectf(x, y, kNoticeWidth, kNoticeHeight);
  DrawRaisedBevel(x, y, kNoticeWidth, kNoticeHeight, 2);
  // Label1: the notice, transparent over the panel.
  fl_font(FontOf(Face::kSans), 13);
  fl_color(kWhite);
  DrawLabel(text, x + 8, y + 40, 245, 73, Align::kCenter, true, true);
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
