// The repeat rules an event can keep: the kind a rule's frequency repeats
// as, why any other rule cannot be one (in words that describe it), and the
// rules libical cannot read: vCalendar 1.0's, read here, and malformed ones.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/vevent_internal.h"

namespace brimday {
namespace internal {
namespace {

// What libical leaves in a component in place of an RRULE it could not read.
constexpr char kUnreadRule[] = "Can't parse as RECUR value in RRULE property";
constexpr char kUnreadValue[] = "Removing entire property: ";

// The most of an unreadable rule a reason shows.
constexpr size_t kMaxShownRule = 40;

// The occurrences looked at to learn whether a series a count ends has
// ended: beyond them it is taken as going on.
constexpr int kMaxEndSearch = 5000;

const char* const kRuleWeekdays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

bool Present(const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// The entries of a BY list.
std::vector<short> Entries(const short* list, int size) {
  std::vector<short> out;
  for (int i = 0; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(list[i]);
  return out;
}

std::string Ordinal(int position) {
  static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth"};
  if (position >= 1 && position <= 5) return kWords[position - 1];
  if (position == -1) return "last";
  const int n = position < 0 ? -position : position;
  std::string number;
  if (n >= 2 && n <= 5) {
    number = kWords[n - 1];
  } else {
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
      suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    }
    number = std::to_string(n) + suffix;
  }
  return position < 0 ? number + " to last" : number;
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& words, const char* last = " and ") {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? last : ", ";
    out += words[i];
  }
  return out;
}

std::string MonthName(int month) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "month " + std::to_string(month);
}

std::string Unit(icalrecurrencetype_frequency freq, bool plural) {
  switch (freq) {
    case ICAL_DAILY_RECURRENCE:
      return plural ? "days" : "day";
    case ICAL_WEEKLY_RECURRENCE:
      return plural ? "weeks" : "week";
    case ICAL_MONTHLY_RECURRENCE:
      return plural ? "months" : "month";
    default:
      return plural ? "years" : "year";
  }
}

// The weekdays of a BY list without positions: "on weekdays", "every
// Tuesday", "on Monday and Thursday".
std::string Weekdays(const std::vector<short>& days) {
  std::vector<int> weekdays;
  for (short day : days) {
    weekdays.push_back(static_cast<int>(icalrecurrencetype_day_day_of_week(day)) - 1);
  }
  std::vector<bool> on(7, false);
  weekdays.erase(
      std::remove_if(weekdays.begin(), weekdays.end(), [](int w) { return w < 0 || w > 6; }),
      weekdays.end());
  if (weekdays.empty()) return "on days that cannot be read";
  for (int w : weekdays) on[static_cast<size_t>(w)] = true;
  const std::vector<bool> kWorkdays = {false, true, true, true, true, true, false};
  if (on == kWorkdays) return "on weekdays";
  const std::vector<bool> kWeekend = {true, false, false, false, false, false, true};
  if (on == kWeekend) return "at weekends";
  if (weekdays.size() == 1) return std::string("every ") + kWeekdayNames[weekdays[0]];
  std::vector<std::string> names;
  for (int w : weekdays) names.push_back(kWeekdayNames[w]);
  return "on " + Listed(names);
}

// The months of a BY list: "March", "June and December".
std::string Months(const std::vector<short>& months) {
  std::vector<std::string> names;
  for (short m : months) names.push_back(MonthName(m));
  return Listed(names);
}

// The days a rule falls on within its frequency's step, in words; empty
// when it names none (the start's own day).
std::string DayPart(const icalrecurrencetype& rule) {
  const std::vector<short> days = Entries(rule.by_day, ICAL_BY_DAY_SIZE);
  const std::vector<short> month_days = Entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
  const std::vector<short> months = Entries(rule.by_month, ICAL_BY_MONTH_SIZE);
  const std::vector<short> set_pos = Entries(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
  const std::vector<short> year_days = Entries(rule.by_year_day, ICAL_BY_YEARDAY_SIZE);
  const std::vector<short> week_nos = Entries(rule.by_week_no, ICAL_BY_WEEKNO_SIZE);
  const bool yearly = rule.freq == ICAL_YEARLY_RECURRENCE;
  // Where a position counts in: a month named, else the year of a yearly
  // rule, else the month.
  const std::string within = !months.empty() ? " of " + Months(months)
                             : yearly        ? std::string(" of the year")
                                             : std::string();
  std::string part;
  bool months_said = false;
  if (!days.empty()) {
    bool positioned = false;
    for (short day : days) positioned = positioned || icalrecurrencetype_day_position(day) != 0;
    if (positioned) {
      std::vector<std::string> each;
      for (short day : days) {
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(day)) - 1;
        const int position = icalrecurrencetype_day_position(day);
        const std::string name = weekday >= 0 && weekday <= 6 ? kWeekdayNames[weekday] : "day";
        each.push_back(position != 0 ? "the " + Ordinal(position) + " " + name
                                     : std::string("every ") + name);
      }
      part = Listed(each) + within;
      months_said = !months.empty();
    } else if (set_pos.size() == 1 && (rule.freq == ICAL_MONTHLY_RECURRENCE || yearly)) {
      std::vector<std::string> names;
      for (short day : days) {
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(day)) - 1;
        names.push_back(weekday >= 0 && weekday <= 6 ? kWeekdayNames[weekday] : "day");
      }
      part = "the " + Ordinal(set_pos[0]) + " " + Listed(names, " or ") + within;
      months_said = !months.empty();
    } else {
      part = Weekdays(days);
    }
  }
  if (!month_days.empty()) {
    std::string said;
    if (month_days.size() == 1 && month_days[0] == -1) {
      said = "the last day of the month";
    } else if (month_days.size() == 1 && month_days[0] < 0) {
      said = "day " + std::to_string(-month_days[0]) + " from the end of the month";
    } else {
      std::vector<std::string> numbers;
      for (short d : month_days) numbers.push_back(std::to_string(d));
      said = (month_days.size() == 1 ? "on day " : "on days ") + Listed(numbers) + " of " +
             (months.empty() ? std::string("the month") : Months(months));
      months_said = !months.empty();
    }
    part += (part.empty() ? "" : " ") + said;
  }
  if (!year_days.empty()) {
    std::vector<std::string> numbers;
    for (short d : year_days) numbers.push_back(std::to_string(d));
    part += std::string(part.empty() ? "" : " ") +
            (year_days.size() == 1 ? "on day " : "on days ") + Listed(numbers) + " of the year";
  }
  if (!week_nos.empty()) {
    std::vector<std::string> numbers;
    for (short w : week_nos) numbers.push_back(std::to_string(w));
    part += std::string(part.empty() ? "" : " ") +
            (week_nos.size() == 1 ? "in week " : "in weeks ") + Listed(numbers) + " of the year";
  }
  if (!months.empty() && !months_said) part += (part.empty() ? "in " : " in ") + Months(months);
  return part;
}

// The rule in words: "every 2 days", "on weekdays", "the third Thursday",
// "on Tuesday and Thursday every 2 weeks".
std::string Described(const icalrecurrencetype& rule) {
  if (rule.rscale != nullptr) return "a calendar other than the Gregorian";
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
      return "several times a day";
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
      break;
    default:
      return "a repeat rule that cannot be read";
  }
  if (Present(rule.by_second) || Present(rule.by_minute) || Present(rule.by_hour)) {
    return "several times a day";
  }
  const int interval = rule.interval > 1 ? rule.interval : 1;
  // "Every 2 weeks", not "every Thursday every 2 weeks": one weekday of a
  // weekly rule is the day its weeks fall on.
  const bool one_weekday = rule.freq == ICAL_WEEKLY_RECURRENCE &&
                           Entries(rule.by_day, ICAL_BY_DAY_SIZE).size() == 1 &&
                           icalrecurrencetype_day_position(rule.by_day[0]) == 0;
  const std::string days = interval > 1 && one_weekday ? "" : DayPart(rule);
  const std::string every = interval > 1
                                ? "every " + std::to_string(interval) + " " + Unit(rule.freq, true)
                                : "every " + Unit(rule.freq, false);
  if (days.empty()) return every;
  return interval > 1 ? days + " " + every : days;
}

// A vCalendar 1.0 weekday ("MO") as RFC 5545 writes it; empty when word is
// none.
std::string VcalWeekday(const std::string& word) {
  for (const char* day : kRuleWeekdays) {
    if (word == day) return day;
  }
  return "";
}

// A vCalendar 1.0 number with an optional sign after it ("2", "2-", "1+")
// as a signed number; nullopt when word is none.
std::optional<int> VcalNumber(const std::string& word) {
  if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return std::nullopt;
  size_t i = 0;
  int n = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) {
    n = n * 10 + (word[i] - '0');
    if (n > 9999) return std::nullopt;
    ++i;
  }
  if (i + 1 == word.size() && (word[i] == '+' || word[i] == '-')) {
    return word[i] == '-' ? -n : n;
  }
  if (i != word.size()) return std::nullopt;
  return n;
}

bool IsVcalEnd(const std::string& word) {
  if (word.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RuleProblem(const icalrecurrencetype& rule, EventKind kind,
                                       DateValue start) {
  const Ymd d = DecodeDate(start);
  const auto problem = [&rule] { return std::optional<std::string>(Described(rule)); };
  if (rule.rscale != nullptr || rule.interval > 1) return problem();
  const std::vector<short> days = Entries(rule.by_day, ICAL_BY_DAY_SIZE);
  const std::vector<short> month_days = Entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
  const std::vector<short> months = Entries(rule.by_month, ICAL_BY_MONTH_SIZE);
  if (!days.empty()) {
    const int position = icalrecurrencetype_day_position(days[0]);
    const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(days[0])) - 1;
    const bool own_weekday = days.size() == 1 && position == 0 && weekday == WeekdayOf(start);
    if (!(kind == EventKind::kWeekly && own_weekday)) return problem();
  }
  if (!month_days.empty() &&
      (kind == EventKind::kWeekly || month_days.size() != 1 || month_days[0] != d.day)) {
    return problem();
  }
  if (!months.empty() &&
      (kind != EventKind::kYearly || months.size() != 1 || months[0] != d.month)) {
    return problem();
  }
  if (Present(rule.by_second) || Present(rule.by_minute) || Present(rule.by_hour) ||
      Present(rule.by_year_day) || Present(rule.by_week_no) || Present(rule.by_set_pos)) {
    return problem();
  }
  return std::nullopt;
}

bool WithinADay(const icalrecurrencetype& rule) {
  return rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
         rule.freq == ICAL_HOURLY_RECURRENCE || Present(rule.by_second) ||
         Present(rule.by_minute) || Present(rule.by_hour) || rule.rscale != nullptr;
}

std::optional<EventKind> KindOfRule(const icalrecurrencetype& rule, std::string& reason) {
  switch (rule.freq) {
    case ICAL_WEEKLY_RECURRENCE:
      return EventKind::kWeekly;
    case ICAL_MONTHLY_RECURRENCE:
      return EventKind::kMonthly;
    case ICAL_YEARLY_RECURRENCE:
      return EventKind::kYearly;
    default:
      reason = Described(rule);
      return std::nullopt;
  }
}

std::optional<int> EndedIn(const icalrecurrencetype& rule, DateValue start, DateValue today) {
  if (rule.count <= 0 && icaltime_is_null_time(rule.until)) return std::nullopt;
  if (rule.freq == ICAL_NO_RECURRENCE || rule.freq == ICAL_SECONDLY_RECURRENCE ||
      rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE) {
    // Occurrences by the second would take too long to walk: an end date
    // before today is end enough.
    if (!icaltime_is_null_time(rule.until) && rule.until.year >= 1 && rule.until.year <= 9999 &&
        EncodeDate(rule.until.year, rule.until.month, rule.until.day) < today) {
      return rule.until.year;
    }
    return std::nullopt;
  }
  const Ymd s = DecodeDate(start);
  // A date made field by field leaves the iterator stuck on its first day.
  char written[16];
  std::snprintf(written, sizeof written, "%04d%02d%02d", s.year, s.month, s.day);
  const icaltimetype first = icaltime_from_string(written);
  icalrecur_iterator* it = icalrecur_iterator_new(rule, first);
  if (it == nullptr) return std::nullopt;
  std::optional<int> last;
  bool ended = false;
  for (int n = 0; n < kMaxEndSearch; ++n) {
    const icaltimetype t = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(t)) {
      ended = true;
      break;
    }
    if (t.year < 1 || t.year > 9999 || EncodeDate(t.year, t.month, t.day) >= today) {
      break;
    }
    last = t.year;
  }
  icalrecur_iterator_free(it);
  if (!ended) return std::nullopt;
  if (last) return last;
  // A series that ended before it began ended when its rule says.
  if (!icaltime_is_null_time(rule.until) && rule.until.year >= 1) return rule.until.year;
  return s.year;
}

std::vector<std::string> UnreadRules(icalcomponent* component) {
  std::vector<std::string> rules;
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
    const char* text = icalproperty_get_xlicerror(p);
    if (text == nullptr || std::strncmp(text, kUnreadRule, std::strlen(kUnreadRule)) != 0) continue;
    const char* value = std::strstr(text, kUnreadValue);
    rules.emplace_back(value != nullptr ? value + std::strlen(kUnreadValue) : "");
  }
  return rules;
}

std::optional<icalrecurrencetype> VcalendarRule(const std::string& text) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t begin = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > begin) {
      std::string word = text.substr(begin, i - begin);
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      words.push_back(word);
    }
  }
  if (words.empty()) return std::nullopt;
  // The frequency and its interval: D1, W2, MP1, MD1, YM1, YD1.
  static const struct {
    const char* head;
    const char* freq;
  } kFrequencies[] = {{"MP", "MONTHLY"}, {"MD", "MONTHLY"}, {"YM", "YEARLY"},
                      {"YD", "YEARLY"},  {"D", "DAILY"},    {"W", "WEEKLY"}};
  std::string head, freq;
  for (const auto& f : kFrequencies) {
    if (words[0].compare(0, std::strlen(f.head), f.head) == 0) {
      head = f.head;
      freq = f.freq;
      break;
    }
  }
  if (head.empty()) return std::nullopt;
  const std::optional<int> interval = VcalNumber(words[0].substr(head.size()));
  if (!interval || *interval < 1) return std::nullopt;
  std::string out = "FREQ=" + freq + ";INTERVAL=" + std::to_string(*interval);
  std::vector<std::string> days, numbers, positions;
  // Without a count or an end date a rule repeats twice.
  std::string end = ";COUNT=2";
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (i + 1 == words.size() && w[0] == '#') {
      const std::optional<int> count = VcalNumber(w.substr(1));
      if (!count || *count < 0) return std::nullopt;
      end = *count == 0 ? "" : ";COUNT=" + std::to_string(*count);
    } else if (i + 1 == words.size() && IsVcalEnd(w)) {
      end = ";UNTIL=" + w;
    } else if (const std::string day = VcalWeekday(w); !day.empty()) {
      if (head != "W" && head != "MP") return std::nullopt;
      days.push_back(day);
    } else if (w == "LD" && head == "MD") {
      numbers.push_back("-1");
    } else if (const std::optional<int> n = VcalNumber(w)) {
      if (head == "MP") {
        positions.push_back(std::to_string(*n));
      } else if (head == "MD" || head == "YM" || head == "YD") {
        numbers.push_back(std::to_string(*n));
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (head == "MP") {
    if (positions.empty() || days.empty()) return std::nullopt;
    std::vector<std::string> each;
    for (const std::string& p : positions) {
      for (const std::string& d : days) each.push_back(p + d);
    }
    days = each;
  }
  const auto joined = [](const std::vector<std::string>& list) {
    std::string s;
    for (const std::string& x : list) s += (s.empty() ? "" : ",") + x;
    return s;
  };
  if (!days.empty()) out += ";BYDAY=" + joined(days);
  if (!numbers.empty()) {
    out += head == "MD" ? ";BYMONTHDAY=" : head == "YM" ? ";BYMONTH=" : ";BYYEARDAY=";
    out += joined(numbers);
  }
  out += end;
  const icalrecurrencetype rule = icalrecurrencetype_from_string(out.c_str());
  icalerror_clear_errno();
  if (rule.freq == ICAL_NO_RECURRENCE) return std::nullopt;
  return rule;
}

std::string UnreadableRule(const std::string& text) {
  std::string shown = text;
  if (shown.size() > kMaxShownRule) {
    size_t cut = kMaxShownRule;
    // Never half a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return shown.empty() ? "a repeat rule that cannot be read"
                       : "a repeat rule that cannot be read: " + shown;
}

}  // namespace internal
}  // namespace brimday
