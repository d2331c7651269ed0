// Feeds arbitrary bytes to the readers' decoding: the Unicode forms a file
// may come in, the guess of its character set, and a set a vCard names
// (the input's first line), through iconv. What UTF-16 and the guess give
// must be UTF-8, and a named set's text UTF-8 without a zero byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string storage;
  const FileText file = UnicodeText(bytes, storage);
  // Text converted from UTF-16 is UTF-8 already; a UTF-8 mark's is the bytes.
  if (!storage.empty() && file.text.data() == storage.data() && !IsUtf8(file.text)) std::abort();
  std::string decoded;
  if (!IsUtf8(Utf8OfFile(bytes, decoded))) std::abort();
  const size_t end = bytes.find('\n');
  if (end == std::string::npos) return 0;
  const std::optional<std::string> named =
      Utf8FromNamedCharset(std::string_view(bytes).substr(end + 1), bytes.substr(0, end));
  if (named && (!IsUtf8(*named) || named->find('\0') != std::string::npos)) std::abort();
  return 0;
}
