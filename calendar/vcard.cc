#include "calendar/vcard.h"

#include <cctype>
#include <cstdlib>

#include "calendar/text_encoding.h"
#include "eventfile/error.h"
#include "events/past_dates.h"
#include "events/validation.h"

namespace brimday {

namespace {

// A leap year, to check a date given without one (29 February).
constexpr int kLeapYear = 2000;

struct PhysicalLine {
  std::string_view text;
  int number;
};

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

// One content line taken apart: [group.]NAME;PARAM=...:value.
struct ContentLine {
  std::string group;                                         // upper case; "" for none
  std::string name;                                          // upper case, no group
  std::vector<std::pair<std::string, std::string>> params;  // names upper case
  std::string value;
  int line = 0;

  const std::string* Param(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // vCard 2.1 writes some parameters bare: "N;QUOTED-PRINTABLE:...".
  bool HasBare(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (k == key && v.empty()) return true;
    }
    return false;
  }
  bool QuotedPrintable() const {
    const std::string* encoding = Param("ENCODING");
    return HasBare("QUOTED-PRINTABLE") || (encoding && IEquals(*encoding, "QUOTED-PRINTABLE"));
  }
};

// The end of the name and parameters: the first colon outside quotes.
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

// The value's text in UTF-8: decoded, in the card's character set.
std::string DecodedText(const ContentLine& line) {
  std::string text = line.QuotedPrintable() ? DecodeQuotedPrintable(line.value) : line.value;
  const std::string* charset = line.Param("CHARSET");
  if (charset && !IEquals(*charset, "UTF-8") && !IEquals(*charset, "US-ASCII")) {
    // ISO-8859-1, Windows-1252 and their like; UTF-8 text stays as it is.
    return Utf8FromLegacy(text);
  }
  return IsUtf8(text) ? text : Utf8FromLegacy(text);
}

// The components of a structured value (N), split at unescaped ';', each
// with its escapes undone and its list commas read as spaces.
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

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& raw : names) {
    const std::string name = Trimmed(raw);
    if (name.empty()) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A line that begins or ends a card: never the rest of a broken soft
// line break.
bool StartsCard(std::string_view line) {
  const std::string upper = Upper(line.substr(0, 11));
  return upper.rfind("BEGIN:VCARD", 0) == 0 || upper.rfind("END:VCARD", 0) == 0;
}

int Number(std::string_view digits) { return std::atoi(std::string(digits).c_str()); }

// What a card says besides its dates: its names, and Apple's dates with a
// label ("item1.X-ABDATE" labelled by "item1.X-ABLabel").
struct CardState {
  std::string formatted_name;
  std::string structured_name;
  std::vector<std::pair<std::string, VcardDate>> labelled_dates;  // by group
  std::vector<std::pair<std::string, std::string>> labels;        // group, label
};

std::string Shortened(const std::string& value) {
  constexpr size_t kMaxQuoted = 32;
  if (value.size() <= kMaxQuoted) return value;
  return value.substr(0, Utf8Prefix(value, kMaxQuoted)) + "...";
}

VcardDate DateOf(const ContentLine& line, VcardDate::What what) {
  VcardDate date;
  date.what = what;
  date.line = line.line;
  date.value = Trimmed(DecodedText(line));
  const std::string* value_type = line.Param("VALUE");
  int omit_year = 1604;
  if (const std::string* omit = line.Param("X-APPLE-OMIT-YEAR"); omit && AllDigits(*omit)) {
    omit_year = omit->size() <= 4 ? Number(*omit) : -1;
  }
  if (!(value_type && IEquals(*value_type, "TEXT"))) {
    date.date = ReadVcardDate(date.value, omit_year);
  }
  return date;
}

void ApplyLine(const ContentLine& line, Vcard& card, CardState& state) {
  std::string& formatted_name = state.formatted_name;
  std::string& structured_name = state.structured_name;
  if (line.name == "FN") {
    formatted_name = Trimmed(Unescaped(DecodedText(line)));
  } else if (line.name == "N") {
    const std::vector<std::string> n = Components(DecodedText(line));
    // N: family; given; additional; prefixes; suffixes.
    std::vector<std::string> order;
    if (n.size() > 1) order.push_back(n[1]);
    if (n.size() > 2) order.push_back(n[2]);
    order.push_back(n[0]);
    structured_name = JoinNames(order);
  } else if (line.name == "BDAY") {
    card.dates.push_back(DateOf(line, VcardDate::What::kBirthday));
  } else if (line.name == "ANNIVERSARY" || line.name == "X-ANNIVERSARY" ||
             line.name == "X-EVOLUTION-ANNIVERSARY") {
    card.dates.push_back(DateOf(line, VcardDate::What::kAnniversary));
  } else if (line.name == "X-ABDATE" && !line.group.empty()) {
    state.labelled_dates.emplace_back(line.group, DateOf(line, VcardDate::What::kAnniversary));
  } else if (line.name == "X-ABLABEL" && !line.group.empty()) {
    state.labels.emplace_back(line.group, Upper(DecodedText(line)));
  }
}

// The card's name, and Apple's dates labelled as the anniversary.
void FinishCard(Vcard& card, const CardState& state) {
  card.name = !state.formatted_name.empty() ? state.formatted_name : state.structured_name;
  for (const auto& [group, date] : state.labelled_dates) {
    for (const auto& [label_group, label] : state.labels) {
      if (label_group == group && label.find("ANNIVERSARY") != std::string::npos) {
        card.dates.push_back(date);
        break;
      }
    }
  }
}

std::string Replace(std::string form, const std::string& name) {
  const std::string key = "{name}";
  for (size_t at = form.find(key); at != std::string::npos; at = form.find(key, at + name.size())) {
    form.replace(at, key.size(), name);
  }
  return form;
}

}  // namespace

std::optional<Ymd> ReadVcardDate(std::string_view value, int omit_year) {
  std::string_view date = value.substr(0, value.find('T'));
  std::string digits;
  bool no_year = false;
  if (date.size() >= 2 && date.substr(0, 2) == "--") {
    no_year = true;
    date.remove_prefix(2);
    // --MMDD or --MM-DD
    if (date.size() == 5 && date[2] == '-') {
      digits = std::string(date.substr(0, 2)) + std::string(date.substr(3));
    } else {
      digits = std::string(date);
    }
    if (digits.size() != 4 || !AllDigits(digits)) return std::nullopt;
    digits = "0000" + digits;
  } else if (date.size() == 10 && date[4] == '-' && date[7] == '-') {
    digits = std::string(date.substr(0, 4)) + std::string(date.substr(5, 2)) +
             std::string(date.substr(8, 2));
  } else {
    digits = std::string(date);
  }
  if (digits.size() != 8 || !AllDigits(digits)) return std::nullopt;
  Ymd ymd{Number(digits.substr(0, 4)), Number(digits.substr(4, 2)), Number(digits.substr(6, 2))};
  if (no_year || ymd.year == 0 || ymd.year == omit_year) ymd.year = 0;
  if (ymd.month < 1 || ymd.month > 12 || ymd.day < 1 ||
      ymd.day > DaysInMonth(ymd.year == 0 ? kLeapYear : ymd.year, ymd.month)) {
    return std::nullopt;
  }
  return ymd;
}

std::vector<Vcard> ReadVcards(std::string_view text) {
  const std::vector<PhysicalLine> lines = SplitLines(text);
  std::vector<Vcard> cards;
  int depth = 0;
  bool version_21 = false;
  CardState state;
  for (size_t i = 0; i < lines.size(); ++i) {
    // One content line: folded lines joined, and for quoted-printable text
    // the lines that its soft line breaks ("=" at the end) continue onto.
    const int number = lines[i].number;
    std::string logical(lines[i].text);
    const size_t colon = ValueColon(logical);
    const bool qp = colon != std::string::npos &&
                    Upper(std::string_view(logical).substr(0, colon)).find("QUOTED-PRINTABLE") !=
                        std::string::npos;
    while (i + 1 < lines.size()) {
      const std::string_view next = lines[i + 1].text;
      if (qp && !logical.empty() && logical.back() == '=' && !StartsCard(next)) {
        logical.pop_back();
        logical.append(next);
      } else if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
        // vCard 2.1 keeps the white space a fold starts with; 3.0 and 4.0
        // drop it.
        logical.append(version_21 ? next : next.substr(1));
      } else {
        break;
      }
      ++i;
    }
    const std::optional<ContentLine> line = ParseContentLine(logical, number);
    if (!line) continue;
    if (line->name == "BEGIN" && IEquals(Trimmed(line->value), "VCARD")) {
      if (depth++ == 0) {
        cards.emplace_back();
        cards.back().line = number;
        version_21 = false;
        state = CardState();
      }
      continue;
    }
    if (depth == 0) continue;
    if (line->name == "END" && IEquals(Trimmed(line->value), "VCARD")) {
      if (--depth == 0) FinishCard(cards.back(), state);
      continue;
    }
    if (depth > 1) continue;  // a card inside a card (2.1's AGENT)
    if (line->name == "VERSION") version_21 = Trimmed(line->value) == "2.1";
    ApplyLine(*line, cards.back(), state);
  }
  if (depth > 0) FinishCard(cards.back(), state);
  return cards;
}

std::vector<ImportItem> ReadVcf(std::string_view text, const std::string& source,
                                const ImportOptions& options) {
  if (text.find('\0') != std::string_view::npos) {
    throw Error(source + " holds a zero byte; it is not a vCard file", Error::Kind::kInvalidInput);
  }
  const std::vector<Vcard> cards = ReadVcards(text);
  if (cards.empty()) {
    throw Error(source + " holds no contact (BEGIN:VCARD); is it a vCard file?",
                Error::Kind::kInvalidInput);
  }
  std::vector<ImportItem> items;
  for (const Vcard& card : cards) {
    for (const VcardDate& date : card.dates) {
      const bool birthday = date.what == VcardDate::What::kBirthday;
      const std::string where = source + ":" + std::to_string(date.line);
      std::string message =
          Replace(birthday ? options.birthday_message : options.anniversary_message, card.name);
      if (card.name.empty()) {
        items.push_back(Skipped(where, message, std::nullopt, "a contact without a name"));
        continue;
      }
      if (!date.date) {
        items.push_back(Skipped(where, message, std::nullopt,
                                std::string(birthday ? "birthday" : "anniversary") + " '" +
                                    Shortened(date.value) + "' is no date"));
        continue;
      }
      const Ymd& d = *date.date;
      ImportItem item;
      item.source = where;
      item.message = message;
      item.kind = EventKind::kYearly;
      item.warn_days = options.warn_days;
      try {
        // A date without a year starts from a leap year's, so that 29
        // February is one; the next occurrence is what counts.
        int year = d.year;
        if (year == 0) {
          for (year = DecodeDate(options.today).year; !IsLeapYear(year);) --year;
        }
        const DateValue from = EncodeDate(year, d.month, d.day);
        try {
          item.due_date = YearlyOnOrAfter(from, options.today);
        } catch (const Error&) {
          throw Error("comes round again only after the year 9999");
        }
        CheckMessage(message);
        CheckDueDateStorable(*item.due_date, "'" + WriteIsoDate(*item.due_date) + "'",
                             options.settings, DecodeDate(options.today).year);
        if (d.year == 0) {
          item.note = "no year given";
        } else if (*item.due_date != from) {
          item.note = "next after " + ShortDateForm(from, options.settings);
        }
      } catch (const Error& e) {
        const std::string reason = e.what();
        items.push_back(Skipped(where, message, item.due_date, reason.substr(0, reason.find("; "))));
        continue;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace brimday
