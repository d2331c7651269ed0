// Reading a date typed by a person: the relative days, weekdays and month
// names, and the checks every form shares; the numbers are read in
// date_numbers.cc.
#include "events/date_reader.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "events/date_words.h"

namespace brimday {
namespace internal {
namespace {

constexpr const char* kMonthTitles[12] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};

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

}  // namespace

DateValue DateReader::Read() {
  std::string_view t = text_;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.empty()) throw NotADate();
  if (std::isdigit(static_cast<unsigned char>(t.front())) && IsNumericForm(t)) {
    return Numeric(t);
  }
  std::vector<std::string> w = Words(t);
  if (const std::optional<DateValue> said = Phrase(w)) return *said;
  if (w.size() == 1) return OneWord(w[0]);
  if (w.size() == 2 && Fold(w[0]) == "next") {
    const int weekday = words_.WeekdayOf(w[1]);
    if (weekday >= 0) return NextWeekday(weekday);
  }
  if (w.size() == 2 || w.size() == 3) return DayAndMonth(w);
  throw NotADate();
}

std::string DateReader::Fold(std::string_view word) const {
  std::string folded;
  for (char c : word) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

Error DateReader::NotADate() const {
  // A year-first locale's numbers are YYYY-MM-DD already.
  const std::string numbers = words_.order() == DateOrder::kYearMonthDay
                                  ? std::string()
                                  : ", " + words_.NumericForm();
  return BadDate(Quoted(text_) + " is not a date; write YYYY-MM-DD" + numbers +
                 ", today, tomorrow, +3, in 2 weeks, friday, the 15th or 20 Dec");
}

DateValue DateReader::InRange(double date) const {
  if (date < EncodeDate(1, 1, 1) || date > EncodeDate(9999, 12, 31)) {
    throw BadDate(Quoted(text_) + " lies outside the years 1 to 9999");
  }
  return date;
}

DateValue DateReader::Existing(int year, int month, int day) const {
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

DateValue DateReader::NextDayOfMonth(int month, int day) const {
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

DateValue DateReader::NextWeekday(int weekday) const {
  const int ahead = (weekday - WeekdayOfDate(today_) + 6) % 7 + 1;
  return InRange(today_ + ahead);
}

DateValue DateReader::OneWord(const std::string& word) const {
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

DateValue DateReader::DayAndMonth(const std::vector<std::string>& w) const {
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

std::string DateReader::FoldDot(std::string_view word) const {
  std::string w = Fold(word);
  if (!w.empty() && w.back() == '.') w.pop_back();
  return w;
}

}  // namespace internal

int WeekdayOfDate(DateValue date) {
  // Day 0, 30 December 1899, was a Saturday.
  const int64_t days = static_cast<int64_t>(date);
  return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

const char* WeekdayName(DateValue date) {
  static constexpr const char* kNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
  return kNames[WeekdayOfDate(date)];
}

DateValue ReadDateWords(std::string_view text, DateValue today, const DateWords& words) {
  return internal::DateReader(text, today, words).Read();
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
