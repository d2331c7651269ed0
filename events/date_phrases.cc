// The dates people say: "in 3 days", "next week", "end of month", "the
// 15th". One table holds the phrases, so another wording (or another
// language's) is one more row.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "events/date_reader.h"
#include "events/date_words.h"

namespace brimday {
namespace internal {
namespace {

// What a phrase means, from today.
enum class Rule {
  kDaysOn,         // # days on
  kWeeksOn,        // # weeks on
  kMonthsOn,       // the same day # months on, or that month's last day
  kNextWeek,       // the Monday of the next calendar week
  kNextMonth,      // the 1st of the next month
  kEndOfMonth,     // the last day of this month
  kDayOfMonth,     // the next such day of a month, on or after today
  kComingWeekday,  // the next such weekday, on or after today
};

// A phrase's words, folded, apart by single spaces. A word may be "a|b"
// (either), "#" (a count: digits, "a", "an" or "one"), "#th" (a day of the
// month with its "st", "nd", "rd" or "th"), "#day" (the same, the suffix
// optional) or "@" (a weekday, in English or the locale's words).
struct Phrase {
  const char* words;
  Rule rule;
};

constexpr Phrase kPhrases[] = {
    {"in # day|days", Rule::kDaysOn},
    {"in # week|weeks", Rule::kWeeksOn},
    {"in # month|months", Rule::kMonthsOn},
    {"next week", Rule::kNextWeek},
    {"next month", Rule::kNextMonth},
    {"end of month", Rule::kEndOfMonth},
    {"end of the month", Rule::kEndOfMonth},
    {"end of this month", Rule::kEndOfMonth},
    {"the #day", Rule::kDayOfMonth},
    {"on the #day", Rule::kDayOfMonth},
    {"#th", Rule::kDayOfMonth},
    {"this @", Rule::kComingWeekday},
};

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "15th" without its suffix, or nullopt when it has none.
std::optional<std::string_view> WithoutOrdinal(std::string_view word) {
  for (const char* suffix : {"st", "nd", "rd", "th"}) {
    if (word.size() > 2 && word.substr(word.size() - 2) == suffix) {
      return word.substr(0, word.size() - 2);
    }
  }
  return std::nullopt;
}

// Whether word is one of choices ("day|days").
bool IsOneOf(std::string_view word, std::string_view choices) {
  size_t start = 0;
  while (start <= choices.size()) {
    const size_t end = std::min(choices.find('|', start), choices.size());
    if (word == choices.substr(start, end - start)) return true;
    start = end + 1;
  }
  return false;
}

// What a phrase's placeholders took.
struct Taken {
  int count = 0;
  int day = 0;
  int weekday = -1;
};

// Whether the folded words say pattern; what its placeholders took.
std::optional<Taken> Match(std::string_view pattern, const std::vector<std::string>& folded,
                           const std::vector<std::string>& typed, const DateWords& words) {
  const std::vector<std::string_view> want = Split(pattern);
  if (want.size() != folded.size()) return std::nullopt;
  Taken taken;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string& word = folded[i];
    if (want[i] == "#") {
      const std::optional<int> n =
          word == "a" || word == "an" || word == "one" ? 1 : SmallNumber(word, 7);
      if (!n) return std::nullopt;
      taken.count = *n;
    } else if (want[i] == "#th" || want[i] == "#day") {
      const std::optional<std::string_view> bare = WithoutOrdinal(word);
      const std::optional<int> n = bare                ? SmallNumber(*bare, 2)
                                   : want[i] == "#day" ? SmallNumber(word, 2)
                                                       : std::nullopt;
      if (!n) return std::nullopt;
      taken.day = *n;
    } else if (want[i] == "@") {
      taken.weekday = words.WeekdayOf(typed[i]);
      if (taken.weekday < 0) return std::nullopt;
    } else if (!IsOneOf(word, want[i])) {
      return std::nullopt;
    }
  }
  return taken;
}

Error OutsideTheYears(const std::string& quoted) {
  return BadDate(quoted + " lies outside the years 1 to 9999");
}

DateValue WithinTheYears(double date, const std::string& quoted) {
  if (date < EncodeDate(1, 1, 1) || date > EncodeDate(9999, 12, 31)) {
    throw OutsideTheYears(quoted);
  }
  return date;
}

// The day a phrase says, today being today; quoted is the text as typed,
// for a refusal.
DateValue Said(Rule rule, const Taken& taken, DateValue today, int first_weekday,
               const std::string& quoted) {
  const Ymd now = DecodeDate(today);
  switch (rule) {
    case Rule::kDaysOn:
      return WithinTheYears(today + taken.count, quoted);
    case Rule::kWeeksOn:
      return WithinTheYears(today + 7.0 * taken.count, quoted);
    case Rule::kMonthsOn: {
      const long months = static_cast<long>(now.year) * 12 + (now.month - 1) + taken.count;
      const long year = months / 12;
      const int month = static_cast<int>(months % 12) + 1;
      if (year > 9999) throw OutsideTheYears(quoted);
      const int y = static_cast<int>(year);
      return EncodeDate(y, month, std::min(now.day, DaysInMonth(y, month)));
    }
    case Rule::kNextWeek: {
      // The next week begins on the locale's first weekday; its Monday is
      // the day a working week starts, whichever day the calendar shows
      // first.
      const int to_start = (first_weekday - WeekdayOfDate(today) + 6) % 7 + 1;
      return WithinTheYears(today + to_start + (1 - first_weekday + 7) % 7, quoted);
    }
    case Rule::kNextMonth:
      if (now.month < 12) return EncodeDate(now.year, now.month + 1, 1);
      if (now.year == 9999) throw OutsideTheYears(quoted);
      return EncodeDate(now.year + 1, 1, 1);
    case Rule::kEndOfMonth:
      return EncodeDate(now.year, now.month, DaysInMonth(now.year, now.month));
    case Rule::kDayOfMonth: {
      if (taken.day < 1 || taken.day > 31) {
        throw BadDate(quoted + " does not exist: a month has at most 31 days");
      }
      // A month without that day is passed over: "the 31st" is a 31st.
      int year = now.year, month = now.month;
      while (year <= 9999) {
        if (taken.day <= DaysInMonth(year, month) && EncodeDate(year, month, taken.day) >= today) {
          return EncodeDate(year, month, taken.day);
        }
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
      throw OutsideTheYears(quoted);
    }
    case Rule::kComingWeekday:
      return WithinTheYears(today + (taken.weekday - WeekdayOfDate(today) + 7) % 7, quoted);
  }
  return today;
}

}  // namespace

std::optional<DateValue> DateReader::Phrase(const std::vector<std::string>& typed) const {
  std::vector<std::string> folded;
  for (const std::string& word : typed) folded.push_back(Fold(word));
  for (const auto& phrase : kPhrases) {
    if (const std::optional<Taken> taken = Match(phrase.words, folded, typed, words_)) {
      return Said(phrase.rule, *taken, today_, words_.first_weekday(), Quoted(text_));
    }
  }
  return std::nullopt;
}

}  // namespace internal
}  // namespace brimday
