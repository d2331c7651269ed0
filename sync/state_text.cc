#include "sync/state_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "calendar/atomic_file.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"

namespace brimday {

namespace {

bool Plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%'; }

}  // namespace

std::string EscapeField(std::string_view text) {
  if (text.empty()) return "-";
  if (text == "-") return "%2D";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Plain(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool UnescapeField(std::string_view field, std::string& text) {
  text.clear();
  if (field.empty()) return false;
  if (field == "-") return true;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c == '%') {
      if (i + 2 >= field.size()) return false;
      const int high = internal::HexValue(field[i + 1]);
      const int low = internal::HexValue(field[i + 2]);
      if (high < 0 || low < 0) return false;
      text += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (Plain(c)) {
      text += field[i];
    } else {
      return false;
    }
  }
  return true;
}

namespace internal {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line of a state's or result's text split into its words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos <= line.size()) {
    const size_t end = std::min(line.find(' ', pos), line.size());
    words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

TextReader::TextReader(std::string_view text, std::string path, const char* what)
    : text_(text), path_(std::move(path)), what_(what) {}

bool TextReader::Next(std::vector<std::string_view>& words) {
  if (pos_ >= text_.size()) return false;
  const size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) {  // a text cut short
    ++line_;
    Fail();
  }
  words = Words(text_.substr(pos_, end - pos_));
  pos_ = end + 1;
  ++line_;
  return true;
}

int TextReader::Head(const char* head, int oldest, int newest) {
  std::vector<std::string_view> words;
  if (!Next(words) || words.size() != 2 || words[0] != head) Fail();
  const std::optional<int64_t> version = Integer(words[1]);
  if (!version) Fail();
  if (*version < oldest || *version > newest) {
    throw Error(path_ + " was written by another version of Brimday (" + what_ + " version " +
                std::to_string(*version) + "); this one reads version " + std::to_string(newest));
  }
  return static_cast<int>(*version);
}

std::string TextReader::Field(std::string_view field) {
  std::string text;
  if (!UnescapeField(field, text)) Fail();
  return text;
}

std::optional<int64_t> TextReader::Integer(std::string_view field) const {
  if (field.empty() || field.size() > 19) return std::nullopt;
  int64_t value = 0;
  size_t i = 0;
  const bool negative = field[0] == '-';
  if (negative) ++i;
  if (i == field.size()) return std::nullopt;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    const int digit = field[i] - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int64_t TextReader::IntegerOrFail(std::string_view field, int64_t low, int64_t high) {
  const std::optional<int64_t> value = Integer(field);
  if (!value || *value < low || *value > high) Fail();
  return *value;
}

bool TextReader::YesNo(std::string_view field) {
  if (field == "yes") return true;
  if (field != "no") Fail();
  return false;
}

void TextReader::Fail() const {
  throw Error(path_ + ":" + std::to_string(std::max(line_, 1)) + ": the " + what_ +
              " is damaged; it is left as it is (run brimday-events sync forget to start the "
              "sync afresh)");
}

void TextReader::End(bool ended) {
  std::vector<std::string_view> words;
  if (!ended || Next(words)) Fail();
}

void AddLine(std::string& out, const std::vector<std::string>& words) {
  bool first = true;
  for (const std::string& word : words) {
    if (!first) out += ' ';
    out += word;
    first = false;
  }
  out += '\n';
}

std::string YesNoWord(bool value) { return value ? "yes" : "no"; }

std::string JoinPath(const std::string& folder, const char* name) { return folder + "/" + name; }

// Reads the first lines of the file at path into text, up to and with its
// count'th line break (or the whole file when it has fewer, or count is
// negative); false when there is no file.
bool ReadFirstLines(const std::string& path, int count, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    const int error_number = errno;
    throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen, error_number)
        .AtPath(path);
  }
  text.clear();
  char buffer[65536];
  int breaks = 0;
  while (count < 0 || breaks < count) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error_number = errno;
      ::close(fd);
      throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen,
                  error_number)
          .AtPath(path);
    }
    if (n == 0) break;
    for (ssize_t i = 0; count >= 0 && i < n; ++i) {
      if (buffer[i] == '\n' && ++breaks == count) {
        text.append(buffer, static_cast<size_t>(i + 1));
        ::close(fd);
        return true;
      }
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}


// Reads the file at path into text; false when there is none.
bool ReadWholeFile(const std::string& path, std::string& text) {
  return ReadFirstLines(path, -1, text);
}


void SaveFile(const std::string& folder, const std::string& path, const std::string& text) {
  WriteFileAtomically(path, text);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace internal
}  // namespace brimday
