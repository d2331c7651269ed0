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

bool LineCanBeStored(std::string_view plain) {
  if (kCipherMultiplier != 0) {
    // The search gives the position of the first bad byte, so a result equal to the length means
    // there is none.
    return internal::FirstUnstorableScrambledByte(plain.data(), plain.size(), kCipherKey,
                                                  kCipherMultiplier, kCipherAddend) == plain.size();
  }
  // With the multiplier 0 the first byte is XORed with the key's high byte
  // and every later one with the addend's.
  return !internal::XorFormHoldsBreakOrZero(plain.data(), plain.size(), plain.data() + plain.size(),
                                            kCipherKey, kCipherAddend);
}

bool HoldsBreakOrZero(std::string_view text) {
  // One pass over the bytes: find_first_of searches its three bytes anew
  // for every byte of text, which export pays on every line of the file.
  // Without an early exit, so the compiler can test many bytes at once.
  bool found = false;
  for (const char c : text) found |= c == '\0' || c == '\r' || c == '\n';
  return found;
}

namespace internal {

// Each call starts afresh from kCipherKey, so a line must be passed whole.
void ScrambleBytes(const char* in, char* out, size_t n) {
  EncryptBytes(in, out, n, kCipherKey, kCipherMultiplier, kCipherAddend);
}

void UnscrambleBytes(const char* in, char* out, size_t n) {
  DecryptBytes(in, out, n, kCipherKey, kCipherMultiplier, kCipherAddend);
}

}  // namespace internal
}  // namespace brimday
