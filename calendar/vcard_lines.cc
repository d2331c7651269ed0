#include "calendar/vcard_lines.h"

#include <cctype>

namespace brimday {
namespace internal {

std::vector<PhysicalLine> SplitLines(std::string_view text) {
  std::vector<PhysicalLine> lines;
  size_t pos = 0;
  int number = 1;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({text.substr(pos, end - pos), number++});
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    pos = end + 1;
  }
  return lines;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IEquals(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

size_t ValueColon(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

std::optional<ContentLine> ParseContentLine(std::string_view text, int number) {
  const size_t colon = ValueColon(text);
  if (colon == std::string_view::npos) return std::nullopt;
  ContentLine line;
  line.line = number;
  line.value = std::string(text.substr(colon + 1));
  std::string_view head = text.substr(0, colon);
  std::vector<std::string_view> parts;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size() && head[i] == '"') quoted = !quoted;
    if (i == head.size() || (head[i] == ';' && !quoted)) {
      parts.push_back(head.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view name = parts[0];
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    line.group = Upper(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  line.name = Upper(name);
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    std::string key = Upper(parts[i].substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : std::string(parts[i].substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    line.params.emplace_back(std::move(key), std::move(value));
  }
  return line;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (text[i] == '=' && i + 1 == text.size()) {
      // A soft line break left at the very end.
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string RawText(const ContentLine& line) {
  return line.QuotedPrintable() ? DecodeQuotedPrintable(line.value) : line.value;
}

std::string DecodedText(const ContentLine& line, Charset unnamed) {
  std::string text = RawText(line);
  if (IsUtf8(text)) return text;
  if (const std::string* charset = line.Param("CHARSET")) {
    if (std::optional<std::string> decoded = Utf8FromNamedCharset(text, *charset)) {
      return *std::move(decoded);
    }
    // A set named that is not UTF-8: the old one, most likely.
    return Utf8FromCharset(text, Charset::kWindows1252);
  }
  return Utf8FromCharset(text, unnamed);
}

std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      parts.back() += next == 'n' || next == 'N' ? ' ' : next;
    } else if (c == ';') {
      parts.emplace_back();
    } else if (c == ',') {
      parts.back() += ' ';
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' || next == 'N' ? ' ' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace internal
}  // namespace brimday
