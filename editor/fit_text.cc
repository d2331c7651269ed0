#include "editor/fit_text.h"

#include <FL/fl_draw.H>

#include <vector>

namespace brimday::editor {

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";

}  // namespace

std::string FitText(std::string text, int width) {
  // fl_width of a text drawn with symbols off: "@" is itself.
  if (text.empty() || fl_width(text.c_str(), static_cast<int>(text.size())) <= width) return text;
  const double room = width - fl_width(kEllipsis);
  // The longest start that fits, cut before a character: widths grow with
  // the length.
  std::vector<size_t> cuts = {0};
  for (size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  size_t low = 0, high = cuts.size() - 1;  // nothing always fits
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (fl_width(text.c_str(), static_cast<int>(cuts[mid])) <= room) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  text.resize(cuts[low]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + kEllipsis;
}

}  // namespace brimday::editor
