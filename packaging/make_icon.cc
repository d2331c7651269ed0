// brimday-make-icon SIZE FILE: writes the program icon as a SIZE x SIZE PNG,
// the program's own 32 x 32 picture with its navy background transparent, as
// on the window icon, resized by plain pixel repetition (a 16 takes every
// other pixel). Run by the build for the icon theme's sizes.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/program_picture.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brimday-make-icon SIZE FILE\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "brimday-make-icon: bad size '%s'\n", argv[1]);
    return 2;
  }
  const char* path = argv[2];

  constexpr long kNavy = 0x000080;  // the background, transparent in the icon
  int width = 0, height = 0;
  const std::vector<unsigned char> picture =
      brimday::ui::XpmPixels(brimday::ui::kProgramPicture, &width, &height, kNavy);
  const int side = static_cast<int>(size);
  const std::vector<unsigned char> pixels =
      brimday::ui::StretchPixels(picture, width, height, 4, side, side);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path, 0, pixels.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "brimday-make-icon: cannot write %s: %s\n", path, image.message);
    std::remove(path);  // no half-written icon for the build to take as done
    return 1;
  }
  return 0;
}
