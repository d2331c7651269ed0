/*
 * Asks fontconfig which family a name really leads to, settles the sans family once from the
 * answer, and registers three FLTK fonts on the first FontOf call. They take consecutive slots
 * from FL_FREE_FONT on, in the order of Face, so a face's value is its offset.
 */
#include "ui/fonts.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>
#include <strings.h>

namespace brimday::ui {

std::string ResolvedFamily(const std::string& name) {
  std::string family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) return family;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value != nullptr) {
      // The string belongs to match, so it is copied before match is destroyed.
      family = reinterpret_cast<const char*>(value);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

std::string SansFamily() {
  static const char kAsked[] = "MS Sans Serif";
  // Fontconfig offers a substitute for a missing family, so only an answer with the same name, in
  // whatever case, counts.
  if (strcasecmp(ResolvedFamily(kAsked).c_str(), kAsked) == 0) return kAsked;
  return "Liberation Sans";
}

Fl_Font FontOf(Face face) {
  // FLTK keeps the name pointers, so the names live as long as the program.
  // For Xft the first character picks the style: ' ' regular, 'B' bold.
  static const std::string sans = SansFamily();
  static const std::string names[] = {" " + sans, "B" + sans, "BCourier New"};
  static bool registered = false;
  if (!registered) {
    for (int i = 0; i < 3; ++i) Fl::set_font(static_cast<Fl_Font>(FL_FREE_FONT + i), names[i].c_str());
    registered = true;
  }
  return static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(face));
}

}  // namespace brimday::ui
