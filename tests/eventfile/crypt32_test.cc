#include "eventfile/crypt32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "eventfile/crypt32_internal.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"

namespace brimday {
namespace {

struct Constants {
  uint16_t key, multiplier, addend;
};

// The program's constants and a few others: the properties hold for any.
const Constants kConstantSets[] = {
    {kCipherKey, kCipherMultiplier, kCipherAddend},
    {0x1234, 0x5678, 0x9ABC},
    {0xFFFF, 0x0001, 0x0000},
    {0x0000, 0xFFFF, 0xFFFF},
};

std::string AllBytes(size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>((i * 37 + 11) & 0xFF);
  return s;
}

TEST(Crypt32, EmptyLineStaysEmpty) {
  for (const Constants& c : kConstantSets) {
    EXPECT_EQ("", EncryptLine("", c.key, c.multiplier, c.addend));
    EXPECT_EQ("", DecryptLine("", c.key, c.multiplier, c.addend));
  }
}

TEST(Crypt32, RoundTripsAnyLengthBothWays) {
  for (const Constants& c : kConstantSets) {
    for (size_t length : {1u, 2u, 255u, 256u, 300u, 70000u}) {
      const std::string plain = AllBytes(length);
      const std::string scrambled = EncryptLine(plain, c.key, c.multiplier, c.addend);
      EXPECT_EQ(length, scrambled.size()) << length;
      EXPECT_EQ(plain, DecryptLine(scrambled, c.key, c.multiplier, c.addend)) << length;
      EXPECT_EQ(plain, EncryptLine(DecryptLine(plain, c.key, c.multiplier, c.addend), c.key,
                                   c.multiplier, c.addend))
          << length;
    }
  }
}

TEST(Crypt32, MatchesTheLoopByHand) {
  // k = 0x0100: first byte XOR 1; next k = ((0x0100 + c) * 3 + 0x0200).
  const std::string plain = "AB";
  const auto c0 = static_cast<unsigned char>('A' ^ 0x01);
  const uint32_t k1 = ((0x0100 + c0) * 3 + 0x0200) & 0xFFFF;
  const auto c1 = static_cast<unsigned char>('B' ^ (k1 >> 8));
  EXPECT_EQ(std::string({static_cast<char>(c0), static_cast<char>(c1)}),
            EncryptLine(plain, 0x0100, 3, 0x0200));
}

// Lines and their scrambled bytes worked out by hand from the loop as the
// format's page gives it (tests/eventfile/golden/work_out.py shows the
// working), not by this program: a change to the cipher or to its constants
// changes these bytes, and every file written before would no longer read.
TEST(Crypt32, KnownAnswers) {
  static const struct {
    const char* name;
    std::string plain;
    uint16_t key, multiplier, addend;
    std::string scrambled;
  } cases[] = {
      // The file's own constants: the first byte XOR 0x1B, the rest XOR 0x16.
      {"yes", "Yes", 0x1B3D, 0, 0x16A5, "\x42\x73\x65"},
      {"no", "No", 0x1B3D, 0, 0x16A5, "\x55\x79"},
      {"separator", "********************", 0x1B3D, 0, 0x16A5,
       "\x31\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C\x3C"},
      {"utf-8", "Caf\xC3\xA9", 0x1B3D, 0, 0x16A5, "\x58\x77\x70\xD5\xBF"},
      {"escape", "\x1B", 0x1B3D, 0, 0x16A5, std::string(1, '\0')},
      {"empty", "", 0x1B3D, 0, 0x16A5, ""},
      // Other constants, where each key depends on the bytes before it.
      {"chained", "Team meeting", 0x1234, 0x5678, 0x9ABC,
       "\x46\x5A\x5E\x41\x89\xD9\xC0\x0D\x47\x81\xDA\x39"},
      {"wraps", std::string("\xFF\x00\x7F", 3), 0xFFFF, 1, 0, std::string("\x00\xFF\x7F", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.scrambled, EncryptLine(c.plain, c.key, c.multiplier, c.addend)) << c.name;
    EXPECT_EQ(c.plain, DecryptLine(c.scrambled, c.key, c.multiplier, c.addend)) << c.name;
    if (c.key == 0x1B3D) {
      // What the event file itself stores.
      EXPECT_EQ(c.scrambled, ScrambleLine(c.plain)) << c.name;
      EXPECT_EQ(c.plain, UnscrambleLine(c.scrambled)) << c.name;
    }
  }
}

// The loop as documented, one byte at a time, as a reference.
std::string ReferenceEncrypt(const std::string& s, uint16_t key, uint16_t multiplier,
                             uint16_t addend) {
  std::string out;
  uint32_t k = key;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) ^ (k >> 8));
    out += static_cast<char>(c);
    k = ((k + c) * multiplier + addend) % 65536;
  }
  return out;
}

TEST(Crypt32, EveryMultiplierGivesTheDocumentedLoop) {
  const std::string plain = AllBytes(600);
  for (uint16_t multiplier : {0, 1, 2, 0x8000, 0xFFFF}) {
    for (const Constants& c : kConstantSets) {
      const std::string expected = ReferenceEncrypt(plain, c.key, multiplier, c.addend);
      EXPECT_EQ(expected, EncryptLine(plain, c.key, multiplier, c.addend)) << multiplier;
      EXPECT_EQ(plain, DecryptLine(expected, c.key, multiplier, c.addend)) << multiplier;
    }
  }
}

TEST(Crypt32, SamePrefixGivesSameScrambledPrefix) {
  for (const Constants& c : kConstantSets) {
    const std::string a = EncryptLine("Team meeting", c.key, c.multiplier, c.addend);
    const std::string b = EncryptLine("Team lunch", c.key, c.multiplier, c.addend);
    EXPECT_EQ(a.substr(0, 5), b.substr(0, 5));
    EXPECT_EQ(a, EncryptLine("Team meeting", c.key, c.multiplier, c.addend));
  }
}

TEST(Crypt32, CharacterEqualToKeyHighByteScramblesToZero) {
  const std::string plain(1, static_cast<char>(0x12));
  EXPECT_EQ(std::string(1, '\0'), EncryptLine(plain, 0x1234, 7, 9));
  EXPECT_EQ(plain, DecryptLine(std::string(1, '\0'), 0x1234, 7, 9));
}

// Bytes of every line the program must be able to store: tab, printable
// ASCII and 128..255 (so every UTF-8 text).
std::vector<unsigned char> StorableBytes() {
  std::vector<unsigned char> bytes{9};
  for (int b = 32; b <= 126; ++b) bytes.push_back(static_cast<unsigned char>(b));
  for (int b = 128; b <= 255; ++b) bytes.push_back(static_cast<unsigned char>(b));
  return bytes;
}

TEST(HoldsBreakOrZero, FindsACrLfOrZeroByteAnywhere) {
  const std::string long_text(70, 'x');
  static const struct {
    std::string text;
    bool holds;
  } cases[] = {
      {"", false},
      {"Dentist", false},
      {"Caf\xc3\xa9\tnight \x7f\xff", false},
      {"\r", true},
      {"\n", true},
      {std::string(1, '\0'), true},
      {"Den\rtist", true},
      {"Dentist\n", true},
      {std::string("Den\0tist", 8), true},
      {long_text, false},
      {long_text + "\r", true},
      {"\n" + long_text, true},
      {long_text + std::string(1, '\0') + long_text, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.holds, HoldsBreakOrZero(c.text)) << c.text;
}

TEST(Crypt32, ProgramConstantsNeverScrambleTextToABreakOrZero) {
  // Every key state reachable from the initial key over any line of those
  // bytes, by closure; from each, no byte may scramble to 0, CR or LF.
  const std::vector<unsigned char> bytes = StorableBytes();
  std::set<uint16_t> reached{kCipherKey};
  std::vector<uint16_t> pending{kCipherKey};
  while (!pending.empty()) {
    const uint16_t k = pending.back();
    pending.pop_back();
    for (unsigned char p : bytes) {
      const std::string one(1, static_cast<char>(p));
      const auto c = static_cast<unsigned char>(
          EncryptLine(one, k, kCipherMultiplier, kCipherAddend)[0]);
      ASSERT_NE(0, c) << "key " << k << " byte " << int{p};
      ASSERT_NE('\r', c) << "key " << k << " byte " << int{p};
      ASSERT_NE('\n', c) << "key " << k << " byte " << int{p};
      const auto next = static_cast<uint16_t>((k + c) * kCipherMultiplier + kCipherAddend);
      if (reached.insert(next).second) pending.push_back(next);
    }
  }
  // A one-byte step from state k is what EncryptLine of one byte does from
  // key k, so the closure covers every line; it is small by design.
  EXPECT_LE(reached.size(), 2u);
}

TEST(Crypt32, NoOtherMultiplierKeepsTheKeysInTheStorableRange) {
  // Why the multiplier is 0: with the program's key and addend, every other
  // multiplier lets some line lead the key to a state whose high byte makes a
  // storable byte scramble to 0, CR or LF.
  const std::vector<unsigned char> bytes = StorableBytes();
  auto storable_high_byte = [](unsigned h) { return h < 32 && h != 3 && h != 4 && h != 9; };
  std::vector<bool> seen(65536);
  for (uint32_t m = 1; m < 65536; ++m) {
    std::fill(seen.begin(), seen.end(), false);
    std::vector<uint32_t> pending{kCipherKey};
    seen[kCipherKey] = true;
    bool escaped = false;
    while (!pending.empty() && !escaped) {
      const uint32_t k = pending.back();
      pending.pop_back();
      if (!storable_high_byte(k >> 8)) {
        escaped = true;
        break;
      }
      for (unsigned char p : bytes) {
        const uint32_t c = (p ^ (k >> 8)) & 0xFF;
        const uint32_t next = ((k + c) * m + kCipherAddend) & 0xFFFF;
        if (!seen[next]) {
          seen[next] = true;
          pending.push_back(next);
        }
      }
    }
    ASSERT_TRUE(escaped) << "multiplier " << m;
  }
}

TEST(Crypt32, ProgramConstantsKeepEveryTwoByteLineStorable) {
  const std::vector<unsigned char> bytes = StorableBytes();
  for (unsigned char a : bytes) {
    for (unsigned char b : bytes) {
      const std::string plain{static_cast<char>(a), static_cast<char>(b), static_cast<char>(a)};
      ASSERT_TRUE(LineCanBeStored(plain)) << int{a} << " " << int{b};
      ASSERT_FALSE(HoldsBreakOrZero(ScrambleLine(plain))) << int{a} << " " << int{b};
    }
  }
}

}  // namespace
}  // namespace brimday

namespace brimday {
namespace {

TEST(Crypt32, LineCanBeStoredAgreesWithTheScrambledBytesForEveryByte) {
  // Every byte first, second and last in a line, so both of the fast check's
  // positions meet every value.
  for (int a = 0; a < 256; ++a) {
    for (const std::string& plain :
         {std::string(1, static_cast<char>(a)), std::string("x") + static_cast<char>(a),
          std::string("xy") + static_cast<char>(a) + "z"}) {
      EXPECT_EQ(!HoldsBreakOrZero(ScrambleLine(plain)), LineCanBeStored(plain)) << a;
    }
  }
  EXPECT_TRUE(LineCanBeStored(""));
}

// The save's word-at-a-time forms against the byte loop: every length up to
// a few words, an unstorable byte at every place or none, and the bytes after
// the line (which the words may read) all unstorable ones.
TEST(Crypt32, TheWordFormsAgreeWithTheByteLoop) {
  const auto rest = static_cast<char>(kCipherAddend >> 8);
  const auto first = static_cast<char>(kCipherKey >> 8);
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t bad_at = 0; bad_at <= n; ++bad_at) {
      for (const char bad :
           {rest, static_cast<char>(rest ^ '\r'), static_cast<char>(first ^ '\n')}) {
        for (size_t readable_past : {size_t{0}, size_t{3}, size_t{16}}) {
          std::string buffer(n + readable_past, rest);
          for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>('a' + i % 26);
          if (bad_at < n) buffer[bad_at] = bad;
          const char* in = buffer.data();
          const char* readable_end = in + buffer.size();
          const std::string case_name = std::to_string(n) + "/" + std::to_string(bad_at) + "/" +
                                        std::to_string(int{bad}) + "/" +
                                        std::to_string(readable_past);

          std::string by_loop(n, '\0');
          internal::XorAfterFirst(in, by_loop.data(), n, kCipherKey, kCipherAddend);
          std::string by_words(n + 16, '\0');
          internal::XorAfterFirstWords(in, n, readable_end, by_words.data(), kCipherKey,
                                       kCipherAddend);
          EXPECT_EQ(by_loop, by_words.substr(0, n)) << case_name;
          EXPECT_EQ(HoldsBreakOrZero(by_loop), internal::XorFormHoldsBreakOrZero(
                                                   in, n, readable_end, kCipherKey, kCipherAddend))
              << case_name;
        }
      }
    }
  }
}

TEST(Crypt32, TheStorageScanFindsEveryByteThatCouldScrambleToABreakAndNoText) {
  // Any byte that is unstorable first or later in a line is found wherever
  // it stands in a run of the scan's whole blocks and its tail; no byte of
  // text (tab, printable ASCII, UTF-8) is.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool unstorable = !LineCanBeStored(one) || !LineCanBeStored("x" + one);
    const bool text = b == '\t' || (b >= 32 && b != 127);
    for (size_t at : {size_t{0}, size_t{15}, size_t{16}, size_t{40}}) {
      std::string bytes(41, 'a');
      bytes[at] = static_cast<char>(b);
      const bool found = internal::AnyByteMayXorToBreakOrZero(bytes.data(), bytes.size(),
                                                              kCipherKey, kCipherAddend);
      if (unstorable) {
        EXPECT_TRUE(found) << b << " at " << at;
      }
      if (text) {
        EXPECT_FALSE(found) << b << " at " << at;
      }
    }
  }
  EXPECT_FALSE(internal::AnyByteMayXorToBreakOrZero("", 0, kCipherKey, kCipherAddend));
}


}  // namespace
}  // namespace brimday
