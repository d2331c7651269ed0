#ifndef BRIMDAY_UI_DRAWING_H_
#define BRIMDAY_UI_DRAWING_H_

#include <FL/Enumerations.H>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brimday::ui {

// Colours as FLTK RGB values (0xRRGGBB00).
inline constexpr Fl_Color kNavy = 0x00008000;
inline constexpr Fl_Color kYellow = 0xFFFF0000;
inline constexpr Fl_Color kWhite = 0xFFFFFF00;
inline constexpr Fl_Color kGrey = 0x80808000;
inline constexpr Fl_Color kButtonFace = 0xC0C0C000;
// The 3-D colours of bevels and frames: the classic desktop's highlight
// (white) and shadow (grey 128).
inline constexpr Fl_Color kHighlight = kWhite;
inline constexpr Fl_Color kShadow = kGrey;

// One pixel ring inside x, y, w, h: the top and left edges in top_left, the
// right and bottom edges (with the top-right and bottom-left corners) in
// bottom_right.
void DrawFrame(int x, int y, int w, int h, Fl_Color top_left, Fl_Color bottom_right);
// width rings, each inside the last: a raised bevel (highlight at top left)
// or a lowered one (shadow at top left).
void DrawRaisedBevel(int x, int y, int w, int h, int width);
void DrawLoweredBevel(int x, int y, int w, int h, int width);

// One line of label text as it is drawn: the visible bytes (tabs kept) and
// the byte offsets of the characters drawn underlined.
struct LabelLine {
  std::string text;
  std::vector<std::size_t> underlined;
};

// Splits a caption into its lines: each carriage return starts a new line.
// With prefix, "&" marks the next character as underlined and is not shown,
// and "&&" shows one "&". Nothing else is special.
std::vector<LabelLine> SplitLabel(std::string_view caption, bool prefix);

enum class Align { kLeft, kCenter };

// Draws caption in the current font and colour, lines from the top of the
// box, each centred across its width or starting at its left edge, tabs
// expanded to stops every eight average character widths. With clip, nothing
// is drawn outside the box: a line wider than the box loses both ends when
// centred, and lines below it are cut off. The box's background is left as is.
void DrawLabel(std::string_view caption, int x, int y, int w, int h, Align align, bool prefix,
               bool clip);

// The width of one line of text in the current font, tabs expanded.
int TextLineWidth(std::string_view line);

// Draws one line of text (tabs expanded) with its top-left corner at x, y.
void DrawTextLine(std::string_view line, int x, int y);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_DRAWING_H_
