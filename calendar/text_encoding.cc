#include "calendar/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace brimday {

namespace {

// Windows-1252's characters at 0x80-0x9F; 0 where it has none (those bytes
// are taken as ISO-8859-1's control characters of the same number).
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// The length of the UTF-8 character at text[i], or 0 when none starts there.
size_t CharacterLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t n;
  uint32_t code;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
      (n == 4 && (code < 0x10000 || code > 0x10FFFF))) {
    return 0;
  }
  return n;
}

// UTF-16 text (without its mark) as UTF-8, appended to out.
void AppendUtf16(std::string_view text, bool big_endian, std::string& out) {
  const auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(text[i + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  size_t i = 0;
  for (; i + 1 < text.size(); i += 2) {
    const uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < text.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  if (i < text.size()) AppendUtf8(out, kReplacement);
}

bool Ascii(unsigned char b) { return b != 0 && b < 0x80; }

// Names of character sets the readers take without iconv: UTF-8 as it is,
// and ISO-8859-1 as Windows-1252, its superset that programs write under
// its name.
bool NamesUtf8(std::string_view upper) {
  return upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" || upper == "ASCII";
}
bool NamesWindows1252(std::string_view upper) {
  return upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "ISO_8859-1" ||
         upper == "LATIN1" || upper == "LATIN-1" || upper == "WINDOWS-1252" ||
         upper == "CP1252" || upper == "X-CP1252";
}

// Whether a name from a file may go to iconv_open: a character set's name,
// never one of its "//" options or anything that could read as a path.
bool PlainCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharacterLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8FromLegacy(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  return Utf8FromCharset(text, Charset::kWindows1252);
}

FileText UnicodeText(std::string_view bytes, std::string& storage) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return FileText{bytes.substr(3), true};
  }
  if (bytes.size() >= 2) {
    std::optional<bool> big_endian;
    size_t mark = 0;
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
      big_endian = false;
      mark = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
      big_endian = true;
      mark = 2;
    } else if (Ascii(byte(0)) && byte(1) == 0) {
      big_endian = false;
    } else if (byte(0) == 0 && Ascii(byte(1))) {
      big_endian = true;
    }
    if (big_endian) {
      storage.clear();
      storage.reserve(bytes.size());
      AppendUtf16(bytes.substr(mark), *big_endian, storage);
      return FileText{storage, true};
    }
  }
  return FileText{bytes, false};
}

void CharsetGuess::Add(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharacterLength(text, i);
    if (n == 0) {
      ++stray_;
      ++i;
    } else {
      if (n > 1) ++characters_;
      i += n;
    }
  }
}

Charset CharsetGuess::Result() const {
  return stray_ <= characters_ ? Charset::kUtf8 : Charset::kWindows1252;
}

std::string Utf8FromCharset(std::string_view text, Charset charset) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  if (charset == Charset::kUtf8) {
    for (size_t i = 0; i < text.size();) {
      const size_t n = CharacterLength(text, i);
      if (n == 0) {
        AppendUtf8(out, kReplacement);
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
    }
    return out;
  }
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0 && kWindows1252High[b - 0x80] != 0) {
      AppendUtf8(out, kWindows1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

namespace {

// text in the set iconv opened as cd, as iconv gives it.
std::string Iconv(iconv_t cd, std::string_view text) {
  std::string converted;
  std::string buffer(4 * text.size() + 16, '\0');
  // iconv's interface takes non-const input; it never writes through it.
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  for (;;) {
    char* out = buffer.data();
    size_t out_left = buffer.size();
    const size_t done = in_left == 0 ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                     : iconv(cd, &in, &in_left, &out, &out_left);
    const int error = errno;
    converted.append(buffer.data(), out - buffer.data());
    if (done != static_cast<size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    if (error == E2BIG) continue;
    // A byte the set cannot read, or a character cut short at the end: one
    // replacement for it, and on after it from the set's first state.
    AppendUtf8(converted, kReplacement);
    if (error != EILSEQ || in_left == 0) break;
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return converted;
}

}  // namespace

std::optional<std::string> Utf8FromNamedCharset(std::string_view text, std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string out;
  if (NamesUtf8(upper)) {
    out = Utf8FromCharset(text, Charset::kUtf8);
  } else if (NamesWindows1252(upper)) {
    out = Utf8FromCharset(text, Charset::kWindows1252);
  } else {
    if (!PlainCharsetName(upper)) return std::nullopt;
    iconv_t opened = iconv_open("UTF-8", upper.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, IconvCloser> cd(opened);
    // What comes back is meant as UTF-8; make sure it is.
    out = Utf8FromCharset(Iconv(opened, text), Charset::kUtf8);
  }
  // A zero byte would end the text early where it becomes a C string.
  std::string clean;
  clean.reserve(out.size());
  for (const char c : out) {
    if (c == '\0') {
      AppendUtf8(clean, kReplacement);
    } else {
      clean += c;
    }
  }
  return clean;
}

std::string_view Utf8OfFile(std::string_view bytes, std::string& storage) {
  const FileText file = UnicodeText(bytes, storage);
  if (IsUtf8(file.text)) return file.text;
  CharsetGuess guess;
  if (!file.unicode) guess.Add(file.text);
  const Charset charset = file.unicode ? Charset::kUtf8 : guess.Result();
  // file.text may be storage itself.
  std::string decoded = Utf8FromCharset(file.text, charset);
  storage = std::move(decoded);
  return storage;
}

size_t Utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  // Back over continuation bytes to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Text that is no UTF-8 at all is cut where it must be.
  return end == 0 ? limit : end;
}

}  // namespace brimday
