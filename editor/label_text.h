#ifndef BRIMDAY_EDITOR_LABEL_TEXT_H_
#define BRIMDAY_EDITOR_LABEL_TEXT_H_

#include <string>

namespace brimday::editor {

// text as a widget's label that shows it as it is: FLTK reads "@" in a
// label as the start of a symbol, and "@@" as one "@".
inline std::string LabelText(const std::string& text) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label += c;
    if (c == '@') label += '@';
  }
  return label;
}

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_LABEL_TEXT_H_
