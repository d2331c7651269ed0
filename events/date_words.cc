#include "events/date_words.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>

#include "eventfile/error.h"

namespace brimday {
namespace {

constexpr const char* kEnglishMonths[12] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
constexpr const char* kEnglishWeekdays[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                             "thursday", "friday", "saturday"};
constexpr const char* kMonthTitles[12] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};

// What was typed, as a message quotes it (a long text cut short).
std::string Quoted(std::string_view text) { return "'" + Excerpt(text) + "'"; }

Error BadDate(const std::string& text) { return Error(text, Error::Kind::kBadDate); }

using LocaleHandle = std::shared_ptr<std::remove_pointer_t<locale_t>>;

LocaleHandle OpenLocale(const std::string& name) {
  locale_t loc = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) {
    loc = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  return LocaleHandle(loc, [](locale_t l) {
    if (l != static_cast<locale_t>(0)) freelocale(l);
  });
}

// Lower case in the locale's own character set; bytes it cannot decode are
// lowered as ASCII. A trailing '.' (French "déc.", German "20.") is dropped.
std::string FoldCase(std::string_view text, locale_t loc) {
  std::string out;
  const locale_t old = uselocale(loc);
  std::mbstate_t in_state{};
  size_t i = 0;
  while (i < text.size()) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in_state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      in_state = std::mbstate_t{};
      ++i;
      continue;
    }
    char buf[MB_LEN_MAX];
    std::mbstate_t out_state{};
    const size_t m = std::wcrtomb(buf, static_cast<wchar_t>(std::towlower(wc)), &out_state);
    if (m == static_cast<size_t>(-1)) {
      out.append(text.data() + i, n);
    } else {
      out.append(buf, m);
    }
    i += n;
  }
  uselocale(old);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number of at most max_digits digits.
std::optional<int> SmallNumber(std::string_view s, size_t max_digits) {
  if (!AllDigits(s) || s.size() > max_digits) return std::nullopt;
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value;
}

// A day of the month as written before or after a month name: "20", "20."
// (folding has dropped the dot) or "20th".
std::optional<int> DayNumber(std::string_view s) {
  for (const char* suffix : {"st", "nd", "rd", "th"}) {
    if (s.size() > 2 && s.substr(s.size() - 2) == suffix) {
      s.remove_suffix(2);
      break;
    }
  }
  return SmallNumber(s, 2);
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

class Reader {
 public:
  Reader(std::string_view text, DateValue today, const DateWords& words)
      : text_(text), today_(today), words_(words) {}

  DateValue Read() {
    std::string_view t = text_;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) throw NotADate();
    if (std::isdigit(static_cast<unsigned char>(t.front())) && IsNumericForm(t)) {
      return Numeric(t);
    }
    std::vector<std::string> w = Words(t);
    if (w.size() == 1) return OneWord(w[0]);
    if (w.size() == 2 && Fold(w[0]) == "next") {
      const int weekday = words_.WeekdayOf(w[1]);
      if (weekday >= 0) return NextWeekday(weekday);
    }
    if (w.size() == 2 || w.size() == 3) return DayAndMonth(w);
    throw NotADate();
  }

 private:
  std::string Fold(std::string_view word) const {
    std::string folded;
    for (char c : word) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
  }

  Error NotADate() const {
    // A year-first locale's numbers are YYYY-MM-DD already.
    const std::string numbers = words_.order() == DateOrder::kYearMonthDay
                                    ? std::string()
                                    : ", " + words_.NumericForm();
    return BadDate(Quoted(text_) + " is not a date; write YYYY-MM-DD" + numbers +
                   ", today, tomorrow, +3, friday or 20 Dec");
  }

  DateValue InRange(double date) const {
    if (date < EncodeDate(1, 1, 1) || date > EncodeDate(9999, 12, 31)) {
      throw BadDate(Quoted(text_) + " lies outside the years 1 to 9999");
    }
    return date;
  }

  DateValue Existing(int year, int month, int day) const {
    if (year < 1 || year > 9999) {
      throw BadDate(Quoted(text_) + " lies outside the years 1 to 9999");
    }
    if (month < 1 || month > 12) {
      throw BadDate(Quoted(text_) + " does not exist: a year has 12 months");
    }
    const int days = DaysInMonth(year, month);
    if (day < 1 || day > days) {
      throw BadDate(Quoted(text_) + " does not exist: " + kMonthTitles[month - 1] + " " +
                  std::to_string(year) + " has " + std::to_string(days) + " days");
    }
    return EncodeDate(year, month, day);
  }

  // The next day/month on or after today; a day that month never has does
  // not exist, and 29 February waits for a leap year.
  DateValue NextDayOfMonth(int month, int day) const {
    const Ymd now = DecodeDate(today_);
    if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(2000, month)) {
      for (int y = now.year; y <= now.year + 8 && y <= 9999; ++y) {
        if (day <= DaysInMonth(y, month) && EncodeDate(y, month, day) >= today_) {
          return EncodeDate(y, month, day);
        }
      }
      // Its next time would come after the year 9999.
      throw BadDate(Quoted(text_) + " lies outside the years 1 to 9999");
    }
    // Raises the reason, naming the month meant: this one or the next to
    // come, never one already past.
    return Existing(month >= 1 && month < now.month ? now.year + 1 : now.year, month, day);
  }

  DateValue NextWeekday(int weekday) const {
    const int ahead = (weekday - WeekdayOfDate(today_) + 6) % 7 + 1;
    return InRange(today_ + ahead);
  }

  bool IsNumericForm(std::string_view t) const {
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

  DateValue Numeric(std::string_view t) const {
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

  // The event file reads a year below 100 as one of the current century.
  int CenturyYear(int year) const {
    return year <= 99 ? year + DecodeDate(today_).year / 100 * 100 : year;
  }

  DateValue OneWord(const std::string& word) const {
    const std::string w = Fold(word);
    if (w == "today") return today_;
    if (w == "tomorrow") return InRange(today_ + 1);
    if (w == "yesterday") return InRange(today_ - 1);
    if (w.size() >= 2 && (w[0] == '+' || w[0] == '-')) {
      std::string_view digits(w);
      digits.remove_prefix(1);
      int unit = 1;
      if (!digits.empty() && (digits.back() == 'w' || digits.back() == 'd')) {
        unit = digits.back() == 'w' ? 7 : 1;
        digits.remove_suffix(1);
      }
      if (AllDigits(digits)) {
        // Seven digits already reach past the calendar's ends.
        const std::optional<int> n = SmallNumber(digits, 7);
        if (!n) throw BadDate(Quoted(text_) + " lies outside the years 1 to 9999");
        const double days = static_cast<double>(*n) * unit;
        return InRange(w[0] == '+' ? today_ + days : today_ - days);
      }
    }
    const int weekday = words_.WeekdayOf(word);
    if (weekday >= 0) return NextWeekday(weekday);
    throw NotADate();
  }

  DateValue DayAndMonth(const std::vector<std::string>& w) const {
    int month = words_.MonthOf(w[0]);
    std::optional<int> day = month > 0 ? DayNumber(FoldDot(w[1])) : std::nullopt;
    if (!day) {
      month = words_.MonthOf(w[1]);
      day = month > 0 ? DayNumber(FoldDot(w[0])) : std::nullopt;
    }
    if (!day) throw NotADate();
    if (w.size() == 2) return NextDayOfMonth(month, *day);
    const std::optional<int> year = SmallNumber(w[2], 4);
    if (!year) throw NotADate();
    return Existing(CenturyYear(*year), month, *day);
  }

  // "20." as German writes a day.
  std::string FoldDot(std::string_view word) const {
    std::string w = Fold(word);
    if (!w.empty() && w.back() == '.') w.pop_back();
    return w;
  }

  std::string_view text_;
  DateValue today_;
  const DateWords& words_;
};

int Find(const std::vector<std::string>* names, int count, const std::string& word) {
  for (int i = 0; i < count; ++i) {
    for (const std::string& name : names[i]) {
      if (name == word) return i;
    }
  }
  return -1;
}

}  // namespace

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

int WeekdayOfDate(DateValue date) {
  // Day 0, 30 December 1899, was a Saturday.
  const int64_t days = static_cast<int64_t>(date);
  return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

DateWords::DateWords(const DateSettings& settings)
    : settings_(settings), order_(DateOrderOf(settings.short_format)) {
  const LocaleHandle loc = OpenLocale(settings.locale_name);
  auto add = [&loc](std::vector<std::string>& names, const char* name) {
    if (name == nullptr) return;
    const std::string folded = FoldCase(name, loc.get());
    if (folded.empty()) return;
    for (const std::string& n : names) {
      if (n == folded) return;
    }
    names.push_back(folded);
  };
  for (int m = 0; m < 12; ++m) {
    add(months_[m], kEnglishMonths[m]);
    add(months_[m], std::string(kEnglishMonths[m]).substr(0, 3).c_str());
    if (m == 8) add(months_[m], "sept");
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(MON_1 + m), loc.get()));
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(ABMON_1 + m), loc.get()));
    // The forms some languages use with a day ("20 grudnia").
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(ALTMON_1 + m), loc.get()));
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(_NL_ABALTMON_1 + m), loc.get()));
  }
  for (int d = 0; d < 7; ++d) {
    add(weekdays_[d], kEnglishWeekdays[d]);
    add(weekdays_[d], std::string(kEnglishWeekdays[d]).substr(0, 3).c_str());
  }
  // A weekday stands alone and a month beside a day, so a word that names
  // both ("mar." is Tuesday in French) is read by its place.
  for (int d = 0; d < 7; ++d) {
    add(weekdays_[d], nl_langinfo_l(static_cast<nl_item>(DAY_1 + d), loc.get()));
    add(weekdays_[d], nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + d), loc.get()));
  }
  locale_ = loc;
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

std::string DateWords::Fold(std::string_view word) const {
  return FoldCase(word, static_cast<locale_t>(locale_.get()));
}

int DateWords::MonthOf(std::string_view word) const {
  const int i = Find(months_.data(), 12, Fold(word));
  return i < 0 ? -1 : i + 1;
}

int DateWords::WeekdayOf(std::string_view word) const {
  return Find(weekdays_.data(), 7, Fold(word));
}

DateValue ReadDateWords(std::string_view text, DateValue today, const DateWords& words) {
  return Reader(text, today, words).Read();
}

std::string TypableDate(DateValue date, DateValue today, const DateWords& words,
                        const ShortDateFormatter& form) {
  std::string text = form.Format(date);
  try {
    if (ReadDateWords(text, today, words) == date) return text;
  } catch (const Error&) {
  }
  return WriteIsoDate(date);
}

}  // namespace brimday
