#ifndef BRIMDAY_EDITOR_DESKTOP_LOOK_H_
#define BRIMDAY_EDITOR_DESKTOP_LOOK_H_

// How the event window looks beside the other programs of a Debian desktop,
// most of them GTK ones: FLTK's "gtk+" scheme (rounded, lightly shaded
// buttons and fields), GTK's default light colours (Adwaita's window grey,
// white fields and lists, its blue selection) and the desktop's sans face
// at 13 pixels, the size of GTK's default 10 points at 96 dpi; whatever
// tells of a problem is red. The notice and its preview keep their own look.

#include <FL/Enumerations.H>

namespace brimday::editor {

// The window's text: its table, and the lists and tables of its dialogs.
inline constexpr Fl_Font kWindowFont = FL_HELVETICA;
inline constexpr Fl_Font kWindowBoldFont = FL_HELVETICA_BOLD;
inline constexpr int kWindowFontSize = 13;

// Words about a problem: a refusal in the status line, a dialog's remark on
// what it cannot take.
inline constexpr Fl_Color kProblemInk = 0xB0000000;

// The row of a record to mend in the table: dark red text on a light red,
// and a stronger red when the row is selected.
inline constexpr Fl_Color kProblemText = 0x90000000;
inline constexpr Fl_Color kProblemColor = 0xFFC8C800;
inline constexpr Fl_Color kProblemSelected = 0xA0000000;

// The scheme a FLTK_SCHEME environment variable names (FLTK's own way for a
// person to choose one), else "gtk+".
const char* DesktopScheme();

// Applies the look to every widget made afterwards: call it once, after
// the display is open and before the first window is built.
void ApplyDesktopLook();

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_DESKTOP_LOOK_H_
