#ifndef BRIMDAY_EDITOR_QUOTED_H_
#define BRIMDAY_EDITOR_QUOTED_H_

#include <string>
#include <string_view>

namespace brimday::editor {

// An event's message as the window quotes it in a sentence: in typographic
// quotation marks.
inline std::string Quoted(std::string_view message) {
  return "\xE2\x80\x9C" + std::string(message) + "\xE2\x80\x9D";
}

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_QUOTED_H_
