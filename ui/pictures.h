#ifndef BRIMDAY_UI_PICTURES_H_
#define BRIMDAY_UI_PICTURES_H_

#include <FL/Fl_RGB_Image.H>

#include "ui/program_picture.h"

namespace brimday::ui {

// The splash picture, the program picture stretched to 61 x 61.
const Fl_RGB_Image& SplashPicture();

// The window icon: the program picture with its navy background transparent.
const Fl_RGB_Image& ProgramIcon();

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_PICTURES_H_
