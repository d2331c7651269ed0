#ifndef BRIMDAY_UI_FONTS_H_
#define BRIMDAY_UI_FONTS_H_

#include <FL/Enumerations.H>

#include <string>

namespace brimday::ui {

// The faces the windows ask for by name.
enum class Face {
  kSans,      // "MS Sans Serif"
  kSansBold,  // "MS Sans Serif", bold
  kMonoBold,  // "Courier New", bold
};

// The FLTK font for face, registered with FLTK on first use. Sizes given to
// fl_font() with these fonts are pixel sizes of the em, which is what a
// character height of the desktop's fonts means: character height 11 is
// pixel size 11 (8 points at 96 dpi), 13 is 10 points, 16 is 12, 24 is 18.
Fl_Font FontOf(Face face);

// The family fontconfig resolves name to, e.g. "Liberation Mono" for
// "Courier New"; empty when fontconfig finds nothing.
std::string ResolvedFamily(const std::string& name);

// "MS Sans Serif" where fontconfig has a face of that name; otherwise
// "Liberation Sans", whose widths are close enough for "Acknowledge" to fit
// its 75-pixel button (a generic sans face would be wider).
std::string SansFamily();

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_FONTS_H_
