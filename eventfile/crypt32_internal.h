#ifndef BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_
#define BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_

// The cipher loop on raw buffers, so the working copy can scramble and
// unscramble lines without a string per line. Not part of the library's API.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brimday {
namespace internal {

// The loop below with a multiplier of 0: every key after the first is the
// addend, so the first byte is XORed with the key's high byte and every later
// one with the addend's. Gives exactly the general loop's result, many times
// faster (no chain through the key from byte to byte).
inline void XorAfterFirst(const char* in, char* out, size_t n, uint16_t key, uint16_t addend) {
  if (n == 0) return;
  out[0] = static_cast<char>(static_cast<unsigned char>(in[0]) ^ (key >> 8));
  const auto h = static_cast<unsigned char>(addend >> 8);
  for (size_t i = 1; i < n; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(in[i]) ^ h);
}

// XorAfterFirst a word at a time, for the event file's save, which runs it
// over every line. Each reads in[0..n) and may read on up to readable_end
// (at least in + n), eight bytes at a time; bytes past in + n never change
// the result.
namespace xor_words {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

constexpr uint64_t kOnes = 0x0101010101010101u;

// A word whose bytes are in[0..n) (n at most 8) in its low bytes; the others
// come from beyond in + n when they may be read, and are zero otherwise.
inline uint64_t LoadShort(const char* in, size_t n, const char* readable_end) {
  uint64_t word = 0;
  if (readable_end - in >= 8) {
    std::memcpy(&word, in, 8);
  } else {
    for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  }
  return word;
}

// The low byte of every zero byte of x marked by its high bit; a mark may
// also stand above a marked byte, never below the lowest one.
inline uint64_t ZeroBytes(uint64_t x) { return (x - kOnes) & ~x & (kOnes * 0x80); }

}  // namespace xor_words

// Whether the form of in[0..n) with the first byte XORed with key's high byte
// and every later one with addend's holds a zero byte, CR or LF.
inline bool XorFormHoldsBreakOrZero(const char* in, size_t n, const char* readable_end,
                                    uint16_t key, uint16_t addend) {
  using namespace xor_words;
  const auto rest = static_cast<unsigned char>(addend >> 8);
  uint64_t mask = kOnes * rest ^ static_cast<unsigned char>((key >> 8) ^ rest);
  for (size_t at = 0; at < n; at += 8) {
    const size_t left = n - at;
    uint64_t word;
    if (left >= 8) {
      std::memcpy(&word, in + at, 8);
    } else {
      word = LoadShort(in + at, left, readable_end);
    }
    word ^= mask;
    uint64_t bad =
        ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '\r')) | ZeroBytes(word ^ (kOnes * '\n'));
    // Marks above a byte past the end may be false; those below are not.
    if (left < 8) bad &= (uint64_t{1} << (8 * left)) - 1;
    if (bad != 0) return true;
    mask = kOnes * rest;
  }
  return false;
}

// Whether any byte of in[0..n) could scramble to a zero byte, CR or LF,
// either as a line's first byte (XORed with key's high byte) or as a later
// one (with addend's). When none could, no line made of these bytes holds
// one once scrambled. The answer may be a false yes (it tests the range the
// six such bytes span, control characters with the file's constants), never
// a false no. Sixteen bytes at a time.
inline bool AnyByteMayXorToBreakOrZero(const char* in, size_t n, uint16_t key, uint16_t addend) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  unsigned char low = 255, high = 0;
  for (const unsigned h : {unsigned{key} >> 8, unsigned{addend} >> 8}) {
    for (const unsigned b : {h, h ^ '\r', h ^ '\n'}) {
      low = static_cast<unsigned char>(std::min(unsigned{low}, b));
      high = static_cast<unsigned char>(std::max(unsigned{high}, b));
    }
  }
  const auto span = static_cast<unsigned char>(high - low);
  Bytes16 lows, spans;
  for (int i = 0; i < 16; ++i) {
    lows[i] = low;
    spans[i] = span;
  }
  Bytes16 hits = {};
  size_t at = 0;
  for (; n - at >= 16; at += 16) {
    Bytes16 v;
    std::memcpy(&v, in + at, 16);
    hits |= reinterpret_cast<Bytes16>(static_cast<Bytes16>(v - lows) <= spans);
  }
  uint64_t halves[2];
  std::memcpy(halves, &hits, 16);
  bool any = (halves[0] | halves[1]) != 0;
  for (; at < n; ++at)
    any |= static_cast<unsigned char>(static_cast<unsigned char>(in[at]) - low) <= span;
  return any;
}

// Writes XorAfterFirst's result for in[0..n) to out[0..n), and may write
// anything to the up to 15 bytes after them. Two words at a time, so that
// most lines take one step.
inline void XorAfterFirstWords(const char* in, size_t n, const char* readable_end, char* out,
                               uint16_t key, uint16_t addend) {
  using namespace xor_words;
  const uint64_t rest = kOnes * static_cast<unsigned char>(addend >> 8);
  uint64_t mask = rest ^ static_cast<unsigned char>((key >> 8) ^ (addend >> 8));
  for (size_t at = 0; at < n; at += 16) {
    uint64_t low, high = 0;
    if (readable_end - (in + at) >= 16) {
      std::memcpy(&low, in + at, 8);
      std::memcpy(&high, in + at + 8, 8);
    } else {
      const size_t left = n - at;
      low = LoadShort(in + at, left < 8 ? left : 8, readable_end);
      if (left > 8) high = LoadShort(in + at + 8, left < 16 ? left - 8 : 8, readable_end);
    }
    low ^= mask;
    high ^= rest;
    std::memcpy(out + at, &low, 8);
    std::memcpy(out + at + 8, &high, 8);
    mask = rest;
  }
}

// Writes the scrambled form of in[0..n) to out[0..n). in and out may be the
// same buffer.
inline void EncryptBytes(const char* in, char* out, size_t n, uint16_t key, uint16_t multiplier,
                         uint16_t addend) {
  if (multiplier == 0) {
    XorAfterFirst(in, out, n, key, addend);
    return;
  }
  uint32_t k = key;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(in[i]) ^ (k >> 8));
    out[i] = static_cast<char>(c);
    k = ((k + c) * multiplier + addend) & 0xFFFFu;
  }
}

// Writes the plain form of the scrambled in[0..n) to out[0..n). in and out
// may be the same buffer.
inline void DecryptBytes(const char* in, char* out, size_t n, uint16_t key, uint16_t multiplier,
                         uint16_t addend) {
  if (multiplier == 0) {
    XorAfterFirst(in, out, n, key, addend);
    return;
  }
  uint32_t k = key;
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    out[i] = static_cast<char>(b ^ (k >> 8));
    k = ((k + b) * multiplier + addend) & 0xFFFFu;
  }
}

// The index of the first byte of the scrambled form of in[0..n) that is a
// zero byte, CR or LF, or n when there is none.
inline size_t FirstUnstorableScrambledByte(const char* in, size_t n, uint16_t key,
                                           uint16_t multiplier, uint16_t addend) {
  if (multiplier == 0 && n > 0) {
    // The plain bytes that scramble to 0, CR or LF under the key of each step.
    const auto first = static_cast<unsigned char>(key >> 8);
    const auto p0 = static_cast<unsigned char>(in[0]);
    if (p0 == first || p0 == (first ^ '\r') || p0 == (first ^ '\n')) return 0;
    const auto h = static_cast<unsigned char>(addend >> 8);
    const unsigned char zero = h, cr = h ^ '\r', lf = h ^ '\n';
    for (size_t i = 1; i < n; ++i) {
      const auto p = static_cast<unsigned char>(in[i]);
      if (p == zero || p == cr || p == lf) return i;
    }
    return n;
  }
  uint32_t k = key;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(in[i]) ^ (k >> 8));
    if (c == 0 || c == '\r' || c == '\n') return i;
    k = ((k + c) * multiplier + addend) & 0xFFFFu;
  }
  return n;
}

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_
