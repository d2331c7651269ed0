#include "eventfile/error.h"

#include <utility>

namespace brimday {

const std::string& Error::path() const {
  static const std::string kNone;
  return path_ ? *path_ : kNone;
}

Error Error::AtPath(std::string path) const {
  Error e(*this);
  e.path_ = std::make_shared<const std::string>(std::move(path));
  return e;
}

const std::string& Error::cause() const {
  static const std::string kNone;
  return cause_ ? *cause_ : kNone;
}

Error Error::WithCause(std::string cause) const {
  Error e(*this);
  e.cause_ = std::make_shared<const std::string>(std::move(cause));
  return e;
}

std::string FormatMessage(std::string_view pattern, std::string_view arg) {
  std::string result(pattern);
  size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, arg);
  return result;
}

std::string Excerpt(std::string_view text) {
  if (text.size() <= kQuoteLimit) return std::string(text);
  std::size_t end = kQuoteLimit;
  // Back to the start of the character that the limit cuts, if it does.
  for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) {
    --end;
  }
  if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0) end = kQuoteLimit;
  return std::string(text.substr(0, end)) + "...";
}

}  // namespace brimday
