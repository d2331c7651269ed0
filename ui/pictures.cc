#include "ui/pictures.h"

namespace brimday::ui {

namespace {

// Fl_RGB_Image keeps a pointer to its pixels; these live as long as the program.
const Fl_RGB_Image& MakeImage(std::vector<unsigned char>* pixels, int width, int height, int depth) {
  return *new Fl_RGB_Image(pixels->data(), width, height, depth);
}

}  // namespace

const Fl_RGB_Image& SplashPicture() {
  static std::vector<unsigned char> pixels = [] {
    int w = 0, h = 0;
    std::vector<unsigned char> source = XpmPixels(kProgramPicture, &w, &h);
    return StretchPixels(source, w, h, 3, 61, 61);
  }();
  static const Fl_RGB_Image& image = MakeImage(&pixels, 61, 61, 3);
  return image;
}

const Fl_RGB_Image& ProgramIcon() {
  static int w = 0, h = 0;
  static std::vector<unsigned char> pixels = XpmPixels(kProgramPicture, &w, &h, 0x000080);
  static const Fl_RGB_Image& image = MakeImage(&pixels, w, h, 4);
  return image;
}

}  // namespace brimday::ui
