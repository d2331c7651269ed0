/*
 * Carries a repeat rule into a libical VEVENT and back, and lists its days by asking
 * NextOccurrence for one day at a time. Listing first settles the start with FirstRuleDay, then
 * rebuilds the VEVENT from that day before walking it. Reading back gives either the whole rule or
 * nullopt.
 */
#include "calendar/rule_dates.h"

#include <libical/ical.h>

#include <string>

#include "calendar/ical_day.h"
#include "calendar/rule_occurrence.h"
#include "eventfile/error.h"

namespace brimday {

namespace {

// The month is checked before DaysInMonth is given it, and the day before EncodeDate, so 30
// February gives nullopt. Any time of day is dropped.
std::optional<DateValue> DayOf(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.year < 1 || t.year > kLastOccurrenceYear || t.month < 1 ||
      t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  return EncodeDate(t.year, t.month, t.day);
}

}  // namespace

IcalComponentPtr RuleVevent(const RepeatRule& rule, DateValue start) {
  IcalComponentPtr vevent(icalcomponent_new_vevent());
  icalproperty* dtstart = icalproperty_new_dtstart(IcalDay(start));
  icalproperty_add_parameter(dtstart, icalparameter_new_value(ICAL_VALUE_DATE));
  icalcomponent_add_property(vevent.get(), dtstart);
  const std::string text = RruleText(rule);
  icalcomponent_add_property(vevent.get(),
                             icalproperty_new_rrule(icalrecurrencetype_from_string(text.c_str())));
  for (DateValue day : rule.exdates) {
    icalproperty* exdate = icalproperty_new_exdate(IcalDay(day));
    icalproperty_add_parameter(exdate, icalparameter_new_value(ICAL_VALUE_DATE));
    icalcomponent_add_property(vevent.get(), exdate);
  }
  return vevent;
}

std::optional<DateValue> FirstRuleDay(icalcomponent* master, DateValue date) {
  // The probe carries just a DTSTART and the RRULE, so no EXDATE can hide the first day.
  RuleSeries probe;
  probe.master.reset(icalcomponent_new(ICAL_VEVENT_COMPONENT));
  icalcomponent_set_dtstart(probe.master.get(), IcalDay(date));
  if (icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)) {
    // A clone, because the added property belongs to the probe, while the original stays with
    // master.
    icalcomponent_add_property(probe.master.get(), icalproperty_new_clone(rrule));
  }
  return NextOccurrence(probe, date);
}

std::vector<DateValue> NextRuleDates(const RepeatRule& rule, DateValue start, int n) {
  std::vector<DateValue> dates;
  // As the add saves it: a COUNT counts from the first day the rule falls
  // on, not from a start it does not fall on.
  const std::optional<DateValue> first = FirstRuleDay(RuleVevent(rule, start).get(), start);
  if (!first) return dates;
  RuleSeries series;
  // EXDATEs come back in here and use up the count: COUNT=3 with its second day left out lists two
  // dates, even for n = 5.
  series.master = RuleVevent(rule, *first);
  DateValue from = *first;
  while (static_cast<int>(dates.size()) < n) {
    const std::optional<DateValue> next = NextOccurrence(series, from);
    if (!next) break;
    dates.push_back(*next);
    // NextOccurrence may return the very day it is asked from, so without the step of one the same
    // date would fill the list.
    from = *next + 1;
  }
  return dates;
}

std::optional<RepeatRule> RuleOfSeries(const RuleSeries& series) {
  icalcomponent* master = series.master.get();
  if (master == nullptr || !series.overrides.empty() ||
      icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) != nullptr) {
    return std::nullopt;
  }
  icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
  // The second lookup continues from the component's own cursor, which the first lookup set, so
  // the two must run in this order.
  if (rrule == nullptr || icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY) != nullptr) {
    return std::nullopt;
  }
  const char* text = icalproperty_get_value_as_string(rrule);
  if (text == nullptr) return std::nullopt;
  RepeatRule rule;
  try {
    rule = ReadRrule(text);
  } catch (const Error&) {
    return std::nullopt;
  }
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
    const std::optional<DateValue> day = DayOf(icalproperty_get_exdate(p));
    if (!day) return std::nullopt;
    rule.exdates.push_back(*day);
  }
  return rule;
}

std::optional<DateValue> SeriesStart(const RuleSeries& series) {
  if (series.master == nullptr) return std::nullopt;
  return DayOf(icalcomponent_get_dtstart(series.master.get()));
}

}  // namespace brimday
