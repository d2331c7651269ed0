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

// The pen position after the first count bytes of line, tabs expanded.
double Advance(std::string_view line, std::size_t count) {
  double x = 0;
  const double stop = TabStop();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= count && i <= line.size(); ++i) {
    if (i == count || i == line.size() || line[i] == '\t') {
      if (i > start) x += fl_width(line.data() + start, static_cast<int>(i - start));
      if (i < count && i < line.size()) x = (std::floor(x / stop) + 1) * stop;
      start = i + 1;
    }
  }
  return x;
}

void DrawAt(std::string_view line, int x, int baseline) {
  const double stop = TabStop();
  double pen = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      if (i > start) {
        const int n = static_cast<int>(i - start);
        fl_draw(line.data() + start, n, x + static_cast<int>(std::lround(pen)), baseline);
        pen += fl_width(line.data() + start, n);
      }
      if (i < line.size()) pen = (std::floor(pen / stop) + 1) * stop;
      start = i + 1;
    }
  }
}

}  // namespace

std::vector<LabelLine> SplitLabel(std::string_view caption, bool prefix) {
  std::vector<LabelLine> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t cr = caption.find('\r', start);
    lines.push_back(ParseLine(caption.substr(start, cr == std::string_view::npos ? cr : cr - start),
                              prefix));
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  return lines;
}

int TextLineWidth(std::string_view line) {
  return static_cast<int>(std::lround(Advance(line, line.size())));
}

void DrawTextLine(std::string_view line, int x, int y) {
  DrawAt(line, x, y + fl_height() - fl_descent());
}

void DrawLabel(std::string_view caption, int x, int y, int w, int h, Align align, bool prefix,
               bool clip) {
  if (clip) fl_push_clip(x, y, w, h);
  const int line_height = fl_height();
  int top = y;
  for (const LabelLine& line : SplitLabel(caption, prefix)) {
    if (clip && top >= y + h) break;
    const int width = TextLineWidth(line.text);
    // Integer halving as the desktop does it: a line wider than the box
    // starts left of it and loses both ends.
    const int left = align == Align::kCenter ? x + (w - width) / 2 : x;
    const int baseline = top + line_height - fl_descent();
    DrawAt(line.text, left, baseline);
    for (std::size_t offset : line.underlined) {
      const std::size_t end = offset + CharLength(line.text, offset);
      const int from = left + static_cast<int>(std::lround(Advance(line.text, offset)));
      const int to = left + static_cast<int>(std::lround(Advance(line.text, end)));
      if (to > from) fl_xyline(from, baseline + 1, to - 1);
    }
    top += line_height;
  }
  if (clip) fl_pop_clip();
}

}  // namespace brimday::ui
