#include "sync/shown_text.h"

#include <cstdint>

namespace brimday {

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr char kHex[] = "0123456789ABCDEF";

// The code point of the valid UTF-8 sequence at the start of text, and its
// length in *size; -1 (with *size 1) when the first byte starts none: a
// stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF,
// or a sequence cut short.
int32_t DecodeOne(std::string_view text, size_t* size) {
  *size = 1;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead;
  // The sequence's length, its lead byte's bits, and the least code point
  // it may carry (less is an overlong form).
  struct Form {
    size_t length;
    unsigned char bits;
    int32_t least;
  };
  Form form;
  if (lead >= 0xC2 && lead <= 0xDF) {
    form = {2, 0x1F, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    form = {3, 0x0F, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    form = {4, 0x07, 0x10000};
  } else {
    return -1;
  }
  const size_t length = form.length;
  int32_t code = lead & form.bits;
  const int32_t least = form.least;
  if (text.size() < length) return -1;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *size = length;
  return code;
}

// Whether code is shown by its number rather than as itself: it controls
// the terminal or the line, turns the text's direction, or shows as
// nothing. The joiners (U+200C, U+200D) stay: scripts and emoji need them.
bool ShownByNumber(int32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200B ||
         code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x206F) ||
         code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
}

// How code is shown by its number: \n, \t, \r, else \uXXXX.
std::string Escape(int32_t code) {
  switch (code) {
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    default:
      break;
  }
  std::string text = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 0xF];
  return text;
}

}  // namespace

std::string ShownText(std::string_view server_text, size_t max_chars) {
  std::string shown;
  size_t chars = 0;
  // Where shown stood, and its length in characters, when it last had room
  // for the ellipsis after it.
  size_t cut_bytes = 0;
  for (size_t at = 0; at < server_text.size();) {
    size_t size;
    const int32_t code = DecodeOne(server_text.substr(at), &size);
    std::string piece;
    size_t piece_chars;
    if (code < 0) {
      const auto bad = static_cast<unsigned char>(server_text[at]);
      piece = {'\\', 'x', kHex[bad >> 4], kHex[bad & 0xF]};
      piece_chars = 4;
    } else if (ShownByNumber(code)) {
      piece = Escape(code);
      piece_chars = piece.size();
    } else {
      piece.assign(server_text.substr(at, size));
      piece_chars = 1;
    }
    if (chars + piece_chars > max_chars) {
      // No room for it whole: cut where the ellipsis still fits.
      if (max_chars == 0) return "";
      shown.resize(cut_bytes);
      return shown + kEllipsis;
    }
    shown += piece;
    chars += piece_chars;
    if (chars + 1 <= max_chars) cut_bytes = shown.size();
    at += size;
  }
  return shown;
}

}  // namespace brimday
