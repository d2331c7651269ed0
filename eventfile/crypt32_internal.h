#ifndef BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_
#define BRIMDAY_EVENTFILE_CRYPT32_INTERNAL_H_

// The cipher loop on raw buffers, so the working copy can scramble and
// unscramble lines without a string per line. Not part of the library's API.

#include <cstddef>
#include <cstdint>

namespace brimday {
namespace internal {

// Writes the scrambled form of in[0..n) to out[0..n). in and out may be the
// same buffer.
inline void EncryptBytes(const char* in, char* out, size_t n, uint16_t key, uint16_t multiplier,
                         uint16_t addend) {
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
