#include "ui/drawing.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cmath>

namespace brimday::ui {

void DrawFrame(int x, int y, int w, int h, Fl_Color top_left, Fl_Color bottom_right) {
  if (w <= 0 || h <= 0) return;
  const int right = x + w - 1;
  const int bottom = y + h - 1;
  fl_color(top_left);
  fl_xyline(x, y, right - 1);   // top, short of the top-right corner
  fl_yxline(x, y, bottom - 1);  // left, short of the bottom-left corner
  fl_color(bottom_right);
  fl_yxline(right, y, bottom);  // right, with both its corners
  fl_xyline(x, bottom, right);  // bottom, with both its corners
}

void DrawRaisedBevel(int x, int y, int w, int h, int width) {
  for (int i = 0; i < width; ++i) {
    DrawFrame(x + i, y + i, w - 2 * i, h - 2 * i, kHighlight, kShadow);
  }
}

void DrawLoweredBevel(int x, int y, int w, int h, int width) {
  for (int i = 0; i < width; ++i) {
    DrawFrame(x + i, y + i, w - 2 * i, h - 2 * i, kShadow, kHighlight);
  }
}

namespace {

// Bytes in the character that starts at text[i]; an invalid byte counts as one.
std::size_t CharLength(std::string_view text, std::size_t i) {
  const int n = fl_utf8len1(text[i]);
  if (n <= 1) return 1;
  return std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - i);
}

LabelLine ParseLine(std::string_view raw, bool prefix) {
  LabelLine line;
  if (!prefix) {
    line.text = std::string(raw);
    return line;
  }
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      line.text += raw[i++];
      continue;
    }
    if (i + 1 >= raw.size()) break;  // a lone "&" at the end shows nothing
    if (raw[i + 1] == '&') {
      line.text += '&';
      i += 2;
      continue;
    }
    line.underlined.push_back(line.text.size());
    ++i;
    const std::size_t n = CharLength(raw, i);
    line.text.append(raw.substr(i, n));
    i += n;
  }
  return line;
}

// Tab stops every eight average character widths, the average taken from
// the lower-case alphabet as desktop toolkits do.
double TabStop() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const double average = std::floor(fl_width(kAlphabet) / 52.0 + 0.5);
  return 8.0 * std::max(1.0, average);
}

// Text is measured and drawn in runs of at most this many bytes: the X
// server refuses a text request much over 256 KiB (Xlib then ends the
// program), and a run's width must fit the 16 bits Xft measures it in.
constexpr std::size_t kRunBytes = 256;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One piece of a line between tabs, at most kRunBytes long, not splitting
// a UTF-8 character: bytes [begin, end), its left edge from the start of the
// line (tabs expanded) and its width.
struct Run {
  std::size_t begin;
  std::size_t end;
  double left;
  double width;
};

// Calls visit(run) for the runs of line in order until it returns false.
// Returns the pen position after the last run visited. Linear in the bytes
// visited.
template <typename Visit>
double WalkRuns(std::string_view line, double tab_stop, Visit visit) {
  double pen = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\t') {
      pen = (std::floor(pen / tab_stop) + 1) * tab_stop;
      ++i;
      continue;
    }
    std::size_t end = std::min(line.size(), i + kRunBytes);
    const std::size_t tab = line.substr(i, end - i).find('\t');
    if (tab != std::string_view::npos) end = i + tab;
    // At most three bytes back to the start of a character.
    for (int back = 0;
         back < 3 && end < line.size() && end > i + 1 && IsContinuationByte(line[end]); ++back) {
      --end;
    }
    const Run run{i, end, pen, fl_width(line.data() + i, static_cast<int>(end - i))};
    if (!visit(run)) return pen;
    pen += run.width;
    i = end;
  }
  return pen;
}

double LineWidth(std::string_view line, double tab_stop) {
  return WalkRuns(line, tab_stop, [](const Run&) { return true; });
}

// Draws the runs of line that reach into [clip_left, clip_right) with the
// line starting at x, and the underlines among them. Runs wholly outside are
// neither drawn nor measured twice, so a line of any length costs one pass.
void DrawLine(const LabelLine& line, double x, int baseline, double tab_stop, double clip_left,
              double clip_right) {
  const std::string_view text = line.text;
  std::size_t next_underline = 0;
  WalkRuns(text, tab_stop, [&](const Run& run) {
    const double left = x + run.left;
    if (left >= clip_right) return false;
    // Underlines in runs left of the visible part are passed over.
    while (next_underline < line.underlined.size() && line.underlined[next_underline] < run.begin) {
      ++next_underline;
    }
    if (left + run.width <= clip_left) return true;
    const int pen = static_cast<int>(std::lround(left));
    fl_draw(text.data() + run.begin, static_cast<int>(run.end - run.begin), pen, baseline);
    for (; next_underline < line.underlined.size() && line.underlined[next_underline] < run.end;
         ++next_underline) {
      const std::size_t at = line.underlined[next_underline];
      const std::size_t n = CharLength(text, at);
      const double from =
          left + fl_width(text.data() + run.begin, static_cast<int>(at - run.begin));
      const double to = from + fl_width(text.data() + at, static_cast<int>(n));
      const int from_px = static_cast<int>(std::lround(from));
      const int to_px = static_cast<int>(std::lround(to));
      if (to_px > from_px) fl_xyline(from_px, baseline + 1, to_px - 1);
    }
    return true;
  });
}

constexpr double kNoClip = 1e300;

// A broken line's piece holds at most this many bytes.
constexpr std::size_t kMaxPieceBytes = 1024;

}  // namespace

std::vector<LabelLine> SplitLabel(std::string_view caption, bool prefix) {
  std::vector<LabelLine> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t cr = caption.find('\r', start);
    lines.push_back(
        ParseLine(caption.substr(start, cr == std::string_view::npos ? cr : cr - start), prefix));
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  return lines;
}

int TextLineWidth(std::string_view line) {
  return static_cast<int>(std::lround(LineWidth(line, TabStop())));
}

void DrawTextLine(std::string_view line, int x, int y) {
  LabelLine plain;
  plain.text = std::string(line);
  DrawLine(plain, x, y + fl_height() - fl_descent(), TabStop(), -kNoClip, kNoClip);
}

std::vector<LabelLine> BreakLabelLine(const LabelLine& line, double width, double tab_stop,
                                      const std::function<double(std::string_view)>& char_width,
                                      std::size_t max_pieces) {
  std::vector<LabelLine> pieces;
  const std::string_view text = line.text;
  std::size_t next_underline = 0;
  // Adds the piece [begin, end) with the underlines inside it; underlines on
  // the spaces dropped before begin are passed over.
  auto add_piece = [&](std::size_t begin, std::size_t end) {
    LabelLine piece;
    piece.text = std::string(text.substr(begin, end - begin));
    for (; next_underline < line.underlined.size() && line.underlined[next_underline] < end;
         ++next_underline) {
      const std::size_t at = line.underlined[next_underline];
      if (at >= begin) piece.underlined.push_back(at - begin);
    }
    pieces.push_back(std::move(piece));
  };
  auto skip_spaces = [&](std::size_t i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
  };
  std::size_t begin = 0;
  while (pieces.size() < max_pieces) {
    // Walk the characters of the piece until one no longer fits.
    double pen = 0;
    std::size_t i = begin;
    std::size_t last_gap = std::string_view::npos;  // the last run of spaces after a word
    while (i < text.size()) {
      const std::size_t n = text[i] == '\t' ? 1 : CharLength(text, i);
      const double next = text[i] == '\t' ? (std::floor(pen / tab_stop) + 1) * tab_stop
                                          : pen + char_width(text.substr(i, n));
      if (i > begin && (next > width || i + n - begin > kMaxPieceBytes)) break;
      if (text[i] == ' ' && i > begin && text[i - 1] != ' ') last_gap = i;
      pen = next;
      i += n;
    }
    if (i == text.size()) {
      add_piece(begin, i);
      break;
    }
    std::size_t end;
    if (text[i] == ' ' && text[i - 1] != ' ') {
      end = i;  // the piece ends with a word: break at the spaces after it
    } else if (last_gap != std::string_view::npos) {
      end = last_gap;
    } else {
      end = i;  // one word wider than the piece
    }
    add_piece(begin, end);
    begin = skip_spaces(end);
    if (begin == text.size()) break;
  }
  return pieces;
}

std::vector<LabelLine> WrapLabel(std::string_view caption, int width, bool prefix,
                                 std::size_t max_lines) {
  const double tab_stop = TabStop();
  auto char_width = [](std::string_view c) {
    return fl_width(c.data(), static_cast<int>(c.size()));
  };
  std::vector<LabelLine> lines;
  for (const LabelLine& line : SplitLabel(caption, prefix)) {
    if (lines.size() >= max_lines) break;
    for (LabelLine& piece :
         BreakLabelLine(line, width, tab_stop, char_width, max_lines - lines.size())) {
      lines.push_back(std::move(piece));
    }
  }
  return lines;
}

void DrawLabel(std::string_view caption, int x, int y, int w, int h, Align align, bool prefix,
               bool clip) {
  DrawLabelLines(SplitLabel(caption, prefix), x, y, w, h, align, clip);
}

void DrawLabelLines(const std::vector<LabelLine>& lines, int x, int y, int w, int h, Align align,
                    bool clip) {
  if (clip) fl_push_clip(x, y, w, h);
  const int line_height = fl_height();
  const double tab_stop = TabStop();
  int top = y;
  for (const LabelLine& line : lines) {
    if (clip && top >= y + h) break;
    // Whole pixels; a line of millions of characters is wider than an int.
    const double width = std::round(LineWidth(line.text, tab_stop));
    // Integer halving as the desktop does it: a line wider than the box
    // starts left of it and loses both ends.
    const double left = align == Align::kCenter ? x + std::trunc((w - width) / 2) : x;
    DrawLine(line, left, top + line_height - fl_descent(), tab_stop, clip ? x : -kNoClip,
             clip ? x + w : kNoClip);
    top += line_height;
  }
  if (clip) fl_pop_clip();
}

}  // namespace brimday::ui
