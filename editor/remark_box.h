#ifndef BRIMDAY_EDITOR_REMARK_BOX_H_
#define BRIMDAY_EDITOR_REMARK_BOX_H_

// The remarks the window's dialogs show under a field (what is wrong with
// it, in the problem's ink), as tall as their words.

#include <FL/Fl_Box.H>

namespace brimday::editor {

// The size of a remark's letters.
inline constexpr int kRemarkSize = 12;

// A remark's box at x, y, width wide, empty until its label is set.
Fl_Box* RemarkBox(int x, int y, int width);

// The height box's label needs at the box's width; 0 for none.
int LabelHeight(const Fl_Widget& box);

// Places box at y with at least min_height, as tall as its label needs;
// returns the y under it.
int PlaceRemark(Fl_Box& box, int y, int min_height = 0);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_REMARK_BOX_H_
