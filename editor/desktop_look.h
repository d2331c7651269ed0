#ifndef BRIMDAY_EDITOR_DESKTOP_LOOK_H_
#define BRIMDAY_EDITOR_DESKTOP_LOOK_H_

// How the event window looks beside the other programs of a Debian desktop,
// most of them GTK ones: FLTK's "gtk+" scheme (rounded, lightly shaded
// buttons and fields), GTK's default light colours (Adwaita's window grey,
// white fields and lists, its blue selection) and the desktop's sans face
// at 13 pixels, the size of GTK's default 10 points at 96 dpi. The notice
// and its preview keep their own look.

namespace brimday::editor {

// The scheme a FLTK_SCHEME environment variable names (FLTK's own way for a
// person to choose one), else "gtk+".
const char* DesktopScheme();

// Applies the look to every widget made afterwards: call it once, after
// the display is open and before the first window is built.
void ApplyDesktopLook();

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_DESKTOP_LOOK_H_
