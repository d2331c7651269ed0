// Feeds arbitrary text to the date readers (the file's form and YYYY-MM-DD)
// and the integer reader; what they accept must write back and read again to
// the same value, and what they refuse they quote in their message.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"

namespace {

// The message a reader raises for text: what() is a C string, so a zero byte
// in the text ends it there.
std::string Quoted(const std::string& text, const char* what) {
  return ("'" + brimday::Excerpt(text) + what).c_str();
}

}  // namespace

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
    if (e.what() != Quoted(text, "' is not a valid date")) std::abort();
  }

  try {
    if (const std::optional<DateValue> iso = ReadIsoDate(text)) {
      const Ymd ymd = DecodeDate(*iso);
      if (ymd.year < 1 || ymd.year > 9999) std::abort();
      if (ReadIsoDate(WriteIsoDate(*iso)) != iso) std::abort();
    }
  } catch (const Error& e) {
    if (e.what() != Quoted(text, "' is not a valid date")) std::abort();
  }

  try {
    const int32_t value = ReadInteger(text);
    if (ReadInteger(std::to_string(value)) != value) std::abort();
  } catch (const Error& e) {
    if (e.what() != Quoted(text, "' is not a valid integer value")) std::abort();
  }
  return 0;
}
