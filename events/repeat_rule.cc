#include "events/repeat_rule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "events/date_words.h"

namespace brimday {
namespace {

// RFC 5545's two-letter weekdays, Sunday first as WeekdayOfDate counts.
constexpr const char* kWeekdayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

constexpr const char* kFrequencyNames[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Error NotKept(std::string_view part) {
  return Error("the repeat rule's part '" + Excerpt(part) + "' is not one Brimday can keep",
               Error::Kind::kInvalidInput);
}

Error NotValid(std::string_view part) {
  return Error("the repeat rule's part '" + Excerpt(part) + "' is not valid",
               Error::Kind::kInvalidInput);
}

std::vector<std::string_view> SplitAt(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(at, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A signed decimal of at most max_digits digits, or nullopt.
std::optional<int> SignedNumber(std::string_view text, size_t max_digits) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

int WeekdayOfCode(std::string_view code) {
  for (int d = 0; d < 7; ++d) {
    if (code == kWeekdayCodes[d]) return d;
  }
  return -1;
}

// "YYYYMMDD" or "YYYYMMDDTHHMMSS[Z]": its date.
std::optional<DateValue> UntilDate(std::string_view text) {
  if (text.size() != 8 && !(text.size() >= 15 && text.size() <= 16 && text[8] == 'T')) {
    return std::nullopt;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8) continue;
    if (i == 15 && text[i] == 'Z') continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const int month = std::stoi(std::string(text.substr(4, 2)));
  const int day = std::stoi(std::string(text.substr(6, 2)));
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return EncodeDate(year, month, day);
}

std::vector<int> Numbers(std::string_view value, size_t max_digits, std::string_view part) {
  std::vector<int> out;
  for (const std::string_view item : SplitAt(value, ',')) {
    const std::optional<int> n = SignedNumber(item, max_digits);
    if (!n) throw NotValid(part);
    out.push_back(*n);
  }
  return out;
}

std::vector<RuleWeekday> Weekdays(std::string_view value, std::string_view part) {
  std::vector<RuleWeekday> out;
  for (const std::string_view item : SplitAt(value, ',')) {
    if (item.size() < 2) throw NotValid(part);
    RuleWeekday day;
    day.weekday = WeekdayOfCode(item.substr(item.size() - 2));
    if (day.weekday < 0) throw NotValid(part);
    if (item.size() > 2) {
      const std::optional<int> n = SignedNumber(item.substr(0, item.size() - 2), 2);
      if (!n || *n == 0) throw NotValid(part);
      day.ordinal = *n;
    }
    out.push_back(day);
  }
  return out;
}

void AppendList(std::string& out, const char* name, const std::vector<int>& values) {
  if (values.empty()) return;
  out += ';';
  out += name;
  out += '=';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
}

bool InRange(const std::vector<int>& values, int low, int high) {
  return std::all_of(values.begin(), values.end(), [&](int v) {
    return v != 0 && v >= -high && v <= high && (v > 0 || low < 0);
  });
}

}  // namespace

bool RepeatRule::operator==(const RepeatRule& o) const {
  return frequency == o.frequency && interval == o.interval && weekdays == o.weekdays &&
         month_days == o.month_days && months == o.months && set_positions == o.set_positions &&
         week_start == o.week_start && count == o.count && until == o.until && exdates == o.exdates;
}

std::string RruleText(const RepeatRule& rule) {
  std::string out = "FREQ=";
  out += kFrequencyNames[static_cast<int>(rule.frequency)];
  if (rule.interval != 1) out += ";INTERVAL=" + std::to_string(rule.interval);
  AppendList(out, "BYMONTH", rule.months);
  AppendList(out, "BYMONTHDAY", rule.month_days);
  if (!rule.weekdays.empty()) {
    out += ";BYDAY=";
    for (size_t i = 0; i < rule.weekdays.size(); ++i) {
      if (i > 0) out += ',';
      if (rule.weekdays[i].ordinal != 0) out += std::to_string(rule.weekdays[i].ordinal);
      out += kWeekdayCodes[rule.weekdays[i].weekday];
    }
  }
  AppendList(out, "BYSETPOS", rule.set_positions);
  if (rule.week_start != 1) out += std::string(";WKST=") + kWeekdayCodes[rule.week_start];
  if (rule.count) out += ";COUNT=" + std::to_string(*rule.count);
  if (rule.until) {
    const Ymd d = DecodeDate(*rule.until);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    out += ";UNTIL=";
    out += text;
  }
  return out;
}

RepeatRule ReadRrule(std::string_view text) {
  RepeatRule rule;
  std::vector<std::string> seen;
  bool has_frequency = false;
  std::string_view rest = text;
  if (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  for (const std::string_view as_given : SplitAt(rest, ';')) {
    // Parts are read in upper case and quoted as they were given.
    const std::string upper = Upper(as_given);
    const std::string_view part = as_given;
    const size_t eq = upper.find('=');
    if (eq == std::string::npos) throw NotValid(part);
    const std::string name = upper.substr(0, eq);
    const std::string_view value = std::string_view(upper).substr(eq + 1);
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) throw NotValid(part);
    seen.push_back(name);
    if (name == "FREQ") {
      const auto* const found =
          std::find(std::begin(kFrequencyNames), std::end(kFrequencyNames), value);
      if (found == std::end(kFrequencyNames)) {
        if (value == "HOURLY" || value == "MINUTELY" || value == "SECONDLY") throw NotKept(part);
        throw NotValid(part);
      }
      rule.frequency = static_cast<RepeatFrequency>(found - std::begin(kFrequencyNames));
      has_frequency = true;
    } else if (name == "INTERVAL") {
      const std::optional<int> n = SignedNumber(value, 4);
      if (!n || *n < 1 || value[0] == '+' || value[0] == '-') throw NotValid(part);
      rule.interval = *n;
    } else if (name == "COUNT") {
      const std::optional<int> n = SignedNumber(value, 6);
      if (!n || *n < 1 || value[0] == '+' || value[0] == '-') throw NotValid(part);
      rule.count = *n;
    } else if (name == "UNTIL") {
      rule.until = UntilDate(value);
      if (!rule.until) throw NotValid(part);
    } else if (name == "BYDAY") {
      rule.weekdays = Weekdays(value, part);
    } else if (name == "BYMONTHDAY") {
      rule.month_days = Numbers(value, 2, part);
      if (!InRange(rule.month_days, -31, 31)) throw NotValid(part);
    } else if (name == "BYMONTH") {
      rule.months = Numbers(value, 2, part);
      if (!InRange(rule.months, 1, 12)) throw NotValid(part);
    } else if (name == "BYSETPOS") {
      rule.set_positions = Numbers(value, 3, part);
      if (!InRange(rule.set_positions, -366, 366)) throw NotValid(part);
    } else if (name == "WKST") {
      rule.week_start = WeekdayOfCode(value);
      if (rule.week_start < 0) throw NotValid(part);
    } else {
      // Times of day, week numbers and days of the year say what a
      // whole-day reminder of a date cannot keep; dropping them would make
      // it fall on other days than its calendar's.
      throw NotKept(part);
    }
  }
  if (!has_frequency) {
    throw Error("the repeat rule '" + Excerpt(text) + "' says no FREQ", Error::Kind::kInvalidInput);
  }
  const std::string problem = RepeatRuleProblem(rule);
  if (!problem.empty()) throw Error(problem, Error::Kind::kInvalidInput);
  return rule;
}

std::string RepeatRuleProblem(const RepeatRule& rule) {
  if (rule.interval < 1) return "a repeat's interval must be at least 1";
  if (rule.count && *rule.count < 1) return "a repeat's number of times must be at least 1";
  if (rule.count && rule.until)
    return "a repeat cannot end both after a number of times and on a date";
  if (rule.week_start < 0 || rule.week_start > 6) return "a repeat's week must start on a weekday";
  const bool by_period =
      rule.frequency == RepeatFrequency::kMonthly || rule.frequency == RepeatFrequency::kYearly;
  for (const RuleWeekday& day : rule.weekdays) {
    if (day.weekday < 0 || day.weekday > 6) return "a repeat's weekday must be one of the seven";
    if (day.ordinal != 0 && !by_period) {
      return "only a monthly or yearly repeat can fall on the nth or last weekday";
    }
    // A year has up to 53 of a weekday; a month up to 5.
    const int most = rule.frequency == RepeatFrequency::kYearly && rule.months.empty() ? 53 : 5;
    if (day.ordinal < -most || day.ordinal > most) {
      const std::string nth = std::to_string(most) + (most == 53 ? "rd" : "th");
      return "a repeat's nth weekday must be between the " + nth + " last and the " + nth;
    }
  }
  if (!InRange(rule.month_days, -31, 31))
    return "a repeat's day of the month must be 1 to 31 or the last";
  if (!rule.month_days.empty() && rule.frequency == RepeatFrequency::kWeekly) {
    return "a weekly repeat cannot fall on a day of the month";
  }
  if (!InRange(rule.months, 1, 12)) return "a repeat's month must be 1 to 12";
  if (!InRange(rule.set_positions, -366, 366))
    return "a repeat's chosen position must be 1 to 366 or counted from the last";
  if (!rule.set_positions.empty() && rule.weekdays.empty() && rule.month_days.empty() &&
      rule.months.empty()) {
    return "a repeat can only choose among the days of its other parts";
  }
  return "";
}

std::optional<EventKind> PlainKindOf(const RepeatRule& rule, DateValue start) {
  if (rule.interval != 1 || rule.count || rule.until || !rule.exdates.empty() ||
      !rule.set_positions.empty()) {
    return std::nullopt;
  }
  const Ymd d = DecodeDate(start);
  const bool weekdays_restate =
      rule.weekdays.empty() ||
      (rule.weekdays.size() == 1 && rule.weekdays[0] == RuleWeekday{0, WeekdayOfDate(start)});
  const bool day_restates =
      rule.month_days.empty() || (rule.month_days.size() == 1 && rule.month_days[0] == d.day);
  const bool month_restates =
      rule.months.empty() || (rule.months.size() == 1 && rule.months[0] == d.month);
  switch (rule.frequency) {
    case RepeatFrequency::kDaily:
      return std::nullopt;
    case RepeatFrequency::kWeekly:
      if (weekdays_restate && rule.months.empty()) return EventKind::kWeekly;
      return std::nullopt;
    case RepeatFrequency::kMonthly:
      if (rule.weekdays.empty() && day_restates && rule.months.empty() && d.day <= 28) {
        return EventKind::kMonthly;
      }
      return std::nullopt;
    case RepeatFrequency::kYearly:
      if (rule.weekdays.empty() && day_restates && month_restates &&
          !(d.month == 2 && d.day == 29)) {
        return EventKind::kYearly;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brimday
