#include "eventfile/scramble.h"

#include "eventfile/crypt32_internal.h"
#include "eventfile/event_file_format.h"

namespace brimday {

std::string ScrambleLine(std::string_view plain) {
  std::string out(plain.size(), '\0');
  internal::ScrambleBytes(plain.data(), out.data(), plain.size());
  return out;
}

std::string UnscrambleLine(std::string_view scrambled) {
  std::string out(scrambled.size(), '\0');
  internal::UnscrambleBytes(scrambled.data(), out.data(), scrambled.size());
  return out;
}

namespace {

// With the multiplier 0 a line's first byte is XORed with the key's high byte
// and every later one with the addend's, so whether a plain byte scrambles to
// a zero byte, CR or LF depends only on the byte and on whether it comes
// first: two tables answer it without the cipher's loop.
struct UnstorableBytes {
  bool first[256];
  bool later[256];
};

const UnstorableBytes& UnstorableBytesOfTheFile() {
  static const UnstorableBytes table = [] {
    UnstorableBytes t{};
    for (int p = 0; p < 256; ++p) {
      const char c = static_cast<char>(p);
      t.first[p] = internal::FirstUnstorableScrambledByte(&c, 1, kCipherKey, 0, kCipherAddend) == 0;
      t.later[p] = internal::FirstUnstorableScrambledByte(&c, 1, kCipherAddend, 0, kCipherAddend) == 0;
    }
    return t;
  }();
  return table;
}

}  // namespace

bool LineCanBeStored(std::string_view plain) {
  if (kCipherMultiplier != 0) {
    return internal::FirstUnstorableScrambledByte(plain.data(), plain.size(), kCipherKey,
                                                  kCipherMultiplier, kCipherAddend) == plain.size();
  }
  if (plain.empty()) return true;
  const UnstorableBytes& table = UnstorableBytesOfTheFile();
  const auto* bytes = reinterpret_cast<const unsigned char*>(plain.data());
  bool bad = table.first[bytes[0]];
  for (size_t i = 1; i < plain.size(); ++i) bad |= table.later[bytes[i]];
  return !bad;
}

bool HoldsBreakOrZero(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

namespace internal {

void ScrambleBytes(const char* in, char* out, size_t n) {
  EncryptBytes(in, out, n, kCipherKey, kCipherMultiplier, kCipherAddend);
}

void UnscrambleBytes(const char* in, char* out, size_t n) {
  DecryptBytes(in, out, n, kCipherKey, kCipherMultiplier, kCipherAddend);
}

}  // namespace internal
}  // namespace brimday
