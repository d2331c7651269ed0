// The companion's repeat options read into a rule. The English words are
// the tables at the top; the checks below them name the option a person
// typed, so a refusal says what to type instead.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "events/repeat_words.h"

namespace brimday {
namespace {

// Words of --every that name a frequency, with how many of it one word
// means ("fortnight" is two weeks). A unit takes a count before it.
struct FrequencyWord {
  const char* word;
  RepeatFrequency frequency;
  int interval;
};

constexpr FrequencyWord kUnitWords[] = {
    {"day", RepeatFrequency::kDaily, 1},        {"days", RepeatFrequency::kDaily, 1},
    {"week", RepeatFrequency::kWeekly, 1},      {"weeks", RepeatFrequency::kWeekly, 1},
    {"fortnight", RepeatFrequency::kWeekly, 2}, {"fortnights", RepeatFrequency::kWeekly, 2},
    {"month", RepeatFrequency::kMonthly, 1},    {"months", RepeatFrequency::kMonthly, 1},
    {"year", RepeatFrequency::kYearly, 1},      {"years", RepeatFrequency::kYearly, 1},
};

constexpr FrequencyWord kAloneWords[] = {
    {"daily", RepeatFrequency::kDaily, 1},        {"weekly", RepeatFrequency::kWeekly, 1},
    {"fortnightly", RepeatFrequency::kWeekly, 2}, {"biweekly", RepeatFrequency::kWeekly, 2},
    {"monthly", RepeatFrequency::kMonthly, 1},    {"yearly", RepeatFrequency::kYearly, 1},
    {"annually", RepeatFrequency::kYearly, 1},
};

// Counts said as words before a unit.
constexpr struct {
  const char* word;
  int count;
} kCountWords[] = {{"a", 1}, {"an", 1}, {"one", 1}, {"other", 2}, {"two", 2}, {"three", 3}};

// Ordinals of --on: "first".."fifth", "1st".."5th", and "last" (-1); an
// ordinal before "last" counts from the end ("2nd last").
constexpr struct {
  const char* word;
  int ordinal;
} kOrdinalWords[] = {{"first", 1},  {"1st", 1}, {"second", 2}, {"2nd", 2}, {"third", 3}, {"3rd", 3},
                     {"fourth", 4}, {"4th", 4}, {"fifth", 5},  {"5th", 5}, {"last", -1}};

constexpr const char* kLastWord = "last";
constexpr const char* kDayWord = "day";             // "last day": a day of the month
constexpr const char* kWorkingDayWord = "weekday";  // "last weekday": a working day

// Named sets of weekdays (0 Sunday .. 6 Saturday).
constexpr struct {
  const char* word;
  int days[5];
  int size;
} kWeekdaySets[] = {
    {"weekdays", {1, 2, 3, 4, 5}, 5},
    {"weekday", {1, 2, 3, 4, 5}, 5},
    {"weekends", {6, 0}, 2},
    {"weekend", {6, 0}, 2},
};

// Words that join the items of --on, that may lead an item, and the tails
// an item may end with.
constexpr const char* kJoinWords[] = {",", "and", "&"};
constexpr const char* kLeadWords[] = {"the", "on", "every"};
constexpr const char* kTails[][3] = {
    {"of", "the", "month"}, {"of", "each", "month"}, {"of", "every", "month"}};

constexpr const char* kOnExamples =
    "'monday', 'mon,wed,fri', 'weekdays', '2nd tuesday', 'last friday', 'the 15th' or "
    "'last day'";

constexpr int kMostInterval = 999;
constexpr int kMostTimes = 9999;

Error Refused(const std::string& sentence) { return Error(sentence, Error::Kind::kInvalidInput); }

std::string Quoted(std::string_view text) { return "'" + Excerpt(text) + "'"; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words of text, lower case; each comma a word of its own.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      flush();
    } else if (c == ',') {
      flush();
      out.push_back(",");
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

// Digits alone, at most max_digits of them.
std::optional<int> Digits(std::string_view s, size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  int n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "15th", "1st", "22nd", "15": a day's number, or nullopt.
std::optional<int> DayNumber(std::string_view word) {
  for (const char* suffix : {"st", "nd", "rd", "th"}) {
    if (word.size() > 2 && word.substr(word.size() - 2) == suffix) {
      return Digits(word.substr(0, word.size() - 2), 2);
    }
  }
  return Digits(word, 2);
}

std::optional<int> OrdinalOf(std::string_view word) {
  for (const auto& o : kOrdinalWords) {
    if (word == o.word) return o.ordinal;
  }
  return std::nullopt;
}

template <size_t N>
bool IsOneOf(std::string_view word, const char* const (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return word == w; });
}

struct Interval {
  RepeatFrequency frequency;
  int interval;
};

Interval ReadEvery(const std::string& text, const DateWords& words) {
  const std::vector<std::string> t = Tokens(Lower(text));
  const std::string quoted = Quoted(text);
  auto unit_of = [](std::string_view word) -> const FrequencyWord* {
    for (const auto& u : kUnitWords) {
      if (word == u.word) return &u;
    }
    return nullptr;
  };
  if (t.size() == 1) {
    for (const auto& a : kAloneWords) {
      if (t[0] == a.word) return {a.frequency, a.interval};
    }
    if (const FrequencyWord* u = unit_of(t[0])) return {u->frequency, u->interval};
  }
  if (t.size() == 2) {
    if (const FrequencyWord* u = unit_of(t[1])) {
      std::optional<int> count = Digits(t[0], 7);
      for (const auto& c : kCountWords) {
        if (t[0] == c.word) count = c.count;
      }
      if (count) {
        const long total = static_cast<long>(*count) * u->interval;
        if (total < 1 || total > kMostInterval) {
          throw Refused("--every " + quoted + ": the number must be 1 to " +
                        std::to_string(kMostInterval));
        }
        return {u->frequency, static_cast<int>(total)};
      }
    }
  }
  // A weekday belongs to --on; say so rather than only refusing.
  if (t.size() == 1) {
    const bool weekday_set = std::any_of(std::begin(kWeekdaySets), std::end(kWeekdaySets),
                                         [&](const auto& s) { return t[0] == s.word; });
    if (weekday_set || words.WeekdayOf(t[0]) >= 0) {
      throw Refused("--every " + quoted + " names days: say --on " + quoted);
    }
  }
  throw Refused(
      "--every takes a number of days, weeks, months or years ('2 weeks', 'month'), not " + quoted);
}

// One item of --on.
struct OnItem {
  enum class Kind { kWeekday, kNthWeekday, kMonthDay, kWorkingDay } kind;
  int ordinal = 0;  // the nth (negative from the end), or the day of the month
  int weekday = 0;
};

// The weekday a word names, plurals too ("mondays"); -1 when none.
int WeekdayWord(const std::string& word, const DateWords& words) {
  const int d = words.WeekdayOf(word);
  if (d >= 0 || word.size() < 2 || word.back() != 's') return d;
  return words.WeekdayOf(word.substr(0, word.size() - 1));
}

std::vector<OnItem> ReadOnItem(std::vector<std::string> g, const std::string& quoted,
                               const DateWords& words) {
  while (!g.empty() && IsOneOf(g.front(), kLeadWords)) g.erase(g.begin());
  for (const auto& tail : kTails) {
    if (g.size() > 3 && g[g.size() - 3] == tail[0] && g[g.size() - 2] == tail[1] &&
        g.back() == tail[2]) {
      g.resize(g.size() - 3);
    }
  }
  const Error not_a_day =
      Refused("--on " + quoted + " is not a day: say " + std::string(kOnExamples));
  if (g.empty()) throw not_a_day;
  if (g.size() == 1) {
    for (const auto& set : kWeekdaySets) {
      if (g[0] != set.word) continue;
      std::vector<OnItem> items;
      for (int i = 0; i < set.size; ++i) {
        items.push_back({OnItem::Kind::kWeekday, 0, set.days[i]});
      }
      return items;
    }
    const int weekday = WeekdayWord(g[0], words);
    if (weekday >= 0) return {{OnItem::Kind::kWeekday, 0, weekday}};
    if (const std::optional<int> day = DayNumber(g[0])) {
      if (*day < 1 || *day > 31) {
        throw Refused("--on " + quoted + ": a month has days 1 to 31");
      }
      return {{OnItem::Kind::kMonthDay, *day, 0}};
    }
    throw not_a_day;
  }
  // [nth] [last] weekday | day | weekday-word
  size_t i = 0;
  std::optional<int> ordinal = OrdinalOf(g[i]);
  if (!ordinal) {
    const std::optional<int> n = DayNumber(g[i]);
    if (n && g[i].find_first_not_of("0123456789") != std::string::npos) ordinal = *n;
  }
  if (!ordinal) throw not_a_day;
  ++i;
  if (*ordinal > 0 && i < g.size() && g[i] == kLastWord) {
    ordinal = -*ordinal;
    ++i;
  }
  if (i + 1 != g.size()) throw not_a_day;
  const std::string& what = g[i];
  if (what == kDayWord) {
    if (*ordinal > 31 || *ordinal < -31)
      throw Refused("--on " + quoted + ": a month has days 1 to 31");
    return {{OnItem::Kind::kMonthDay, *ordinal, 0}};
  }
  if (*ordinal > 5 || *ordinal < -5) {
    throw Refused("--on " + quoted + ": a month has at most 5 of a weekday");
  }
  if (what == kWorkingDayWord) return {{OnItem::Kind::kWorkingDay, *ordinal, 0}};
  const int weekday = words.WeekdayOf(what);
  if (weekday < 0) throw not_a_day;
  return {{OnItem::Kind::kNthWeekday, *ordinal, weekday}};
}

// An item that is an ordinal alone ("2nd" of "2nd and 4th tuesday",
// "first" of "first and last day"), or nullopt.
std::optional<int> BareOrdinal(std::vector<std::string> g) {
  while (!g.empty() && IsOneOf(g.front(), kLeadWords)) g.erase(g.begin());
  if (g.size() != 1) return std::nullopt;
  if (const std::optional<int> ordinal = OrdinalOf(g[0])) return ordinal;
  return DayNumber(g[0]);
}

std::vector<OnItem> ReadOn(const std::string& text, const DateWords& words) {
  const std::string quoted = Quoted(text);
  const Error not_a_day =
      Refused("--on " + quoted + " is not a day: say " + std::string(kOnExamples));
  std::vector<std::vector<std::string>> groups(1);
  const std::vector<std::string> tokens = Tokens(Lower(text));
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsOneOf(tokens[i], kJoinWords)) {
      groups.back().push_back(tokens[i]);
      continue;
    }
    // A comma before "and" ("mon, wed, and fri") joins once.
    if (i + 1 < tokens.size() && tokens[i] == "," && tokens[i + 1] == "and") continue;
    if (groups.back().empty()) throw not_a_day;
    groups.emplace_back();
  }
  if (groups.back().empty()) throw not_a_day;

  // Ordinals alone take what the item after them names: "2nd and 4th
  // tuesday" is two Tuesdays, "1st and last day" two days of the month.
  std::vector<OnItem> items;
  std::vector<int> waiting;
  for (const std::vector<std::string>& group : groups) {
    if (&group != &groups.back()) {
      if (const std::optional<int> ordinal = BareOrdinal(group)) {
        waiting.push_back(*ordinal);
        continue;
      }
    }
    const std::vector<OnItem> read = ReadOnItem(group, quoted, words);
    for (const int ordinal : waiting) {
      OnItem item = read.front();
      if (read.size() != 1 || item.kind == OnItem::Kind::kWeekday) throw not_a_day;
      item.ordinal = ordinal;
      if (item.kind == OnItem::Kind::kMonthDay ? ordinal > 31 || ordinal < -31
                                               : ordinal > 5 || ordinal < -5) {
        throw not_a_day;
      }
      items.push_back(item);
    }
    waiting.clear();
    items.insert(items.end(), read.begin(), read.end());
  }
  return items;
}

std::string DateText(DateValue date, const DateWords& words) {
  return ShortDateForm(date, words.settings());
}

}  // namespace

namespace {

// The options applied to rule: a new rule's defaults (every week), or the
// rule being edited when current is set.
RepeatRule Applied(RepeatRule rule, const RepeatOptions& options, DateValue start,
                   const DateWords& words, bool current) {
  if (options.times && options.until) throw Refused("--times and --until cannot both be given");

  std::optional<Interval> every;
  if (options.every) every = ReadEvery(*options.every, words);
  if (every) {
    // Days chosen for another frequency mean nothing in this one.
    if (every->frequency != rule.frequency) {
      rule.weekdays.clear();
      rule.month_days.clear();
      rule.months.clear();
      rule.set_positions.clear();
    }
    rule.frequency = every->frequency;
    rule.interval = every->interval;
  }

  if (options.on) {
    const std::vector<OnItem> items = ReadOn(*options.on, words);
    const std::string on = "--on " + Quoted(*options.on);
    const OnItem::Kind kind = items.front().kind;
    if (std::any_of(items.begin(), items.end(), [&](const OnItem& i) { return i.kind != kind; })) {
      throw Refused(on + " mixes kinds of days: give weekdays, nth weekdays or days of the month");
    }
    // The days --on names replace those the rule had.
    rule.weekdays.clear();
    rule.month_days.clear();
    rule.months.clear();
    rule.set_positions.clear();
    // The frequency the days fall in: the one --every gives, else the
    // rule's being edited; a new rule has none.
    const bool has_frequency = every || current;
    const bool by_period = has_frequency && (rule.frequency == RepeatFrequency::kMonthly ||
                                             rule.frequency == RepeatFrequency::kYearly);
    if (kind == OnItem::Kind::kWeekday) {
      // "Every day on weekdays" says every weekday; other frequencies
      // would fall on those days only in some weeks, or all of them.
      const bool each_day =
          every && every->frequency == RepeatFrequency::kDaily && every->interval == 1;
      if (every && every->frequency != RepeatFrequency::kWeekly && !each_day) {
        throw Refused(on + " needs --every week (or no --every)");
      }
      // Weekdays alone make the rule weekly, keeping the weeks between
      // of a weekly rule.
      if (rule.frequency != RepeatFrequency::kWeekly) rule.interval = 1;
      rule.frequency = RepeatFrequency::kWeekly;
      // Monday first, as a week is read; each day once.
      std::vector<int> days;
      for (const OnItem& item : items) days.push_back((item.weekday + 6) % 7);
      std::sort(days.begin(), days.end());
      days.erase(std::unique(days.begin(), days.end()), days.end());
      for (const int d : days) rule.weekdays.push_back({0, (d + 1) % 7});
    } else {
      if (!by_period) throw Refused(on + " needs --every month or year");
      for (const OnItem& item : items) {
        switch (kind) {
          case OnItem::Kind::kNthWeekday:
            if (std::find(rule.weekdays.begin(), rule.weekdays.end(),
                          RuleWeekday{item.ordinal, item.weekday}) == rule.weekdays.end()) {
              rule.weekdays.push_back({item.ordinal, item.weekday});
            }
            break;
          case OnItem::Kind::kMonthDay:
            if (std::find(rule.month_days.begin(), rule.month_days.end(), item.ordinal) ==
                rule.month_days.end()) {
              rule.month_days.push_back(item.ordinal);
            }
            break;
          default:
            if (std::find(rule.set_positions.begin(), rule.set_positions.end(), item.ordinal) ==
                rule.set_positions.end()) {
              rule.set_positions.push_back(item.ordinal);
            }
            break;
        }
      }
      if (kind == OnItem::Kind::kWorkingDay) {
        for (int d = 1; d <= 5; ++d) rule.weekdays.push_back({0, d});
      }
      // "Every year on the last Friday" is the last Friday of the month it
      // began in, as a person asking means it: the fourth Thursday of
      // November, not of every month.
      if (rule.frequency == RepeatFrequency::kYearly) {
        rule.months.push_back(DecodeDate(start).month);
      }
    }
  }

  // A new end replaces the old one.
  if (options.times) {
    const std::optional<int> n = Digits(*options.times, 7);
    if (!n || *n < 1 || *n > kMostTimes) {
      throw Refused("--times takes a whole number from 1 to " + std::to_string(kMostTimes) +
                    ", not " + Quoted(*options.times));
    }
    rule.count = *n;
    rule.until.reset();
  }
  if (options.until) {
    if (*options.until < start) {
      throw Refused("--until " + DateText(*options.until, words) + " is before the event's date " +
                    DateText(start, words));
    }
    rule.until = *options.until;
    rule.count.reset();
  }
  for (const DateValue date : options.except) {
    if (date < start) {
      throw Refused("--except " + DateText(date, words) + " is before the event's date " +
                    DateText(start, words));
    }
    if (rule.until && date > *rule.until) {
      throw Refused("--except " + DateText(date, words) + " is after --until " +
                    DateText(*rule.until, words));
    }
    rule.exdates.push_back(date);
  }
  std::sort(rule.exdates.begin(), rule.exdates.end());
  rule.exdates.erase(std::unique(rule.exdates.begin(), rule.exdates.end()), rule.exdates.end());

  const std::string problem = RepeatRuleProblem(rule);
  if (!problem.empty()) throw Refused(problem);
  return rule;
}

}  // namespace

std::optional<RepeatRule> RuleOfOptions(const RepeatOptions& options, DateValue start,
                                        const DateWords& words) {
  if (options.empty()) return std::nullopt;
  if (!options.every && !options.on) {
    const char* given = options.until ? "--until" : options.times ? "--times" : "--except";
    throw Refused(std::string(given) + " needs --every or --on");
  }
  return Applied(RepeatRule(), options, start, words, false);
}

RepeatRule EditedRule(const RepeatRule& current, const RepeatOptions& options, DateValue start,
                      const DateWords& words) {
  return Applied(current, options, start, words, true);
}

}  // namespace brimday
