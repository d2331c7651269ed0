#include "tools/text_columns.h"

#include <langinfo.h>

#include <cwchar>
#include <string>

namespace brimday {
namespace {

// Calls f(bytes, columns) for each character of text in the current locale.
template <typename F>
void ForEachCharacter(std::string_view text, F f) {
  std::mbstate_t state{};
  size_t i = 0;
  while (i < text.size()) {
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    int columns = 1;
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      n = 1;
      state = std::mbstate_t{};
    } else {
      columns = std::max(0, wcwidth(wc));
    }
    f(n, columns);
    i += n;
  }
}

// Whether every byte of text is a printable ASCII character, one column
// each in every locale.
bool PrintableAscii(std::string_view text) {
  // Without an early exit, so the compiler can test many bytes at once.
  bool other = false;
  for (const char c : text) other |= c < 0x20 || c > 0x7e;
  return !other;
}

std::string Ellipsis() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? "\xe2\x80\xa6" : "...";
}

}  // namespace

int DisplayWidth(std::string_view text) {
  if (PrintableAscii(text)) return static_cast<int>(text.size());
  int width = 0;
  ForEachCharacter(text, [&width](size_t, int columns) { width += columns; });
  return width;
}

namespace text {

void WriteFitted(Output& out, std::string_view text, int width) {
  if (DisplayWidth(text) <= width) {
    out.Write(text);
    return;
  }
  const std::string ellipsis = Ellipsis();
  const int room = width - DisplayWidth(ellipsis);
  size_t bytes = 0;
  int used = 0;
  bool full = false;
  ForEachCharacter(text, [&](size_t n, int columns) {
    if (full || used + columns > room) {
      full = true;
      return;
    }
    used += columns;
    bytes += n;
  });
  out.Write(text.substr(0, bytes));
  out.Write(ellipsis);
}

void WritePadded(Output& out, std::string_view text, int text_width, int width, bool right) {
  const size_t pad = static_cast<size_t>(std::max(0, width - text_width));
  if (!right) out.Write(text);
  out.Spaces(pad);
  if (right) out.Write(text);
}

}  // namespace text
}  // namespace brimday
