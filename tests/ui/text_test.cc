// Text rules of the window shell that need no display: the notice label's
// lines and accelerator marks, the error box's full stop, the picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/drawing.h"
#include "ui/error_box.h"
#include "ui/pictures.h"

namespace brimday::ui {
namespace {

std::string Show(const std::vector<LabelLine>& lines) {
  std::string out;
  for (const LabelLine& line : lines) {
    if (&line != &lines.front()) out += "|";
    out += line.text;
    for (std::size_t at : line.underlined) out += "_" + std::to_string(at);
  }
  return out;
}

TEST(SplitLabel, FollowsTheLabelRules) {
  static const struct {
    const char* caption;
    const char* lines;  // lines joined by "|", "_N": byte N underlined
  } cases[] = {
      {"Dentist\r\rDue in 5 days.", "Dentist||Due in 5 days."},
      {"one line", "one line"},
      {"", ""},
      {"\r", "|"},
      {"end\r", "end|"},
      {"Tom && Jerry", "Tom & Jerry"},
      {"&File", "File_0"},
      {"a&bc", "abc_1"},
      {"&&&x", "&x_1"},
      {"trailing &", "trailing "},
      {"a@b.com", "a@b.com"},
      {"@->@circle", "@->@circle"},
      {"tab\there", "tab\there"},
      {"line\nfeed", "line\nfeed"},
      {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9_0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.lines, Show(SplitLabel(c.caption, true))) << c.caption;
  }
}

TEST(SplitLabel, WithoutPrefixAmpersandsAreText) {
  EXPECT_EQ("a&b&&c|x", Show(SplitLabel("a&b&&c\rx", false)));
}

// Every character one pixel wide, whatever its bytes.
double OnePixel(std::string_view) { return 1; }

std::string Broken(const char* caption, double width, std::size_t max_pieces = 100) {
  return Show(BreakLabelLine(SplitLabel(caption, true).front(), width, 8, OnePixel, max_pieces));
}

TEST(BreakLabelLine, BreaksAtSpacesAndInsideAWordOnlyWhenItAloneIsWider) {
  static const struct {
    const char* caption;
    double width;
    const char* pieces;  // joined by "|", "_N": byte N underlined
  } cases[] = {
      // A line that fits comes back whole, spaces and all.
      {"Put the bins out", 16, "Put the bins out"},
      {"  spaced  ", 10, "  spaced  "},
      {"", 5, ""},
      // Broken at the last space that leaves a fitting piece; the spaces at
      // a break are dropped.
      {"Call the plumber about the tap", 10, "Call the|plumber|about the|tap"},
      {"one   two", 4, "one|two"},
      {"one two   ", 7, "one two"},
      {"  lead in words", 7, "  lead|in|words"},
      // A word wider than the width is broken where it no longer fits.
      {"abcdefghij", 4, "abcd|efgh|ij"},
      {"ab cdefghij k", 4, "ab|cdef|ghij|k"},
      // Between characters, never inside one: two bytes each here.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9|\xC3\xA9\xC3\xA9|\xC3\xA9"},
      {"a \xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93", 2, "a|\xE2\x9C\x93\xE2\x9C\x93|\xE2\x9C\x93"},
      // Tabs are not breaks; they reach the next stop from the piece's start.
      {"a\tb", 9, "a\tb"},
      {"xxxxxx a\tb", 9, "xxxxxx|a\tb"},
      // Underlines go with their characters; one on a dropped space goes.
      {"&Call the &plumber", 8, "Call the_0|plumber_0"},
      {"a& b", 1, "a|b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pieces, Broken(c.caption, c.width)) << c.caption;
}

TEST(BreakLabelLine, KeepsAtMostTheAskedPiecesAndBoundsEachPiecesBytes) {
  EXPECT_EQ("a|b", Broken("a b c d e", 1, 2));
  EXPECT_EQ("abc", Broken("abc def", 3, 1));
  // Characters of no width still end a piece after 1024 bytes.
  LabelLine line;
  line.text = std::string(3000, 'x');
  const auto pieces = BreakLabelLine(
      line, 10, 8, [](std::string_view) { return 0.0; }, 10);
  ASSERT_EQ(3u, pieces.size());
  EXPECT_EQ(1024u, pieces[0].text.size());
  EXPECT_EQ(952u, pieces[2].text.size());
  // A character wider than the width still makes a piece of its own.
  EXPECT_EQ("a|b", Show(BreakLabelLine(SplitLabel("ab", false).front(), 0.5, 8, OnePixel, 9)));
}

TEST(WithFullStop, AddsAStopAfterBytesSortingAfterTheStop) {
  static const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"'31/02/1999' is not a valid date", "'31/02/1999' is not a valid date."},
      {"Cannot open file Events.Dat", "Cannot open file Events.Dat."},
      {"ends in a digit 7", "ends in a digit 7."},
      {"ends in a slash /", "ends in a slash /."},
      {"already.", "already."},
      {"question?", "question?."},
      {"bang!", "bang!"},
      {"comma,", "comma,"},
      {"dash-", "dash-"},
      {"quote'", "quote'"},
      {"mail a@b.com", "mail a@b.com."},
      {"high byte \xE9", "high byte \xE9."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, WithFullStop(c.message)) << c.message;
}

TEST(Pictures, ProgramPictureIs32By32In16Colours) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb = XpmPixels(kProgramPicture, &w, &h);
  ASSERT_EQ(32, w);
  ASSERT_EQ(32, h);
  ASSERT_EQ(32u * 32u * 3u, rgb.size());
  // Navy background in the corners, yellow sheet and teal pin inside.
  auto at = [&](int x, int y) {
    const unsigned char* p = &rgb[(y * 32 + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(0x000080, at(0, 0));
  EXPECT_EQ(0x000080, at(31, 31));
  EXPECT_EQ(0xFFFF00, at(12, 14));
  EXPECT_EQ(0x008080, at(20, 8));
}

TEST(Pictures, StretchRepeatsPixelsWithoutSmoothing) {
  // 2 x 1 picture of two colours stretched to 5 x 2: each target pixel copies
  // the source pixel it falls in.
  const std::vector<unsigned char> source = {10, 20, 30, 200, 210, 220};
  const std::vector<unsigned char> out = StretchPixels(source, 2, 1, 3, 5, 2);
  ASSERT_EQ(30u, out.size());
  const int expected_source[] = {0, 0, 0, 1, 1};
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(source[expected_source[x] * 3], out[(row * 5 + x) * 3]) << x << "," << row;
    }
  }
}

TEST(Pictures, SplashPictureHasOnlyThePicturesColours) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb = XpmPixels(kProgramPicture, &w, &h);
  std::vector<unsigned char> big = StretchPixels(rgb, w, h, 3, 61, 61);
  ASSERT_EQ(61u * 61u * 3u, big.size());
  // Pixel repetition: every 61-pixel row is a row of the source, widened.
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 61; ++x) {
      const int sx = x * 32 / 61, sy = y * 32 / 61;
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(rgb[(sy * 32 + sx) * 3 + c], big[(y * 61 + x) * 3 + c]) << x << "," << y;
      }
    }
  }
}

TEST(Pictures, IconMakesOnlyTheNavyTransparent) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba = XpmPixels(kProgramPicture, &w, &h, 0x000080);
  ASSERT_EQ(32u * 32u * 4u, rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const bool navy = rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 0x80;
    EXPECT_EQ(navy ? 0 : 255, rgba[i + 3]) << i / 4;
  }
}

}  // namespace
}  // namespace brimday::ui
