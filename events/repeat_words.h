#ifndef BRIMDAY_EVENTS_REPEAT_WORDS_H_
#define BRIMDAY_EVENTS_REPEAT_WORDS_H_

// Repeats in a person's words, both ways: the companion's options that ask
// for one (--every "2 weeks" --on "last friday" --until --times --except)
// read into a RepeatRule, and a rule said back for `list` and the window's
// Repeats column ("the last Friday of each month, until 30/06/2027"). The
// English words live in one table each (repeat_phrases.cc for reading,
// repeat_words.cc for saying), so another language is another table.

#include <optional>
#include <string>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/date_words.h"
#include "events/repeat_rule.h"

namespace brimday {

// The repeat options as given; an option not given is empty. The dates
// were read by the caller with ReadDateWords.
struct RepeatOptions {
  std::optional<std::string> every;  // --every: "2 weeks", "week", "month", "10 days"
  std::optional<std::string> on;     // --on: "last friday", "weekdays", "the 15th"
  std::optional<DateValue> until;    // --until
  std::optional<std::string> times;  // --times, as typed: "10"
  std::vector<DateValue> except;     // --except, each time it was given

  // Whether no option was given.
  bool empty() const { return !every && !on && !until && !times && except.empty(); }
};

// The rule the options ask for, for an event whose first date is start;
// nullopt when none was given (the event repeats as its kind says). Words
// ignore case and extra spaces; weekdays are read as ReadDateWords reads
// them (English, and the locale's names).
//   --every: "day", "week", "month", "year", each with a count ("2 weeks",
//     "10 days", "a month", "other week"), or "daily", "weekly",
//     "fortnightly", "monthly", "yearly"; 1 to 999 of them.
//   --on: weekdays ("monday", "mon,wed,fri", "monday and thursday",
//     "weekdays", "weekends"), which alone (or with --every day) mean
//     every week and need --every week if any is given; the nth or
//     last weekday ("2nd tuesday", "first monday", "last friday", "2nd last
//     friday"), a day of the month ("the 15th", "1st and 15th", "last
//     day") or the nth or last working day ("last weekday"), which need
//     --every month or year ("of the month" may follow). Under --every year
//     these fall in start's month.
//   --until: the last day it may fall on, not before start.
//   --times: how many times in all, 1 to 9999.
//   --except: dates left out (repeatable), kept sorted, once each.
// Throws Error of kind kInvalidInput with the sentence a person reads:
// "--on 'last friday' needs --every month or year", "--times and --until
// cannot both be given", "--times takes a whole number from 1 to 9999, not
// '0'", "--until needs --every or --on", ...
std::optional<RepeatRule> RuleOfOptions(const RepeatOptions& options, DateValue start,
                                        const DateWords& words);

// The repeat current, changed by the options of `edit`: --every sets the
// frequency (the days of another frequency go), --on replaces the days
// (weekdays make the rule weekly; nth weekdays and days of the month take
// the rule's own frequency or --every's), --until or --times replaces the
// end, whichever it had, and each --except adds a date left out. What no
// option names stays. Refuses as RuleOfOptions does, and an --except before
// start or after the end.
RepeatRule EditedRule(const RepeatRule& current, const RepeatOptions& options, DateValue start,
                      const DateWords& words);

// The rule in words, for an event whose first date is start (a yearly
// rule without a day says start's): "every 2 weeks", "every week on Monday
// and Thursday", "every weekday", "the last Friday of each month", "every
// year on 2 March", "the last day of each month"; then ", until <date>" in
// dates' form or ", 10 times", and " (except 2 dates)" when it leaves dates
// out. A rule these words cannot say whole is said by its frequency and
// "by its own rule" ("every month, by its own rule"), never wrongly; so is
// a rule RepeatRuleProblem refuses.
std::string RepeatWords(const RepeatRule& rule, DateValue start, const ShortDateFormatter& dates);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_REPEAT_WORDS_H_
