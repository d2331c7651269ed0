// Dates written in numbers: the order a locale's short form writes them in,
// and reading them in that order.
#include <cctype>
#include <string>
#include <vector>

#include "events/date_reader.h"
#include "events/date_words.h"

namespace brimday {
namespace internal {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<int> SmallNumber(std::string_view s, size_t max_digits) {
  if (!AllDigits(s) || s.size() > max_digits) return std::nullopt;
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value;
}

bool DateReader::IsNumericForm(std::string_view t) const {
  bool separator = false;
  for (char c : t) {
    if (c == '/' || c == '.' || c == '-' || c == words_.settings().separator) {
      separator = true;
    } else if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ') {
      return false;
    }
  }
  return separator;
}

DateValue DateReader::Numeric(std::string_view t) const {
  std::string s;
  for (char c : t) {
    if (c != ' ') s += c;
  }
  const size_t first_separator = s.find_first_not_of("0123456789");
  if (first_separator == std::string::npos) throw NotADate();
  const char sep = s[first_separator];
  std::vector<std::string> groups(1);
  for (char c : s) {
    if (c == sep) {
      groups.emplace_back();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      groups.back() += c;
    } else {
      throw NotADate();  // two kinds of separator
    }
  }
  // A separator at the end: "20/12/2027/", or German "20.12.".
  if (groups.size() >= 3 && groups.back().empty()) groups.pop_back();
  if (groups.size() < 2 || groups.size() > 3) throw NotADate();
  std::vector<int> n;
  for (const std::string& g : groups) {
    const std::optional<int> value = SmallNumber(g, 4);
    if (!value) throw NotADate();
    n.push_back(*value);
  }
  // Four digits first: year, month, day, whatever the locale.
  if (groups.size() == 3 && groups[0].size() == 4) return Existing(n[0], n[1], n[2]);

  // Otherwise in the locale's order; without a year, day and month keep
  // theirs.
  int day = n[0];
  int month = n[1];
  int year = 0;
  const bool has_year = groups.size() == 3;
  switch (words_.order()) {
    case DateOrder::kDayMonthYear:
      if (has_year) year = n[2];
      break;
    case DateOrder::kMonthDayYear:
      month = n[0];
      day = n[1];
      if (has_year) year = n[2];
      break;
    case DateOrder::kYearMonthDay:
      if (has_year) {
        year = n[0];
        month = n[1];
        day = n[2];
      } else {
        month = n[0];
        day = n[1];
      }
      break;
  }
  // A month past 12 is most likely a date typed in another order: say
  // which one is read.
  if (month > 12) {
    throw BadDate(Quoted(text_) + " does not exist: a year has 12 months (dates are read as " +
                  words_.NumericForm() + ")");
  }
  if (!has_year) return NextDayOfMonth(month, day);
  return Existing(CenturyYear(year), month, day);
}

int DateReader::CenturyYear(int year) const {
  return year <= 99 ? year + DecodeDate(today_).year / 100 * 100 : year;
}

}  // namespace internal

DateOrder DateOrderOf(std::string_view format) {
  constexpr size_t kNone = std::string_view::npos;
  size_t month = kNone;
  size_t day = kNone;
  size_t year = kNone;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && !std::isalpha(static_cast<unsigned char>(format[j]))) ++j;
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
    if (j >= format.size()) break;
    const char c = format[j];
    // The directives that stand for a whole date, each where it stands.
    if (c == 'D' && month == kNone && day == kNone) return DateOrder::kMonthDayYear;
    if (c == 'F' && month == kNone && day == kNone) return DateOrder::kYearMonthDay;
    if ((c == 'm' || c == 'b' || c == 'B' || c == 'h') && month == kNone) month = i;
    if ((c == 'd' || c == 'e') && day == kNone) day = i;
    if ((c == 'y' || c == 'Y' || c == 'C' || c == 'G' || c == 'g') && year == kNone) year = i;
    i = j;
  }
  if (month == kNone || day == kNone || day < month) return DateOrder::kDayMonthYear;
  return year != kNone && year < month ? DateOrder::kYearMonthDay : DateOrder::kMonthDayYear;
}

std::string DateWords::NumericForm() const {
  const std::string sep(1, settings_.separator);
  switch (order_) {
    case DateOrder::kDayMonthYear:
      return "dd" + sep + "mm" + sep + "yyyy";
    case DateOrder::kMonthDayYear:
      return "mm" + sep + "dd" + sep + "yyyy";
    case DateOrder::kYearMonthDay:
      break;
  }
  return "yyyy" + sep + "mm" + sep + "dd";
}

}  // namespace brimday
