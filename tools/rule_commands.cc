// The companion's work on rule-events: add, edit and remove with a repeat,
// the step, what the next step would do, list's words and due's days.
#include "tools/rule_commands.h"

#include <algorithm>
#include <optional>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_changes.h"
#include "calendar/rule_occurrence.h"
#include "calendar/rule_step.h"
#include "eventfile/error.h"
#include "events/date_words.h"
#include "events/event_store.h"
#include "events/repeat_words.h"
#include "events/validation.h"
#include "tools/events_tool_internal.h"

namespace brimday {

using internal::Shown;
using internal::TodayOf;

namespace {

std::string DayShown(DateValue date, const ShortDateFormatter& dates) {
  return std::string(WeekdayName(date)) + " " + Shown(date, dates);
}

// The repeat options as RepeatOptions reads them; a kind given beside them
// is the frequency --every would name ("--weekly --until ..." is every week
// until then).
RepeatOptions OptionsOf(const EventFields& fields, const DateWords& words, DateValue today) {
  // Dates are turned into day values here, while every, on and times pass on as typed for the rule
  // functions to read.
  const RepeatFields& r = fields.repeat;
  RepeatOptions options;
  options.every = r.every;
  options.on = r.on;
  options.times = r.times;
  if (r.until) options.until = ReadDueDateWords(*r.until, words, today);
  for (const std::string& e : r.except) options.except.push_back(ReadDueDateWords(e, words, today));
  // A kind without repeat options is left out of the result; the callers turn it into a rule with
  // RuleOfKind.
  if (fields.kind && !r.empty()) {
    if (*fields.kind == EventKind::kOnce) {
      throw UsageError("--once cannot be given with --every, --on, --until, --times or --except");
    }
    // Both would name the frequency, and the assignment below would silently overwrite what was
    // typed.
    if (r.every) {
      throw UsageError("give only one of --every and --" +
                       std::string(KindText(FlagsOf(*fields.kind))));
    }
    // kOnce was refused above, so what is neither weekly nor monthly is yearly. A monthly kind
    // with an until date thus reads as every "month" until then.
    options.every = *fields.kind == EventKind::kWeekly    ? "week"
                    : *fields.kind == EventKind::kMonthly ? "month"
                                                          : "year";
  }
  return options;
}

// No rule means a one-off event. For the others just the frequency is set, and the rest of the
// rule keeps its defaults.
std::optional<RepeatRule> RuleOfKind(EventKind kind) {
  if (kind == EventKind::kOnce) return std::nullopt;
  RepeatRule rule;
  rule.frequency = kind == EventKind::kWeekly    ? RepeatFrequency::kWeekly
                   : kind == EventKind::kMonthly ? RepeatFrequency::kMonthly
                                                 : RepeatFrequency::kYearly;
  return rule;
}

// A series' rule in words; one Brimday cannot say whole, by its own rule.
std::string Words(const RuleEvent& e, const ShortDateFormatter& dates) {
  return e.rule ? RepeatWords(*e.rule, e.start, dates) : std::string("repeats by its own rule");
}

// "every 2 weeks, Friday 08/01/2027", or "..., next on Friday 22/01/2027
// (from 08/01/2027)" when the record is not the day asked for.
std::string Answer(const RuleChangeResult& r, const std::string& path, DateValue asked,
                   ToolEnvironment& env) {
  const ShortDateFormatter dates(env.settings);
  std::string text;
  if (r.series) {
    // The series is read back from path, so the answer words the rule as stored. Answer therefore
    // has to run after the change has been written.
    text = Words(RuleEventAt(path, r.number, env.settings, TodayOf(env)), dates);
  } else {
    text = std::string(KindText(FlagsOf(*r.kind)));
  }
  text += ", ";
  // The two differ when the record was stored on another day than asked, for example when that day
  // had passed; the answer then names both.
  if (r.due != asked) {
    text += "next on " + DayShown(r.due, dates) + " (from " + Shown(asked, dates) + ")";
  } else {
    text += DayShown(r.due, dates);
  }
  return text;
}

}  // namespace

int AddRepeatingEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env) {
  // Both are read without a further test below, so this has to come first.
  if (!fields.date || !fields.message) throw UsageError("add needs a date and a message");
  const DateValue today = TodayOf(env);
  const DateWords words(env.settings);
  RuleEventFields add;
  add.date = ReadDueDateWords(*fields.date, words, today);
  add.warn_days = fields.warn ? ReadWarnDays(*fields.warn) : 0;
  add.message = *fields.message;
  add.rule = RuleOfOptions(OptionsOf(fields, words, today), add.date, words);
  // Options take precedence, and the kind steps in when they give no rule. Without either, the
  // rule stays unset and the event is a one-off.
  if (!add.rule) add.rule = RuleOfKind(fields.kind.value_or(EventKind::kOnce));
  add.acknowledged = fields.acknowledged.value_or(false);
  const RuleChangeResult r = AddRuleEvent(path, add, env.settings, today);
  // For a series the stored day is compared with its first day, not with the date typed, which the
  // rule need not fall on. A plain record is compared with the typed date.
  env.out << "added event " << r.number << ": "
          << Answer(r, path, r.series ? r.first : add.date, env) << "\n";
  return 0;
}

// Sends the edit either to EditRecord, for a change to the record alone, or to EditRuleEvent, for
// one that touches a series or makes one.
int EditRepeatingEvent(const std::string& path, int number, const EventFields& fields,
                       ToolEnvironment& env) {
  const DateValue today = TodayOf(env);
  const DateWords words(env.settings);
  const RuleEvent current = RuleEventAt(path, number, env.settings, today);
  // acknowledged is left out on purpose of this list: setting it alone goes to EditRecord, for a
  // series too.
  const bool changes_series_fields =
      fields.date || fields.warn || fields.kind || fields.message || !fields.repeat.empty();
  // A plain record stays with EditRecord unless repeat options are given, even when its kind
  // changes. A series given a new date, warning, message or kind goes on below.
  if (!changes_series_fields || (!current.series && fields.repeat.empty())) {
    return internal::EditRecord(path, number, fields, env);
  }
  RuleEventChange change;
  if (fields.date) change.date = ReadDueDateWords(*fields.date, words, today);
  if (fields.warn) change.warn_days = ReadWarnDays(*fields.warn);
  change.message = fields.message;
  // Rules are worked out from the day the event will start on, so a new date has to be known
  // before the repeat options are read.
  const DateValue start = change.date ? *change.date : current.start;
  if (!fields.repeat.empty()) {
    const RepeatOptions options = OptionsOf(fields, words, today);
    change.set_repeat = true;
    // Options alone amend the rule that is there: an until date given for "every 2 weeks" is
    // applied to that rule. With a kind beside them, or no rule to amend, the rule is built
    // afresh.
    if (current.rule && !fields.kind) {
      change.rule = EditedRule(*current.rule, options, start, words);
    } else {
      change.rule = RuleOfOptions(options, start, words);
    }
  } else if (fields.kind) {
    // set_repeat tells a rule to be taken away from one left alone, as both have an empty rule. A
    // change to kOnce sets it with no rule.
    change.set_repeat = true;
    change.rule = RuleOfKind(*fields.kind);
  }
  change.acknowledged = fields.acknowledged;
  const RuleChangeResult r = EditRuleEvent(path, number, change, env.settings, today);
  env.out << "changed event " << r.number;
  // The day and rule are named only when one of them was changed; a new message or warning alone
  // gets the short answer.
  if (change.date || change.set_repeat) {
    env.out << ": " << Answer(r, path, r.series ? r.first : start, env);
  }
  env.out << "\n";
  return 0;
}

int RemoveRepeatingEvent(const std::string& path, int number, ToolEnvironment& env) {
  const bool series = RemoveRuleEvent(path, number, env.settings, TodayOf(env));
  env.out << "removed event " << number << (series ? " and its repeat" : "") << "\n";
  return 0;
}

// Prints one line for each thing the step reports, so a step with nothing to report prints
// nothing.
int StepWork(const std::string& path, ToolEnvironment& env) {
  for (const std::string& s : StepRuleEvents(path, env.settings, TodayOf(env))) {
    env.out << s << "\n";
  }
  return 0;
}

std::vector<std::string> StepPreview(const std::string& path, ToolEnvironment& env) {
  RuleStepOptions options;
  // The same step runs without writing, so the preview follows the rules of the real one instead
  // of a second version of them.
  options.write = false;
  return StepRuleEvents(path, env.settings, TodayOf(env), options);
}

std::vector<std::pair<int, std::string>> RepeatWordsOf(const std::string& path,
                                                       ToolEnvironment& env) {
  const ShortDateFormatter dates(env.settings);
  std::vector<std::pair<int, std::string>> out;
  for (const RuleEvent& e : RuleEventsOf(path, env.settings, TodayOf(env))) {
    out.emplace_back(e.number, Words(e, dates));
  }
  // Sorted by event number, the first of the pair, so the result does not depend on the order in
  // which the series were read.
  std::sort(out.begin(), out.end());
  return out;
}

// Writes out the days on which the series fall as the text of separate one-off records. The result
// is grouped by series, not by date.
std::vector<std::string> DueRecords(const std::string& path, DateValue first, DateValue last,
                                    ToolEnvironment& env) {
  std::vector<std::string> lines;
  // The range is stretched by each series' warning days: if last is day 100 and the warning 5
  // days, an event on 103 counts, since its warning starts on 98. The search starts no earlier
  // than the day after the series' current record, which would otherwise appear twice: with that
  // record due on 97 and first at 95, it starts at 98.
  for (const RuleSeries& s : ReadSidecar(SidecarPath(path))) {
    // A warning that starts within the days shown belongs to them too.
    const DateValue until = last + std::max(0, s.record.warn_days);
    // Days before the first shown the step passes over, as it does those of
    // a computer that was off.
    for (std::optional<DateValue> day = NextOccurrence(s, std::max(s.record.due_date + 1, first));
         day && *day <= until; day = NextOccurrence(s, *day + 1)) {
      // Stored as kOnce because the loop already yields the repeats one by one; a repeating kind
      // would make each of them recur again.
      const std::vector<std::string> record = RecordText(*day, s.record.warn_days, EventKind::kOnce,
                                                         false, s.record.message, env.settings);
      // A record may take several lines, which are appended together so that it stays whole.
      lines.insert(lines.end(), record.begin(), record.end());
    }
  }
  return lines;
}

}  // namespace brimday
