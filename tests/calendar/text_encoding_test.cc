// The character sets the readers take a file's bytes in: the Unicode forms
// a byte-order mark or the first character tells, the guess between UTF-8
// and Windows-1252, and the sets a vCard names.

#include "calendar/text_encoding.h"

#include <gtest/gtest.h>

namespace brimday {
namespace {

std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

TEST(UnicodeText, MarksAndUtf16) {
  static const struct {
    std::string bytes;
    std::string text;
    bool unicode;
  } cases[] = {
      {"BEGIN", "BEGIN", false},
      {"\xEF\xBB\xBF" "BEGIN", "BEGIN", true},
      {Bytes("\xFF\xFE" "B\0\xE9\0", 6), "B\xC3\xA9", true},
      {Bytes("\xFE\xFF\0B\0\xE9", 6), "B\xC3\xA9", true},
      // No mark: the first character in ASCII tells the byte order.
      {Bytes("B\0E\0", 4), "BE", true},
      {Bytes("\0B\0E", 4), "BE", true},
      // A surrogate pair; one alone, and a last odd byte, as U+FFFD.
      {Bytes("\xFF\xFE\x3C\xD8\x82\xDF", 6), "\xF0\x9F\x8E\x82", true},
      {Bytes("\xFF\xFE\x3C\xD8" "A\0", 6), "\xEF\xBF\xBD" "A", true},
      {Bytes("\xFF\xFE\x82\xDF", 4), "\xEF\xBF\xBD", true},
      {Bytes("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD", true},
      // U+0000 stays a zero byte, for the reader to refuse.
      {Bytes("\xFF\xFE" "A\0\0\0", 6), Bytes("A\0", 2), true},
      // Bytes that only look like a mark's start are no mark.
      {"\xEF\xBB" "A", "\xEF\xBB" "A", false},
  };
  for (const auto& c : cases) {
    std::string storage;
    const FileText file = UnicodeText(c.bytes, storage);
    EXPECT_EQ(c.text, file.text) << c.bytes;
    EXPECT_EQ(c.unicode, file.unicode) << c.bytes;
  }
}

TEST(Utf8OfFile, TheWholeFileInOneCharacterSet) {
  static const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      // As many stray bytes as UTF-8 characters: still UTF-8.
      {"Caf\xC3\xA9 \x92", "Caf\xC3\xA9 \xEF\xBF\xBD"},
      {"Caf\xE9 \xC3\xA9 \xFC", "Caf\xC3\xA9 \xC3\x83\xC2\xA9 \xC3\xBC"},
      {"\x80 \xE9", "\xE2\x82\xAC \xC3\xA9"},
      // A mark says UTF-8 whatever the bytes.
      {"\xEF\xBB\xBF\xE9\xE9", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string storage;
    EXPECT_EQ(c.text, Utf8OfFile(c.bytes, storage)) << c.bytes;
  }
  // UTF-8 as it is comes back without a copy.
  const std::string utf8 = "Caf\xC3\xA9";
  std::string storage;
  EXPECT_EQ(utf8.data(), Utf8OfFile(utf8, storage).data());
}

TEST(Utf8FromNamedCharset, SetsTheCLibraryKnows) {
  static const struct {
    const char* name;
    std::string text;
    std::optional<std::string> utf8;
  } cases[] = {
      {"WINDOWS-1251", "\xC0\xED\xE0", "\xD0\x90\xD0\xBD\xD0\xB0"},
      {"koi8-r", "\xE1\xCE\xC1", "\xD0\x90\xD0\xBD\xD0\xB0"},
      {"ISO-8859-5", "\xB0\xDD\xD0", "\xD0\x90\xD0\xBD\xD0\xB0"},
      {"ISO-8859-2", "\xA3", "\xC5\x81"},
      // ISO-8859-1 as programs mean it: Windows-1252.
      {"ISO-8859-1", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
      {"UTF-8", "\xC3\xA9\xE9", "\xC3\xA9\xEF\xBF\xBD"},
      // A character cut short at the end, a byte the set has none for.
      {"SHIFT_JIS", "\x88\xA4\x88", "\xE6\x84\x9B\xEF\xBF\xBD"},
      {"ISO-8859-7", "\xAE" "a", "\xEF\xBF\xBD" "a"},
      // U+0000 never comes back as a zero byte.
      {"UTF-16LE", Bytes("A\0\0\0", 4), "A\xEF\xBF\xBD"},
      {"US-ASCII", Bytes("A\0", 2), "A\xEF\xBF\xBD"},
      {"X-NO-SUCH-SET", "a", std::nullopt},
      {"UTF-8//IGNORE", "a", std::nullopt},
      {"../../tmp/x", "a", std::nullopt},
      {"", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, Utf8FromNamedCharset(c.text, c.name)) << c.name;
  }
}

}  // namespace
}  // namespace brimday
