/*
 * Holds a small picture as text and turns it into raw bytes from which an image can be built.
 * XpmPixels reads the size and palette at the head of the text, then looks up the colour of each
 * pixel's character. StretchPixels takes such bytes, given their size and depth, and repeats or
 * drops pixels to reach a new size. Neither keeps any state between calls.
 */
#include "ui/program_picture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace brimday::ui {

// clang-format off
const char* const kProgramPicture[] = {
    "32 32 16 1",
    "k c #000000",
    "m c #800000",
    "g c #008000",
    "o c #808000",
    "n c #000080",
    "p c #800080",
    "t c #008080",
    "s c #C0C0C0",
    "d c #808080",
    "r c #FF0000",
    "l c #00FF00",
    "y c #FFFF00",
    "b c #0000FF",
    "f c #FF00FF",
    "a c #00FFFF",
    "w c #FFFFFF",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnkttkknnnnnnnnn",
    "nnnnnnnnnnnnnnnnnktttttknnnnnnnn",
    "nnnnnnnnnnnnnnkkktaatttknnnnnnnn",
    "nnnnnnnnnnkkkkyyktatttttnnnnnnnn",
    "nnnnnnkkkkyyyyyyktttttttnnnnnnnn",
    "nnnkkkyyyyyyyyyykttttttknnnnnnnn",
    "nnnkyyyyyyyyyyyyyttttttkdnnnnnnn",
    "nnnkyyyyyyyyyyyyyykttkkkdnnnnnnn",
    "nnnnkyyyyyyyyyyyyyyyyyykdnnnnnnn",
    "nnnnkyyyyyyyyyyyyyyyyyyyknnnnnnn",
    "nnnnkyyyyyyyyyyyyyyyyoyykdnnnnnn",
    "nnnnkyyyyyyyyyyyyooooyyykdnnnnnn",
    "nnnnnkyyyyyyyooooyyyyyyykdnnnnnn",
    "nnnnnkyyyooooyyyyyyyyyyyyknnnnnn",
    "nnnnnkyyoyyyyyyyyyyyyooyykdnnnnn",
    "nnnnnkyyyyyyyyyyyoooooyyykdnnnnn",
    "nnnnnnkyyyyyyoooooyyyyyyykdnnnnn",
    "nnnnnnkyyoooooyyyyyyyyyyyyknnnnn",
    "nnnnnnkyyoyyyyyyyyyyyyooyykdnnnn",
    "nnnnnnkyyyyyyyyyyyooooyykkkdnnnn",
    "nnnnnnnkyyyyyyooooyykkkkddddnnnn",
    "nnnnnnnkyyooooyykkkkdddddnnnnnnn",
    "nnnnnnnkyyyykkkkdddddnnnnnnnnnnn",
    "nnnnnnnkkkkkdddddnnnnnnnnnnnnnnn",
    "nnnnnnnndddddnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
};
// clang-format on

std::vector<unsigned char> XpmPixels(const char* const* xpm, int* width, int* height,
                                     long transparent_rgb) {
  int colours = 0;
  int per_pixel = 0;
  std::sscanf(xpm[0], "%d %d %d %d", width, height, &colours, &per_pixel);
  std::map<char, long> palette;
  for (int i = 1; i <= colours; ++i) {
    const char* entry = xpm[i];
    const char* hash = std::strchr(entry, '#');
    // "n c #000080" stores 0x80 under 'n'; an entry without a '#' becomes black.
    palette[entry[0]] = hash != nullptr ? std::strtol(hash + 1, nullptr, 16) : 0;
  }
  // Zero asks for transparent black, so only a negative value means no alpha byte.
  const int depth = transparent_rgb < 0 ? 3 : 4;
  std::vector<unsigned char> pixels;
  pixels.reserve(static_cast<size_t>(*width) * static_cast<size_t>(*height) * depth);
  for (int y = 0; y < *height; ++y) {
    // The rows follow the header and the colour lines: with 16 colours, row 0 is xpm[17].
    const char* row = xpm[1 + colours + y];
    for (int x = 0; x < *width; ++x) {
      const long rgb = palette[row[x]];
      pixels.push_back(static_cast<unsigned char>((rgb >> 16) & 0xFF));
      pixels.push_back(static_cast<unsigned char>((rgb >> 8) & 0xFF));
      pixels.push_back(static_cast<unsigned char>(rgb & 0xFF));
      // Only an exact match of the whole colour becomes transparent; its RGB bytes stay as they
      // are.
      if (depth == 4) pixels.push_back(rgb == transparent_rgb ? 0 : 255);
    }
  }
  return pixels;
}

std::vector<unsigned char> StretchPixels(const std::vector<unsigned char>& pixels, int width,
                                         int height, int depth, int new_width, int new_height) {
  std::vector<unsigned char> out;
  out.reserve(static_cast<size_t>(new_width) * static_cast<size_t>(new_height) * depth);
  for (int y = 0; y < new_height; ++y) {
    // Multiplying before the integer division keeps the fraction until the end, and the result
    // stays below height. From 32 to 61 rows, rows 0 and 1 take source row 0, row 2 takes row 1
    // (64 / 61), and row 60 takes row 31 (1920 / 61).
    const int sy = y * height / new_height;
    for (int x = 0; x < new_width; ++x) {
      const int sx = x * width / new_width;
      // Byte offset of the source pixel: at width 32 and depth 3, column 1 of row 2 starts at (64
      // + 1) * 3 = 195.
      const size_t at = (static_cast<size_t>(sy) * width + sx) * depth;
      out.insert(out.end(), pixels.begin() + at, pixels.begin() + at + depth);
    }
  }
  return out;
}

}  // namespace brimday::ui
