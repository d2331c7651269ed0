#ifndef BRIMDAY_UI_DRAWING_H_
#define BRIMDAY_UI_DRAWING_H_

#include <FL/Enumerations.H>

#include <cstddef>
#include <functional>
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

// Breaks a line that is wider than width into pieces no wider than width,
// each its own line: at a run of spaces, which is dropped, and inside a word
// only when the word alone is wider than width, then between characters,
// never inside a UTF-8 character. A line no wider than width (and no longer
// than 1024 bytes) comes back whole and untouched. A piece holds at least
// one character, and at most 1024 bytes whatever their width (characters of
// no width would otherwise make a piece without end). char_width(bytes) is
// the width of one character; a tab moves on to the next multiple of
// tab_stop from the start of its piece. Keeps at most max_pieces pieces and
// walks no further than the spaces after the last one, so a line of any
// length breaks at once.
std::vector<LabelLine> BreakLabelLine(const LabelLine& line, double width, double tab_stop,
                                      const std::function<double(std::string_view)>& char_width,
                                      std::size_t max_pieces);

// The lines of caption (as SplitLabel gives them) in the current font, each
// wider than width broken as BreakLabelLine does; at most max_lines lines.
std::vector<LabelLine> WrapLabel(std::string_view caption, int width, bool prefix,
                                 std::size_t max_lines);

enum class Align { kLeft, kCenter };

// Draws lines as DrawLabel draws the lines of its caption.
void DrawLabelLines(const std::vector<LabelLine>& lines, int x, int y, int w, int h, Align align,
                    bool clip);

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
