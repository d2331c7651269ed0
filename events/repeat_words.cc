// A rule said in English. Every sentence is whole in the table below, with
// %1 and %2 standing for what it names, so a translation can reorder them.
#include "events/repeat_words.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "events/date_words.h"

namespace brimday {
namespace {

enum class Say {
  kEveryDay,             // every day
  kEveryNDays,           // every %1 days
  kEveryWeek,            // every week
  kEveryNWeeks,          // every %1 weeks
  kEveryWeekday,         // every weekday (Monday to Friday)
  kEveryNWeeksWeekdays,  // every %1 weeks on weekdays
  kEveryWeekend,         // every weekend
  kEveryNWeeksWeekend,   // every %1 weeks at the weekend
  kEveryOneDay,          // every %1 (one weekday)
  kEveryWeekOn,          // every week on %1
  kEveryNWeeksOn,        // every %1 weeks on %2
  kEveryMonth,           // every month
  kEveryNMonths,         // every %1 months
  kOfEachMonth,          // the %1 of each month
  kOfEveryNMonths,       // the %1 of every %2 months
  kEveryYearOn,          // every year on %1
  kEveryNYearsOn,        // every %1 years on %2
  kOfMonthEachYear,      // the %1 of %2 each year
  kOfMonthEveryNYears,   // the %1 of %2 every %3 years
  kEveryYear,            // every year
  kEveryNYears,          // every %1 years
  kOfEachYear,           // the %1 of each year
  kOfEveryNYears,        // the %1 of every %2 years
  kOwnRule,              // %1, by its own rule
  kUntil,                // %1, until %2
  kTimes,                // %1, %2 times
  kOnce,                 // %1, once
  kExceptOne,            // %1 (except 1 date)
  kExceptN,              // %1 (except %2 dates)
  kAnd,                  // %1 and %2
  kListItem,             // %1, %2 (all but the last of three or more)
  kLastDay,              // last day
  kNthLastDay,           // %1 last day
  kNthLast,              // %1 last (before a weekday)
  kLast,                 // last
  kWorkingDay,           // weekday (the nth working day)
  kDayMonth,             // %1 %2 (2 March)
};

constexpr const char* kSentences[] = {
    "every day",
    "every %1 days",
    "every week",
    "every %1 weeks",
    "every weekday",
    "every %1 weeks on weekdays",
    "every weekend",
    "every %1 weeks at the weekend",
    "every %1",
    "every week on %1",
    "every %1 weeks on %2",
    "every month",
    "every %1 months",
    "the %1 of each month",
    "the %1 of every %2 months",
    "every year on %1",
    "every %1 years on %2",
    "the %1 of %2 each year",
    "the %1 of %2 every %3 years",
    "every year",
    "every %1 years",
    "the %1 of each year",
    "the %1 of every %2 years",
    "%1, by its own rule",
    "%1, until %2",
    "%1, %2 times",
    "%1, once",
    "%1 (except 1 date)",
    "%1 (except %2 dates)",
    "%1 and %2",
    "%1, %2",
    "last day",
    "%1 last day",
    "%1 last",
    "last",
    "weekday",
    "%1 %2",
};

constexpr const char* kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

std::string Said(Say say, const std::string& a = "", const std::string& b = "",
                 const std::string& c = "") {
  // Placeholders are filled in one pass, so a name holding "%2" stays as it is.
  const std::string_view sentence = kSentences[static_cast<int>(say)];
  std::string out;
  for (size_t i = 0; i < sentence.size(); ++i) {
    if (sentence[i] == '%' && i + 1 < sentence.size() && sentence[i + 1] >= '1' &&
        sentence[i + 1] <= '3') {
      out += sentence[i + 1] == '1' ? a : sentence[i + 1] == '2' ? b : c;
      ++i;
    } else {
      out += sentence[i];
    }
  }
  return out;
}

// "1st", "2nd", "3rd", "11th", "22nd".
std::string Ordinal(int n) {
  const char* suffix = "th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// "Monday", "Monday and Thursday", "Monday, Wednesday and Friday".
std::string Listed(const std::vector<std::string>& items) {
  if (items.empty()) return "";
  std::string out = items.back();
  if (items.size() >= 2) out = Said(Say::kAnd, items[items.size() - 2], out);
  for (size_t i = items.size() - 2; i-- > 0 && items.size() > 2;) {
    out = Said(Say::kListItem, items[i], out);
  }
  return out;
}

// "last", "2nd last", "3rd" before a weekday.
std::string Place(int ordinal) {
  if (ordinal == -1) return Said(Say::kLast);
  if (ordinal < 0) return Said(Say::kNthLast, Ordinal(-ordinal));
  return Ordinal(ordinal);
}

bool IsSet(const std::vector<RuleWeekday>& days, std::initializer_list<int> set) {
  if (days.size() != set.size()) return false;
  for (const int d : set) {
    if (std::find(days.begin(), days.end(), RuleWeekday{0, d}) == days.end()) return false;
  }
  return true;
}

bool AllPlain(const std::vector<RuleWeekday>& days) {
  return std::all_of(days.begin(), days.end(), [](const RuleWeekday& d) { return d.ordinal == 0; });
}

bool AllOrdinal(const std::vector<RuleWeekday>& days) {
  return !days.empty() &&
         std::all_of(days.begin(), days.end(), [](const RuleWeekday& d) { return d.ordinal != 0; });
}

// Weekly days in words; empty when the rule's days are no plain weekdays.
std::string WeeklyDays(const std::vector<RuleWeekday>& days, int interval) {
  const std::string n = std::to_string(interval);
  if (IsSet(days, {1, 2, 3, 4, 5})) {
    return interval == 1 ? Said(Say::kEveryWeekday) : Said(Say::kEveryNWeeksWeekdays, n);
  }
  if (IsSet(days, {6, 0})) {
    return interval == 1 ? Said(Say::kEveryWeekend) : Said(Say::kEveryNWeeksWeekend, n);
  }
  // Monday first, as a week is read.
  std::vector<RuleWeekday> sorted = days;
  std::stable_sort(sorted.begin(), sorted.end(), [](const RuleWeekday& a, const RuleWeekday& b) {
    return (a.weekday + 6) % 7 < (b.weekday + 6) % 7;
  });
  std::vector<std::string> names;
  for (const RuleWeekday& d : sorted) names.push_back(kWeekdayNames[d.weekday]);
  const std::string list = Listed(names);
  if (interval != 1) return Said(Say::kEveryNWeeksOn, n, list);
  return names.size() == 1 ? Said(Say::kEveryOneDay, list) : Said(Say::kEveryWeekOn, list);
}

// The days a monthly or yearly rule picks in a month, as "the %1 of ..."
// names them: "last Friday", "2nd and 4th Tuesday", "15th", "last day",
// "last weekday"; empty when the rule picks days these words cannot say.
std::string DaysInAMonth(const RepeatRule& rule) {
  const bool has_days = !rule.month_days.empty();
  const bool has_weekdays = !rule.weekdays.empty();
  if (has_days && !has_weekdays && rule.set_positions.empty()) {
    std::vector<int> days = rule.month_days;
    // Counted from the start first, then from the end.
    std::stable_sort(days.begin(), days.end(), [](int a, int b) {
      if ((a > 0) != (b > 0)) return a > 0;
      return a > 0 ? a < b : a > b;
    });
    std::vector<std::string> items;
    for (const int d : days) {
      if (d > 0) items.push_back(Ordinal(d));
      if (d == -1) items.push_back(Said(Say::kLastDay));
      if (d < -1) items.push_back(Said(Say::kNthLastDay, Ordinal(-d)));
    }
    return Listed(items);
  }
  if (has_days) return "";
  if (AllOrdinal(rule.weekdays) && rule.set_positions.empty()) {
    const int weekday = rule.weekdays.front().weekday;
    const bool one_weekday =
        std::all_of(rule.weekdays.begin(), rule.weekdays.end(),
                    [&](const RuleWeekday& d) { return d.weekday == weekday; });
    std::vector<std::string> items;
    for (const RuleWeekday& d : rule.weekdays) {
      items.push_back(one_weekday ? Place(d.ordinal)
                                  : Place(d.ordinal) + " " + kWeekdayNames[d.weekday]);
    }
    std::string out = Listed(items);
    if (one_weekday) out += std::string(" ") + kWeekdayNames[weekday];
    return out;
  }
  if (AllPlain(rule.weekdays) && rule.set_positions.size() == 1) {
    const int place = rule.set_positions.front();
    if (place < -5 || place > 5) return "";
    if (IsSet(rule.weekdays, {1, 2, 3, 4, 5})) return Place(place) + " " + Said(Say::kWorkingDay);
    if (rule.weekdays.size() == 1)
      return Place(place) + " " + kWeekdayNames[rule.weekdays[0].weekday];
  }
  return "";
}

std::string Base(const RepeatRule& rule, DateValue start) {
  const std::string n = std::to_string(rule.interval);
  const bool one = rule.interval == 1;
  const bool plain_weekdays = AllPlain(rule.weekdays) && rule.set_positions.empty();
  switch (rule.frequency) {
    case RepeatFrequency::kDaily:
      if (rule.weekdays.empty() && rule.month_days.empty() && rule.months.empty() &&
          rule.set_positions.empty()) {
        return one ? Said(Say::kEveryDay) : Said(Say::kEveryNDays, n);
      }
      // A daily rule kept to some weekdays falls on each of them every week.
      if (one && plain_weekdays && rule.month_days.empty() && rule.months.empty()) {
        return WeeklyDays(rule.weekdays, 1);
      }
      return Said(Say::kOwnRule, Said(Say::kEveryDay));
    case RepeatFrequency::kWeekly:
      if (rule.months.empty() && rule.set_positions.empty() && plain_weekdays) {
        if (rule.weekdays.empty()) return one ? Said(Say::kEveryWeek) : Said(Say::kEveryNWeeks, n);
        return WeeklyDays(rule.weekdays, rule.interval);
      }
      return Said(Say::kOwnRule, Said(Say::kEveryWeek));
    case RepeatFrequency::kMonthly: {
      const std::string every = one ? Said(Say::kEveryMonth) : Said(Say::kEveryNMonths, n);
      if (!rule.months.empty()) return Said(Say::kOwnRule, every);
      if (rule.weekdays.empty() && rule.month_days.empty() && rule.set_positions.empty()) {
        return every;
      }
      if (one && plain_weekdays && rule.month_days.empty()) {
        return WeeklyDays(rule.weekdays, 1);
      }
      const std::string days = DaysInAMonth(rule);
      if (days.empty()) return Said(Say::kOwnRule, every);
      return one ? Said(Say::kOfEachMonth, days) : Said(Say::kOfEveryNMonths, days, n);
    }
    case RepeatFrequency::kYearly: {
      const Ymd s = DecodeDate(start);
      const int month = rule.months.size() == 1 ? rule.months[0]
                        : rule.months.empty()   ? s.month
                                                : 0;
      auto on_day = [&](int day) {
        const std::string date = Said(Say::kDayMonth, std::to_string(day), kMonthNames[month - 1]);
        return one ? Said(Say::kEveryYearOn, date) : Said(Say::kEveryNYearsOn, n, date);
      };
      const std::string own =
          Said(Say::kOwnRule, one ? Said(Say::kEveryYear) : Said(Say::kEveryNYears, n));
      if (month == 0) return own;
      // Without a month, days of the month fall in every month of the year.
      if (rule.months.empty() && !rule.month_days.empty()) return own;
      if (rule.weekdays.empty() && rule.set_positions.empty()) {
        if (rule.month_days.empty()) return on_day(s.day);
        if (rule.month_days.size() == 1 && rule.month_days[0] > 0)
          return on_day(rule.month_days[0]);
      }
      const std::string days = DaysInAMonth(rule);
      if (days.empty()) return own;
      if (rule.months.empty()) {
        // Without a month the days are counted in the whole year; only
        // the nth weekday reads the same in a year as in a month.
        if (!AllOrdinal(rule.weekdays)) return own;
        return one ? Said(Say::kOfEachYear, days) : Said(Say::kOfEveryNYears, days, n);
      }
      const std::string of_month = kMonthNames[month - 1];
      if (one) return Said(Say::kOfMonthEachYear, days, of_month);
      return Said(Say::kOfMonthEveryNYears, days, of_month, n);
    }
  }
  return "";
}

}  // namespace

std::string RepeatWords(const RepeatRule& rule, DateValue start, const ShortDateFormatter& dates) {
  // A rule out of its ranges names no weekday or month these words have.
  static constexpr Say kEvery[] = {Say::kEveryDay, Say::kEveryWeek, Say::kEveryMonth,
                                   Say::kEveryYear};
  std::string out = RepeatRuleProblem(rule).empty()
                        ? Base(rule, start)
                        : Said(Say::kOwnRule, Said(kEvery[static_cast<int>(rule.frequency)]));
  if (rule.count) {
    out = *rule.count == 1 ? Said(Say::kOnce, out)
                           : Said(Say::kTimes, out, std::to_string(*rule.count));
  }
  if (rule.until) out = Said(Say::kUntil, out, dates.Format(*rule.until));
  if (rule.exdates.size() == 1) out = Said(Say::kExceptOne, out);
  if (rule.exdates.size() > 1) out = Said(Say::kExceptN, out, std::to_string(rule.exdates.size()));
  return out;
}

}  // namespace brimday
