// Feeds arbitrary text to the date and integer readers; what they accept must
// write back and read again to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  if (size < 1) return 0;
  DateSettings settings;
  settings.separator = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  try {
    const DateValue date = ReadDate(text, settings, 2024);
    const Ymd ymd = DecodeDate(date);
    if (ymd.year < 1 || ymd.year > 9999) std::abort();
    if (settings.separator != ' ' && (settings.separator < '0' || settings.separator > '9')) {
      if (ReadDate(WriteDate(date, settings), settings, 1999) != date) std::abort();
    }
  } catch (const Error& e) {
    // what() is a C string: a zero byte in the text ends the message there.
    if (std::string(e.what()) != ("'" + text + "' is not a valid date").c_str()) std::abort();
  }

  try {
    const int32_t value = ReadInteger(text);
    if (ReadInteger(std::to_string(value)) != value) std::abort();
  } catch (const Error& e) {
    if (std::string(e.what()) != ("'" + text + "' is not a valid integer value").c_str()) {
      std::abort();
    }
  }
  return 0;
}
