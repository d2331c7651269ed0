#ifndef BRIMDAY_UI_NOTICE_DRAWING_H_
#define BRIMDAY_UI_NOTICE_DRAWING_H_

#include <string_view>

namespace brimday::ui {

// The notice dialog's client size.
inline constexpr int kNoticeWidth = 263;
inline constexpr int kNoticeHeight = 151;

// Paints the dialog's panel, heading and notice text (lines separated by CR)
// with its top-left corner at x, y, in the current drawing surface; the
// buttons are not painted. The dialog and every preview of a notice use it,
// so a preview shows exactly what the dialog will.
void DrawNotice(std::string_view text, int x, int y);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_NOTICE_DRAWING_H_
