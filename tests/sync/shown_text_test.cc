// What a server wrote, as a person is shown it: on one line, its controls
// visible, cut short.
#include "sync/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brimday {
namespace {

TEST(ShownText, ControlsAndInvalidBytesAreMadeVisible) {
  static const struct {
    std::string server;
    std::string shown;
  } cases[] = {
      {"Dentist", "Dentist"},
      {"", ""},
      {"Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\x82", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\x82"},
      {"a\nlast sync: never", "a\\nlast sync: never"},
      {"tab\there\r\n", "tab\\there\\r\\n"},
      {std::string("nul\0bell\x07"
                   "esc\x1B[2J",
                   16),
       "nul\\u0000bell\\u0007esc\\u001B[2J"},
      {"del\x7F", "del\\u007F"},
      {"c1 \xC2\x85 \xC2\x9B", "c1 \\u0085 \\u009B"},                 // NEL, CSI
      {"\xE2\x80\xAEgpj.exe", "\\u202Egpj.exe"},                      // right-to-left override
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200E\\u200F\\u061C"},  // marks
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},               // isolates
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},                 // line, paragraph separators
      {"\xEF\xBB\xBFzero\xE2\x80\x8Bwidth", "\\uFEFFzero\\u200Bwidth"},
      // The joiners stay: a family emoji is one.
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      // Not UTF-8: a Latin-1 byte, a stray continuation, an overlong slash,
      // a surrogate, beyond U+10FFFF, a sequence cut short.
      {"caf\xE9", "caf\\xE9"},
      {"\x80x", "\\x80x"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"ab\xE2\x80", "ab\\xE2\\x80"},
      // A backslash stays: showing shown text again changes nothing.
      {"C:\\new", "C:\\new"},
  };
  for (const auto& c : cases) {
    const std::string shown = ShownText(c.server, 100);
    EXPECT_EQ(c.shown, shown) << c.server;
    EXPECT_EQ(shown, ShownText(shown, 100)) << c.server;
  }
}

TEST(ShownText, ALongTextIsCutWithAnEllipsis) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  static const struct {
    std::string server;
    size_t max;
    std::string shown;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcde\xE2\x80\xA6"},
      // Counted in characters, not bytes.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      // An escape is never cut in two: it goes whole or not at all.
      {"abc\ndef", 5, "abc\xE2\x80\xA6"},
      {"ab\ncdef", 5, "ab\\n\xE2\x80\xA6"},
      {"a\xE2\x80\xAE"
       "bcdefgh",
       6, "a\xE2\x80\xA6"},
      {"abc", 1, "\xE2\x80\xA6"},
      {"abc", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string shown = ShownText(c.server, c.max);
    EXPECT_EQ(c.shown, shown) << c.server << " " << c.max;
    EXPECT_EQ(shown, ShownText(shown, c.max)) << c.server << " " << c.max;
  }
  // Five megabytes of one summary, line breaks and all: one short line.
  std::string huge;
  for (int i = 0; i < 500000; ++i) huge += "line \xE2\x80\xAE\n";
  const std::string shown = ShownText(huge, kShownNameChars);
  EXPECT_EQ(std::string::npos, shown.find('\n'));
  EXPECT_EQ(0u, shown.find("line \\u202E\\nline \\u202E\\nline"));
  EXPECT_EQ(shown.size() - kEllipsis.size(), shown.rfind(kEllipsis));
  EXPECT_LE(shown.size(), kShownNameChars + 2);
}

}  // namespace
}  // namespace brimday
