#include "editor/remark_box.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "editor/desktop_look.h"

namespace brimday::editor {

Fl_Box* RemarkBox(int x, int y, int width) {
  auto* box = new Fl_Box(x, y, width, 0);
  box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  box->labelsize(kRemarkSize);
  box->labelcolor(kProblemInk);
  return box;
}

int LabelHeight(const Fl_Widget& box) {
  const char* text = box.label();
  if (text == nullptr || *text == '\0') return 0;
  fl_font(box.labelfont(), box.labelsize());
  // The label is drawn 3 pixels in from each side.
  int w = box.w() - 6, h = 0;
  fl_measure(text, w, h, 1);
  return h;
}

int PlaceRemark(Fl_Box& box, int y, int min_height) {
  const int height = std::max(min_height, LabelHeight(box));
  box.resize(box.x(), y, box.w(), height);
  return y + height;
}

}  // namespace brimday::editor
