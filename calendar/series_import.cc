#include "calendar/series_import.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "calendar/ical_day.h"
#include "calendar/vevent_internal.h"
#include "eventfile/error.h"
#include "events/repeat_rule.h"
#include "events/repeat_words.h"

namespace brimday {
namespace internal {

namespace {

using internal::RemoveAll;

// The time a date-valued property holds: its date or date-time, or the
// start of its period (an RDATE may give one).
icaltimetype TimeOf(icalproperty* p) {
  icalvalue* value = icalproperty_get_value(p);
  if (value == nullptr) return icaltime_null_time();
  if (icalvalue_isa(value) == ICAL_PERIOD_VALUE) return icalvalue_get_period(value).start;
  return icalvalue_get_datetimedate(value);
}

// The zone a time of p names by its TZID, found among calendar's time
// zones or libical's own; nullptr for none (a floating time, or UTC).
const icaltimezone* ZoneOf(icalproperty* p, icalcomponent* calendar) {
  icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
  if (tzid == nullptr) return nullptr;
  const char* name = icalparameter_get_tzid(tzid);
  if (name == nullptr) return nullptr;
  if (calendar != nullptr) {
    if (icaltimezone* zone = icalcomponent_get_timezone(calendar, name)) return zone;
  }
  return icaltimezone_get_builtin_timezone(name);
}

// The day a timed value of p (in original, in its calendar) falls on.
std::optional<DateValue> LocalDayOf(icalproperty* p, icalcomponent* calendar) {
  icaltimetype t = TimeOf(p);
  if (!t.is_date && t.zone == nullptr) t.zone = ZoneOf(p, calendar);
  return LocalDate(t);
}

// A new property of kind holding the day date.
icalproperty* DayProperty(icalproperty_kind kind, DateValue date) {
  const icaltimetype day = IcalDay(date);
  switch (kind) {
    case ICAL_DTSTART_PROPERTY:
      return icalproperty_new_dtstart(day);
    case ICAL_RECURRENCEID_PROPERTY:
      return icalproperty_new_recurrenceid(day);
    case ICAL_EXDATE_PROPERTY:
      return icalproperty_new_exdate(day);
    default: {
      icaldatetimeperiodtype rdate{};
      rdate.time = day;
      rdate.period = icalperiodtype_null_period();
      return icalproperty_new_rdate(rdate);
    }
  }
}

}  // namespace

IcalComponentPtr WholeDayVevent(icalcomponent* c) {
  icalcomponent* calendar = icalcomponent_get_parent(c);
  IcalComponentPtr copy(icalcomponent_new_clone(c));
  icalproperty* start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
  const bool timed = start != nullptr && !TimeOf(start).is_date;
  static const icalproperty_kind kDays[] = {ICAL_DTSTART_PROPERTY, ICAL_RECURRENCEID_PROPERTY,
                                            ICAL_EXDATE_PROPERTY, ICAL_RDATE_PROPERTY};
  for (const icalproperty_kind kind : kDays) {
    // The copy holds c's properties in c's order: each timed one is
    // replaced by its day, the rest kept as they are.
    std::vector<icalproperty*> originals, copies;
    for (icalproperty* p = icalcomponent_get_first_property(c, kind); p != nullptr;
         p = icalcomponent_get_next_property(c, kind)) {
      originals.push_back(p);
    }
    for (icalproperty* p = icalcomponent_get_first_property(copy.get(), kind); p != nullptr;
         p = icalcomponent_get_next_property(copy.get(), kind)) {
      copies.push_back(p);
    }
    for (size_t i = 0; i < originals.size() && i < copies.size(); ++i) {
      if (TimeOf(originals[i]).is_date) continue;
      const std::optional<DateValue> day = LocalDayOf(originals[i], calendar);
      icalcomponent_remove_property(copy.get(), copies[i]);
      icalproperty_free(copies[i]);
      if (day) icalcomponent_add_property(copy.get(), DayProperty(kind, *day));
    }
  }
  if (timed) {
    RemoveAll(copy.get(), ICAL_DTEND_PROPERTY);
    RemoveAll(copy.get(), ICAL_DURATION_PROPERTY);
    for (icalproperty* p = icalcomponent_get_first_property(copy.get(), ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(copy.get(), ICAL_RRULE_PROPERTY)) {
      icalrecurrencetype rule = icalproperty_get_rrule(p);
      if (icaltime_is_null_time(rule.until) || rule.until.is_date) continue;
      const std::optional<DateValue> until = LocalDate(rule.until);
      if (!until) continue;
      rule.until = IcalDay(*until);
      icalproperty_set_rrule(p, rule);
    }
  }
  RemoveAll(copy.get(), ICAL_XLICERROR_PROPERTY);
  std::vector<icalproperty*> records;
  for (icalproperty* p = icalcomponent_get_first_property(copy.get(), ICAL_X_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(copy.get(), ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    if (name != nullptr && ::strcasecmp(name, kRecordProperty) == 0) records.push_back(p);
  }
  for (icalproperty* p : records) {
    icalcomponent_remove_property(copy.get(), p);
    icalproperty_free(p);
  }
  return copy;
}

std::string SeriesWords(const RuleSeries& series, DateValue start, const DateSettings& settings,
                        const std::string& fallback) {
  icalcomponent* master = series.master.get();
  icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
  if (rrule == nullptr) return fallback;
  const char* text = icalproperty_get_value_as_string(rrule);
  RepeatRule rule;
  try {
    rule = ReadRrule(text != nullptr ? text : "");
  } catch (const Error&) {
    return fallback;
  }
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
    if (const std::optional<DateValue> day = LocalDate(TimeOf(p))) rule.exdates.push_back(*day);
  }
  std::sort(rule.exdates.begin(), rule.exdates.end());
  rule.exdates.erase(std::unique(rule.exdates.begin(), rule.exdates.end()), rule.exdates.end());
  return RepeatWords(rule, start, ShortDateFormatter(settings));
}

std::optional<RuleSeries> AsSidecarReads(const RuleSeries& series) {
  try {
    std::vector<RuleSeries> back =
        ParseSidecar(SidecarTextOfEntries({SeriesText(series)}), "import");
    if (back.size() != 1) return std::nullopt;
    return std::move(back[0]);
  } catch (const Error&) {
    return std::nullopt;
  }
}

icalcomponent* OverrideOn(const RuleSeries& series, DateValue day) {
  for (const IcalComponentPtr& o : series.overrides) {
    if (icalcomponent_get_first_property(o.get(), ICAL_RECURRENCEID_PROPERTY) == nullptr ||
        icalcomponent_get_status(o.get()) == ICAL_STATUS_CANCELLED) {
      continue;
    }
    const std::optional<DateValue> start = LocalDate(icalcomponent_get_dtstart(o.get()));
    if (start && *start == day) return o.get();
  }
  return nullptr;
}

namespace {

bool HasAlarm(icalcomponent* c) {
  return icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr;
}

// base with what component c says of an occurrence on day: its SUMMARY,
// and, with alarms, its alarm's warning days when it has an alarm.
RuleRecord WithOwn(icalcomponent* c, DateValue day, RuleRecord base, const ImportOptions& options,
                   bool alarms) {
  base.due_date = day;
  const bool summary = icalcomponent_get_first_property(c, ICAL_SUMMARY_PROPERTY) != nullptr;
  const bool alarm = alarms && HasAlarm(c);
  if (!summary && !alarm) return base;
  const ImportItem item = SeriesItemOf(c, "", day, options);
  if (item.outcome != ImportItem::Outcome::kAdd) return base;
  if (summary && !item.message.empty()) base.message = item.message;
  if (alarm) base.warn_days = item.warn_days;
  return base;
}

}  // namespace

RuleRecord OccurrenceRecord(const RuleSeries& series, DateValue day, RuleRecord base,
                            const ImportOptions& options) {
  base.due_date = day;
  icalcomponent* o = OverrideOn(series, day);
  // Without an alarm of the master's to come back to, the series' warning
  // days would be lost after an override's own.
  return o == nullptr ? base
                      : WithOwn(o, day, std::move(base), options, HasAlarm(series.master.get()));
}

RuleRecord MasterRecord(const RuleSeries& series, DateValue day, RuleRecord fallback,
                        const ImportOptions& options) {
  return WithOwn(series.master.get(), day, std::move(fallback), options, true);
}

}  // namespace internal
}  // namespace brimday
