#include "eventfile/crypt32.h"

#include "eventfile/crypt32_internal.h"

namespace brimday {

// The whole line is processed, however long: an 8-bit character counter would
// silently drop everything past the first (length mod 256) characters.

std::string EncryptLine(std::string_view S, uint16_t Key, uint16_t Multiplier, uint16_t Addend) {
  std::string result(S.size(), '\0');
  internal::EncryptBytes(S.data(), result.data(), S.size(), Key, Multiplier, Addend);
  return result;
}

std::string DecryptLine(std::string_view S, uint16_t Key, uint16_t Multiplier, uint16_t Addend) {
  std::string result(S.size(), '\0');
  internal::DecryptBytes(S.data(), result.data(), S.size(), Key, Multiplier, Addend);
  return result;
}

}  // namespace brimday
