#include "eventfile/working_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::BracketedLines;

TEST(WorkingCopy, StartsWithTheLineMemo1) {
  WorkingCopy copy;
  EXPECT_EQ(1, copy.Count());
  EXPECT_EQ("Memo1", copy.Get(0));
  EXPECT_EQ("Memo1", copy.Text());
  EXPECT_FALSE(copy.EndsWithBreak());
}

TEST(WorkingCopy, NoLinesIsTheCopyOfAnEmptyText) {
  WorkingCopy copy = WorkingCopy::NoLines();
  WorkingCopy empty;
  empty.SetText("");
  for (const WorkingCopy* c : {&copy, &empty}) {
    EXPECT_EQ(0, c->Count());
    EXPECT_EQ("", c->Get(0));
    EXPECT_EQ("", c->Text());
    EXPECT_FALSE(c->EndsWithBreak());
  }
  // Nothing to replace or remove; lines set later are its own.
  copy.Put(0, "x");
  copy.Delete(0);
  EXPECT_EQ("", BracketedLines(copy));
  copy.SetLines({"a", "b"}, true);
  EXPECT_EQ("[a][b]", BracketedLines(copy));
  EXPECT_EQ("a\r\nb\r\n", copy.Text());
}

TEST(WorkingCopy, SplitsTextAtEveryKindOfBreak) {
  static const struct {
    std::string raw;
    const char* lines;
    bool ends_with_break;
    const char* text;
  } cases[] = {
      {"", "", false, ""},
      {"A", "[A]", false, "A"},
      {"A\r\n", "[A]", true, "A\r\n"},
      {"A\r\n\r\n", "[A][]", true, "A\r\n\r\n"},
      {"A\r", "[A]", true, "A\r\n"},
      {"A\n", "[A]", true, "A\r\n"},
      {"\r\n", "[]", true, "\r\n"},
      {"A\rB\nC\r\nD", "[A][B][C][D]", false, "A\r\nB\r\nC\r\nD"},
      {"A\n\rB", "[A][][B]", false, "A\r\n\r\nB"},
      {"A\r\r\nB", "[A][][B]", false, "A\r\n\r\nB"},
      {"A\n\nB\n", "[A][][B]", true, "A\r\n\r\nB\r\n"},
      {std::string("A\r\nB\0C\r\nD", 9), "[A][B]", false, "A\r\nB"},
      {std::string("A\r\n\0B", 5), "[A]", true, "A\r\n"},
      {std::string("\0A", 2), "", false, ""},
      {"\t\xC3\xA9 x", "[\t\xC3\xA9 x]", false, "\t\xC3\xA9 x"},
  };
  for (const auto& c : cases) {
    WorkingCopy copy;
    copy.SetText(c.raw);
    EXPECT_EQ(c.lines, BracketedLines(copy)) << testing::PrintToString(c.raw);
    EXPECT_EQ(c.ends_with_break, copy.EndsWithBreak()) << testing::PrintToString(c.raw);
    EXPECT_EQ(c.text, copy.Text()) << testing::PrintToString(c.raw);
  }
}

// The lines a load transform was given, each whole.
std::vector<std::string> transformed;
void Reverse(const char* in, char* out, size_t n) {
  transformed.emplace_back(in, n);
  std::string line(in, n);
  std::copy(line.rbegin(), line.rend(), out);
}

TEST(WorkingCopy, LoaderSplitsPiecesAsSetTextSplitsTheWhole) {
  const std::string long_line(300, 'x');
  static const std::string texts[] = {
      "A\r\nB\r\n",
      "A\rB\nC\r\nD",
      "A\r\r\nB\n\r",
      "\r\n\r\n",
      std::string("A\r\nB\0C\r\nD", 9),
      std::string("AB\r\0\n", 5),
      "ab\r\n" + long_line + "\r\n" + std::string(255, 'y') + "\n" + std::string(254, 'z'),
  };
  for (const std::string& text : texts) {
    WorkingCopy whole;
    whole.SetText(text);
    // Split in two at every point, and fed a byte at a time.
    for (size_t at = 0; at <= text.size() + 1; ++at) {
      WorkingCopy copy;
      WorkingCopy::Loader loader(copy);
      if (at <= text.size()) {
        loader.Add(text.data(), at);
        loader.Add(text.data() + at, text.size() - at);
      } else {
        for (char ch : text) loader.Add(&ch, 1);
      }
      EXPECT_EQ("[Memo1]", BracketedLines(copy)) << "unchanged before Finish";
      loader.Finish();
      EXPECT_EQ(BracketedLines(whole), BracketedLines(copy))
          << at << " " << testing::PrintToString(text);
      EXPECT_EQ(whole.EndsWithBreak(), copy.EndsWithBreak()) << at << " " << text;
      EXPECT_EQ(whole.Text(), copy.Text()) << at << " " << text;
    }
  }
}

TEST(WorkingCopy, LoaderTransformsEachWholeLineAndStopsAtAZeroByte) {
  transformed.clear();
  WorkingCopy copy;
  WorkingCopy::Loader::LineTransform reverse;
  reverse.function = Reverse;
  WorkingCopy::Loader loader(copy, reverse);
  const std::string first = "abc\r\nde";
  EXPECT_TRUE(loader.Add(first.data(), first.size()));
  const std::string second("f\r\n\r\ngh\0ij", 11);
  EXPECT_FALSE(loader.Add(second.data(), second.size()));
  EXPECT_FALSE(loader.Add("kl\r\n", 4));
  loader.Finish();
  EXPECT_EQ("[cba][fed][][hg]", BracketedLines(copy));
  EXPECT_EQ((std::vector<std::string>{"abc", "def", "gh"}), transformed);
  EXPECT_FALSE(copy.EndsWithBreak());
}

TEST(WorkingCopy, LoaderXorGivesWhatTheCipherLoopGives) {
  // The file's closed form (multiplier 0: the first byte XORed with the
  // key's high byte, the rest with the addend's) against the general loop
  // run on each whole line, over lines of every length around a block of
  // 16, fed in pieces of sizes around a block too.
  WorkingCopy::Loader::LineTransform xor_form;
  xor_form.first_xor = kCipherKey >> 8;
  xor_form.rest_xor = kCipherAddend >> 8;
  ASSERT_EQ(0, kCipherMultiplier);
  std::string text;
  for (int length = 0; length < 40; ++length) {
    for (int k = 0; k < length; ++k) text += static_cast<char>(' ' + (length * 7 + k) % 95);
    text += length % 3 == 0 ? "\r\n" : length % 3 == 1 ? "\n" : "\r";
  }
  text += std::string(300, '~');
  for (size_t piece :
       {size_t{1}, size_t{5}, size_t{8}, size_t{13}, size_t{16}, size_t{17}, text.size()}) {
    WorkingCopy by_xor, by_loop;
    WorkingCopy::Loader xor_loader(by_xor, xor_form);
    WorkingCopy::Loader::LineTransform loop_form;
    loop_form.function = internal::UnscrambleBytes;
    WorkingCopy::Loader loop_loader(by_loop, loop_form);
    for (size_t at = 0; at < text.size(); at += piece) {
      const size_t n = std::min(piece, text.size() - at);
      xor_loader.Add(text.data() + at, n);
      loop_loader.Add(text.data() + at, n);
    }
    xor_loader.Finish();
    loop_loader.Finish();
    ASSERT_EQ(41, by_loop.Count()) << piece;
    EXPECT_EQ(BracketedLines(by_loop), BracketedLines(by_xor)) << piece;
    EXPECT_EQ(UnscrambleLine(std::string(300, '~')), by_xor.Get(40)) << piece;
  }
}

// A text's lines by the file's rules, in the plainest code: the text ends at
// its first zero byte; CR LF, a lone CR and a lone LF each end a line; bytes
// after the last break make one more line. Each line's first byte is XORed
// with first_xor, the rest with rest_xor, as a load's transform does.
struct PlainLines {
  std::vector<std::string> lines;
  bool ends_with_break = false;
  int zero_byte_line = 0;
};
PlainLines PlainSplit(std::string_view raw, unsigned char first_xor = 0,
                      unsigned char rest_xor = 0) {
  PlainLines split;
  const size_t zero = raw.find('\0');
  raw = raw.substr(0, zero);
  std::string line;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      split.lines.push_back(line);
      line.clear();
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      line += static_cast<char>(raw[i] ^ (line.empty() ? first_xor : rest_xor));
    }
  }
  split.ends_with_break = !raw.empty() && (raw.back() == '\r' || raw.back() == '\n');
  if (!raw.empty() && !split.ends_with_break) split.lines.push_back(line);
  if (zero != std::string_view::npos) {
    split.zero_byte_line =
        static_cast<int>(split.lines.size()) + (split.ends_with_break || raw.empty());
  }
  return split;
}

// What a loader fed raw in pieces of the given sizes (the rest in one piece
// after them) made of it, in PlainSplit's terms.
PlainLines Load(const std::string& raw, const std::vector<size_t>& pieces,
                unsigned char first_xor = 0, unsigned char rest_xor = 0) {
  WorkingCopy copy;
  WorkingCopy::Loader::LineTransform form;
  form.first_xor = first_xor;
  form.rest_xor = rest_xor;
  WorkingCopy::Loader loader(copy, form, raw.size());
  size_t at = 0;
  for (size_t piece : pieces) {
    const size_t n = std::min(piece, raw.size() - at);
    loader.Add(raw.data() + at, n);
    at += n;
  }
  loader.Add(raw.data() + at, raw.size() - at);
  loader.Finish();
  PlainLines split;
  for (int i = 0; i < copy.Count(); ++i) split.lines.push_back(copy.Get(i));
  split.ends_with_break = copy.EndsWithBreak();
  split.zero_byte_line = copy.ZeroByteLine();
  return split;
}

std::string Printed(const PlainLines& split) {
  std::string out;
  for (const std::string& line : split.lines) {
    out += line.size() > 80 ? "[" + std::to_string(line.size()) + " bytes]"
                            : "[" + testing::PrintToString(line) + "]";
  }
  return out + (split.ends_with_break ? " break" : "") + " zero at " +
         std::to_string(split.zero_byte_line);
}

TEST(WorkingCopy, LoaderSplitsAsThePlainRulesDoAroundBlocksAndLongLines) {
  // Breaks on and around the edges of the blocks the loader looks at (16
  // and 64 bytes), lines around the lengths whose length is kept apart (255)
  // and past 16 bits, every kind of break at the very end.
  auto at = [](size_t position, const std::string& breaks) {
    return std::string(position, 'x') + breaks + "y";
  };
  static const std::string texts[] = {
      "",
      "A",
      "\r",
      "\n",
      "\r\n",
      "\n\r",
      "A\r",
      "A\r\n\r",
      std::string(130, '\r'),
      std::string(130, '\n'),
      [] {
        std::string crlf;
        for (int i = 0; i < 70; ++i) crlf += "\r\n";
        return crlf;
      }(),
      at(15, "\r\n"),
      at(16, "\r\n"),
      at(62, "\r\n"),
      at(63, "\r\n"),
      at(64, "\r\n"),
      at(63, "\r\r\n"),
      at(63, "\n\r"),
      at(127, "\r\n"),
      at(63, "\r"),
      at(64, "\n"),
      std::string(254, 'a') + "\r\n" + std::string(255, 'b') + "\n" + std::string(256, 'c') + "\r" +
          std::string(255, 'd'),
      std::string(65535, 'e') + "\r\n" + std::string(65536, 'f') + "\r\nA\r\n" +
          std::string(70000, 'g'),
      std::string(300, 'h') + "\r",
      std::string("A\r\nB\0C\r\nD", 9),
      std::string("A\r\n\0B", 5),
      std::string("A\r\0\nB", 5),
      std::string(64, 'i') + std::string("\0\r\n", 3),
      std::string("\0", 1),
  };
  for (const std::string& text : texts) {
    const std::string expected = Printed(PlainSplit(text));
    EXPECT_EQ(expected, Printed(Load(text, {}))) << testing::PrintToString(text.substr(0, 80));
    for (size_t piece : {1, 15, 63, 64, 65, 255}) {
      EXPECT_EQ(expected, Printed(Load(text, std::vector<size_t>(text.size() / piece + 1, piece))))
          << piece << " " << testing::PrintToString(text.substr(0, 80));
    }
  }
}

TEST(WorkingCopy, LoaderSplitsRandomTextsAsThePlainRulesDo) {
  // Texts of breaks, zero bytes now and then, short lines and long, fed in
  // random pieces, loaded plain and XORed.
  std::mt19937 random(29);
  const std::string alphabet = "ab\r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t size = random() % (round % 10 == 0 ? 2000 : 300);
    while (text.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 2) {
        text.append(random() % 400, 'z');
      } else if (pick < 3 && round % 4 == 0) {
        text += '\0';
      } else {
        text += alphabet[random() % alphabet.size()];
      }
    }
    std::vector<size_t> pieces;
    for (size_t at = 0; at < text.size();) {
      pieces.push_back(random() % (round % 2 == 0 ? 8 : 200) + 1);
      at += pieces.back();
    }
    const unsigned char first_xor = round % 3 == 0 ? 0 : static_cast<unsigned char>(random());
    const unsigned char rest_xor = round % 3 == 0 ? 0 : static_cast<unsigned char>(random());
    const std::string expected = Printed(PlainSplit(text, first_xor, rest_xor));
    ASSERT_EQ(expected, Printed(Load(text, {}, first_xor, rest_xor)))
        << round << " " << testing::PrintToString(text);
    ASSERT_EQ(expected, Printed(Load(text, pieces, first_xor, rest_xor)))
        << round << " " << testing::PrintToString(text);
  }
}

TEST(WorkingCopy, GetPastTheLastLineIsEmpty) {
  WorkingCopy copy;
  copy.SetText("A\r\nB\r\n");
  EXPECT_EQ("B", copy.Get(1));
  EXPECT_EQ("", copy.Get(2));
  EXPECT_EQ("", copy.Get(2 + 5));
  EXPECT_EQ("", copy.Get(-1));
}

// Applies ops like "P1=X" (Put(1, "X")), "D1" (Delete(1)), "R1,2"
// (DeleteRange(1, 2)), "A=X,Y" (AppendLines({"X", "Y"}); "A=" appends none)
// to a copy of raw and returns its text.
std::string Apply(const std::string& raw, const std::vector<std::string>& ops) {
  WorkingCopy copy;
  copy.SetText(raw);
  for (const std::string& op : ops) {
    if (op[0] == 'A') {
      std::vector<std::string> lines;
      for (size_t at = 2; at < op.size();) {
        const size_t comma = std::min(op.find(',', at), op.size());
        lines.push_back(op.substr(at, comma - at));
        at = comma + 1;
      }
      copy.AppendLines(lines);
      continue;
    }
    const int index = std::stoi(op.substr(1));
    if (op[0] == 'P') {
      copy.Put(index, op.substr(op.find('=') + 1));
    } else if (op[0] == 'D') {
      copy.Delete(index);
    } else {
      copy.DeleteRange(index, std::stoi(op.substr(op.find(',') + 1)));
    }
  }
  return copy.Text();
}

TEST(WorkingCopy, PutAndDeleteFollowTheLineBreakRules) {
  static const struct {
    const char* raw;
    std::vector<std::string> ops;
    const char* text;
  } cases[] = {
      {"A\r\nB", {"P0=X"}, "X\r\nB"},
      {"A\r\nB", {"P1=longer"}, "A\r\nlonger"},
      {"A\r\nB\r\n", {"P1=X"}, "A\r\nX\r\n"},
      {"A\r\nB", {"P2=X"}, "A\r\nB"},
      {"A\r\nB", {"P-1=X"}, "A\r\nB"},
      {"A\r\nB\r\n", {"P2=X"}, "A\r\nB\r\nX"},
      {"A\r\nB\r\n", {"P2=X", "P3=Y"}, "A\r\nB\r\nX"},
      {"A\r\nB\r\n", {"P3=X"}, "A\r\nB\r\n"},
      {"", {"P0=X"}, ""},
      {"A\r\nB", {"D1"}, "A\r\n"},
      {"A\r\nB\r\n", {"D1"}, "A\r\n"},
      {"A\r\nB\r\nC", {"D1"}, "A\r\nC"},
      {"A\r\nB\r\nC\r\n", {"D0"}, "B\r\nC\r\n"},
      {"A\r\nB", {"D0"}, "B"},
      {"A", {"D0"}, ""},
      {"A\r\n", {"D0"}, ""},
      {"A\r\nB", {"D2"}, "A\r\nB"},
      {"A\r\nB", {"D-1"}, "A\r\nB"},
      {"A\r\nB", {"D1", "P1=C"}, "A\r\nC"},
      {"A\r\nB", {"D1", "D0"}, ""},
      {"A\r\nB\r\nC\r\nD", {"R1,2"}, "A\r\nD"},
      {"A\r\nB\r\nC\r\nD", {"R2,9"}, "A\r\nB\r\n"},
      {"A\r\nB\r\nC\r\nD", {"R0,4"}, ""},
      {"A\r\nB\r\nC\r\nD", {"R0,0"}, "A\r\nB\r\nC\r\nD"},
      {"A\r\nB\r\nC\r\nD", {"R4,1"}, "A\r\nB\r\nC\r\nD"},
      // Appended lines start on a line of their own and leave a final break.
      {"A\r\nB", {"A=X,Y"}, "A\r\nB\r\nX\r\nY\r\n"},
      {"A\r\nB\r\n", {"A=X"}, "A\r\nB\r\nX\r\n"},
      {"A\r\n\r\n", {"A=X"}, "A\r\n\r\nX\r\n"},
      {"", {"A=X"}, "X\r\n"},
      {"A", {"A="}, "A"},
      {"A\r\nB\r\nC", {"D1", "A=X"}, "A\r\nC\r\nX\r\n"},
      {"A\r\nB\r\nC", {"R0,3", "A=X"}, "X\r\n"},
      {"A\r\nB", {"A=X", "P3=Y"}, "A\r\nB\r\nX\r\nY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, Apply(c.raw, c.ops))
        << testing::PrintToString(c.raw) << " " << testing::PrintToString(c.ops);
  }
}

TEST(WorkingCopy, PutTakesTextThatIsAViewOfItsOwnLines) {
  WorkingCopy copy;
  copy.SetText("short\r\na much longer line");
  copy.Put(0, copy.Line(1));
  copy.Put(1, copy.Line(1).substr(2));
  EXPECT_EQ("[a much longer line][much longer line]", BracketedLines(copy));
}

// A plain model of the copy to compare with.
struct Model {
  std::vector<std::string> lines;
  bool ends_with_break = false;

  void Put(int i, const std::string& text) {
    const int n = static_cast<int>(lines.size());
    if (i >= 0 && i < n) {
      lines[i] = text;
    } else if (i == n && ends_with_break) {
      lines.push_back(text);
      ends_with_break = false;
    }
  }
  void Append(const std::vector<std::string>& more) {
    if (more.empty()) return;
    lines.insert(lines.end(), more.begin(), more.end());
    ends_with_break = true;
  }
  void Delete(int i) {
    const int n = static_cast<int>(lines.size());
    if (i < 0 || i >= n) return;
    lines.erase(lines.begin() + i);
    if (lines.empty()) {
      ends_with_break = false;
    } else if (i == n - 1) {
      ends_with_break = true;
    }
  }
};

TEST(WorkingCopy, MatchesAPlainListUnderManyEdits) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  std::string raw;
  Model model;
  for (int i = 0; i < 400; ++i) {
    model.lines.push_back("line " + std::to_string(i));
    raw += model.lines.back() + "\r\n";
  }
  model.ends_with_break = true;
  WorkingCopy copy;
  copy.SetText(raw);

  for (int step = 0; step < 6000; ++step) {
    const int count = static_cast<int>(model.lines.size());
    const int i = static_cast<int>(next(static_cast<uint32_t>(count + 3))) - 1;
    switch (next(5)) {
      case 0:
      case 1: {
        // Mostly short texts, now and then a long one, so the buffer
        // compacts, and some either side of 255 bytes, where a line's
        // length moves out of the line table.
        const uint32_t kind = next(10);
        const size_t length = kind == 0   ? 20000 + next(20000)
                              : kind == 1 ? 250 + next(12)
                                          : next(12);
        const std::string text(length, static_cast<char>('a' + next(26)));
        copy.Put(i, text);
        model.Put(i, text);
        break;
      }
      case 2:
        copy.Delete(i);
        model.Delete(i);
        break;
      case 3: {
        // Lines added at the end, short and long, wherever the gap the
        // deletes left stands.
        std::vector<std::string> more(next(4));
        for (std::string& line : more) {
          line.assign(next(8) == 0 ? 250 + next(12) : next(12), static_cast<char>('A' + next(26)));
        }
        copy.AppendLines(more);
        model.Append(more);
        break;
      }
      default: {
        const int n = static_cast<int>(next(4));
        copy.DeleteRange(i, n);
        for (int k = 0; k < n; ++k) model.Delete(i);
        break;
      }
    }
    if (model.lines.empty() && next(2) == 0) {
      copy.SetText("again\r\n");
      model.lines = {"again"};
      model.ends_with_break = true;
    }
    ASSERT_EQ(static_cast<int>(model.lines.size()), copy.Count()) << step;
    ASSERT_EQ(model.ends_with_break, copy.EndsWithBreak()) << step;
    const int probe = static_cast<int>(next(static_cast<uint32_t>(copy.Count() + 1)));
    ASSERT_EQ(probe < copy.Count() ? model.lines[probe] : "", copy.Get(probe)) << step;
  }
  for (int i = 0; i < copy.Count(); ++i) EXPECT_EQ(model.lines[i], copy.Get(i)) << i;
}

TEST(WorkingCopy, SameLinesComparesTheLinesAloneWhateverTheirHistory) {
  static const struct {
    const char* a;
    std::vector<std::string> a_ops;
    const char* b;
    bool same;
  } cases[] = {
      {"A\r\nB", {}, "A\r\nB", true},
      // Only the lines count: the breaks between them and at the end do not.
      {"A\r\nB", {}, "A\nB\r\n", true},
      {"", {}, "", true},
      {"A\r\nB", {}, "A\r\nC", false},
      {"A\r\nB", {}, "A\r\nB\r\n\r\n", false},
      {"A\r\nB", {}, "A", false},
      {"\r\n", {}, "", false},
      // Edits leave gaps and texts elsewhere in the copy's storage.
      {"X\r\nA\r\nB", {"D0", "P1=much longer"}, "A\r\nmuch longer", true},
      {"A", {"A=B"}, "A\r\nB", true},
  };
  for (const auto& c : cases) {
    WorkingCopy a;
    a.SetText(c.a);
    for (const std::string& op : c.a_ops) {
      if (op[0] == 'D') a.Delete(std::stoi(op.substr(1)));
      if (op[0] == 'P') a.Put(std::stoi(op.substr(1)), op.substr(op.find('=') + 1));
      if (op[0] == 'A') a.AppendLines({op.substr(2)});
    }
    WorkingCopy b;
    b.SetText(c.b);
    EXPECT_EQ(c.same, SameLines(a, b))
        << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
    EXPECT_EQ(c.same, SameLines(b, a))
        << testing::PrintToString(c.b) << " vs " << testing::PrintToString(c.a);
  }
}

TEST(WorkingCopy, SetLinesKeepsEveryLineByteForByte) {
  const std::vector<std::string> lines = {"", "a\rb", std::string("z\0z", 3), "", "last"};
  std::string expected;
  for (const std::string& line : lines) expected += "[" + line + "]";
  for (bool ends_with_break : {false, true}) {
    WorkingCopy copy;
    copy.SetLines(lines, ends_with_break);
    EXPECT_EQ(expected, BracketedLines(copy));
    EXPECT_EQ(ends_with_break, copy.EndsWithBreak());
  }
  WorkingCopy empty;
  empty.SetLines({}, true);
  EXPECT_EQ(0, empty.Count());
}

}  // namespace
}  // namespace brimday
