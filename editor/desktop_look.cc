#include "editor/desktop_look.h"

#include <FL/Fl.H>

#include <cstdlib>

namespace brimday::editor {

const char* DesktopScheme() {
  const char* chosen = std::getenv("FLTK_SCHEME");
  return chosen != nullptr && *chosen != '\0' ? chosen : "gtk+";
}

void ApplyDesktopLook() {
  Fl::scheme(DesktopScheme());
  FL_NORMAL_SIZE = 13;
  Fl::background(0xF6, 0xF5, 0xF4);
  Fl::background2(0xFF, 0xFF, 0xFF);
  Fl::set_color(FL_SELECTION_COLOR, 0x35, 0x84, 0xE4);
}

}  // namespace brimday::editor
