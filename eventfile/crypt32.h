#ifndef BRIMDAY_EVENTFILE_CRYPT32_H_
#define BRIMDAY_EVENTFILE_CRYPT32_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace brimday {

// The per-line scrambling of the event file (docs/event-file-format.md).
// Pure functions: the key restarts from Key for every line. The result has
// the length of S, however long S is.
std::string EncryptLine(std::string_view S, uint16_t Key, uint16_t Multiplier, uint16_t Addend);
std::string DecryptLine(std::string_view S, uint16_t Key, uint16_t Multiplier, uint16_t Addend);

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_CRYPT32_H_
