#ifndef BRIMDAY_EDITOR_FIT_TEXT_H_
#define BRIMDAY_EDITOR_FIT_TEXT_H_

#include <string>

namespace brimday::editor {

// text as it fits in width pixels in the current font (fl_font), drawn
// with symbols off: itself when it fits, else cut at a character's start
// and ended with "…".
std::string FitText(std::string text, int width);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_FIT_TEXT_H_
