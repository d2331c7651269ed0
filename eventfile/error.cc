#include "eventfile/error.h"

namespace brimday {

std::string FormatMessage(std::string_view pattern, std::string_view arg) {
  std::string result(pattern);
  size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, arg);
  return result;
}

}  // namespace brimday
