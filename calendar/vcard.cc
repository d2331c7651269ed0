#include "calendar/vcard.h"

#include <cstdlib>

#include "calendar/vcard_lines.h"

namespace brimday {

namespace {

using internal::Components;
using internal::ContentLine;
using internal::DecodedText;
using internal::IEquals;
using internal::ParseContentLine;
using internal::PhysicalLine;
using internal::SplitLines;
using internal::Trimmed;
using internal::Unescaped;
using internal::Upper;
using internal::ValueColon;

// A leap year, to check a date given without one (29 February).
constexpr int kLeapYear = 2000;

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

VcardDate DateOf(const ContentLine& line, VcardDate::What what, Charset charset) {
  VcardDate date;
  date.what = what;
  date.line = line.line;
  date.value = Trimmed(DecodedText(line, charset));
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

// The properties other address books write an anniversary as: vCard 4.0's,
// Outlook's, Kontact's, Evolution's and the common X- one.
bool IsAnniversary(std::string_view name) {
  return name == "ANNIVERSARY" || name == "X-ANNIVERSARY" || name == "X-MS-ANNIVERSARY" ||
         name == "X-KADDRESSBOOK-X-ANNIVERSARY" || name == "X-EVOLUTION-ANNIVERSARY";
}

// charset: the file's, for text that names none.
void ApplyLine(const ContentLine& line, Charset charset, Vcard& card, CardState& state) {
  std::string& formatted_name = state.formatted_name;
  std::string& structured_name = state.structured_name;
  if (line.name == "FN") {
    formatted_name = Trimmed(Unescaped(DecodedText(line, charset)));
  } else if (line.name == "N") {
    const std::vector<std::string> n = Components(DecodedText(line, charset));
    // N: family; given; additional; prefixes; suffixes.
    std::vector<std::string> order;
    if (n.size() > 1) order.push_back(n[1]);
    if (n.size() > 2) order.push_back(n[2]);
    order.push_back(n[0]);
    structured_name = JoinNames(order);
  } else if (line.name == "BDAY") {
    card.dates.push_back(DateOf(line, VcardDate::What::kBirthday, charset));
  } else if (IsAnniversary(line.name)) {
    card.dates.push_back(DateOf(line, VcardDate::What::kAnniversary, charset));
  } else if (line.name == "X-ABDATE" && !line.group.empty()) {
    state.labelled_dates.emplace_back(line.group, DateOf(line, VcardDate::What::kAnniversary, charset));
  } else if (line.name == "X-ABLABEL" && !line.group.empty()) {
    state.labels.emplace_back(line.group, Upper(DecodedText(line, charset)));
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

std::vector<Vcard> ReadVcards(std::string_view bytes) {
  std::string storage;
  return ReadVcards(UnicodeText(bytes, storage));
}

std::vector<Vcard> ReadVcards(const FileText& file) {
  const std::vector<PhysicalLine> lines = SplitLines(file.text);
  std::vector<Vcard> cards;
  // Each card's own lines, kept until the whole file has told its
  // character set.
  std::vector<std::vector<ContentLine>> card_lines;
  CharsetGuess guess;
  int depth = 0;
  bool version_21 = false;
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
    std::optional<ContentLine> line = ParseContentLine(logical, number);
    if (!line) continue;
    if (line->name == "BEGIN" && IEquals(Trimmed(line->value), "VCARD")) {
      if (depth++ == 0) {
        cards.emplace_back();
        cards.back().line = number;
        card_lines.emplace_back();
        version_21 = false;
      }
      continue;
    }
    if (depth == 0) continue;
    if (line->name == "END" && IEquals(Trimmed(line->value), "VCARD")) {
      --depth;
      continue;
    }
    if (depth > 1) continue;  // a card inside a card (2.1's AGENT)
    if (line->name == "VERSION") version_21 = Trimmed(line->value) == "2.1";
    // The file's character set is that of its text that names none.
    if (line->Param("CHARSET") == nullptr) guess.Add(RawText(*line));
    card_lines.back().push_back(*std::move(line));
  }
  const Charset charset = file.unicode ? Charset::kUtf8 : guess.Result();
  for (size_t c = 0; c < cards.size(); ++c) {
    CardState state;
    for (const ContentLine& line : card_lines[c]) ApplyLine(line, charset, cards[c], state);
    FinishCard(cards[c], state);
  }
  return cards;
}

}  // namespace brimday
