#ifndef BRIMDAY_UI_NOTICE_DRAWING_H_
#define BRIMDAY_UI_NOTICE_DRAWING_H_

#include <string_view>

namespace brimday::ui {

// The notice dialog's client size when its text fits the label; a taller
// text makes it taller, never wider.
inline constexpr int kNoticeWidth = 263;
inline constexpr int kNoticeHeight = 151;
// The top of the OK and Acknowledge buttons in a notice kNoticeHeight tall;
// in a taller one they are as much lower.
inline constexpr int kNoticeButtonTop = 116;

// The height of the notice that shows text (lines separated by CR) whole:
// kNoticeHeight, or more by as much as the text, its lines wider than the
// label broken at spaces, is taller than the label; at most max_height
// (lines below are then cut off), and never less than kNoticeHeight. Sets
// the current font.
int NoticeHeight(std::string_view text, int max_height);

// The tallest a notice may be: the height of the primary screen's work area.
int NoticeMaxHeight();

// Paints the dialog's panel, heading and notice text with its top-left
// corner at x, y, height tall (from NoticeHeight), in the current drawing
// surface; the buttons are not painted. The dialog and every preview of a
// notice use it, so a preview shows exactly what the dialog will.
void DrawNotice(std::string_view text, int x, int y, int height);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_NOTICE_DRAWING_H_
