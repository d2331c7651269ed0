#ifndef BRIMDAY_UI_PROGRAM_PICTURE_H_
#define BRIMDAY_UI_PROGRAM_PICTURE_H_

// The program picture's pixels, without the window toolkit: the window icon
// and the splash make images of them, and the build makes the icon theme's
// files from them (packaging/make_icon.cc).

#include <vector>

namespace brimday::ui {

// The program picture: a tilted yellow note sheet with a black outline and a
// teal push-pin at its top right corner, on navy. 32 x 32 pixels in the 16
// colours of the classic palette, kept as XPM text.
extern const char* const kProgramPicture[];
inline constexpr int kPictureSize = 32;

// Pixels of an XPM picture with one character per pixel and colours written
// "c #RRGGBB", as RGB bytes row by row (or RGBA with alpha 0 where the colour
// is transparent, when transparent_rgb is not negative).
std::vector<unsigned char> XpmPixels(const char* const* xpm, int* width, int* height,
                                     long transparent_rgb = -1);

// pixels (width x height, depth bytes per pixel) stretched to new_width x
// new_height by plain repetition: each target pixel takes the source pixel
// its position falls in, no smoothing.
std::vector<unsigned char> StretchPixels(const std::vector<unsigned char>& pixels, int width,
                                         int height, int depth, int new_width, int new_height);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_PROGRAM_PICTURE_H_
