#ifndef BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_
#define BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_

// The cipher loop on raw buffers, so the working copy can scramble and
// unscramble lines without a string per line. Not part of the library's API.

#include <cstddef>
#include <cstdint>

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
