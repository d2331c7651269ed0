// A VEVENT, or a VTODO by its due date, read as an event to add, or as one
// skipped with its reason.
#include "calendar/vevent.h"

#include <limits>
#include <optional>
#include <vector>

#include "calendar/calendar_rule.h"
#include "calendar/import_notes.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent_internal.h"
#include "eventfile/error.h"
#include "events/past_dates.h"
#include "events/validation.h"

namespace brimday {

namespace {

using internal::KindOfRule;
using internal::LocalDate;
using internal::RuleProblem;

constexpr int64_t kSecondsPerDay = 86400;

// A validation message as a reason that groups with others: the part
// before its advice ("the message is 300 bytes long").
std::string ShortReason(const std::string& message) {
  return message.substr(0, message.find("; "));
}

// A summary as an event's message: without the line breaks and white space
// that end it (Apple writes "Anniversary\n"), as libical drops the spaces
// that end a line.
std::string SummaryText(const char* summary) {
  // iCalendar text is UTF-8; a producer that wrote another character set
  // most likely wrote Windows-1252.
  std::string text = Utf8FromLegacy(summary != nullptr ? summary : "");
  const size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string YearOf(DateValue date) { return std::to_string(DecodeDate(date).year); }

// The warning days and acknowledgement the alarms of component give for an
// event due on due: those of its warning alarm. nullopt when it has none.
struct AlarmFields {
  int32_t warn_days = 0;
  bool acknowledged = false;
};
std::optional<AlarmFields> AlarmsOf(icalcomponent* component, DateValue due) {
  icalcomponent* chosen = internal::WarningAlarm(component);
  if (chosen == nullptr) return std::nullopt;
  const std::optional<int64_t> earliest = internal::WholeDaysFromStart(chosen);
  AlarmFields fields;
  fields.warn_days = static_cast<int32_t>(-*earliest);
  // Acknowledged when the alarm was acknowledged on or after the day this
  // occurrence's reminders start: an acknowledgement of an earlier
  // occurrence does not carry over.
  if (icalproperty* ack = icalcomponent_get_first_property(chosen, ICAL_ACKNOWLEDGED_PROPERTY)) {
    const std::optional<DateValue> when = LocalDate(icalproperty_get_acknowledged(ack));
    fields.acknowledged = when && *when >= due - fields.warn_days;
  }
  return fields;
}

// item, an event of c starting on start, due on due: its date checked, its
// warning days and acknowledgement from c's alarms, what it loses noted; or
// skipped when its message, date or alarm cannot be a record's.
ImportItem Finished(ImportItem item, icalcomponent* c, DateValue start, DateValue due,
                    const ImportOptions& options) {
  const auto skip = [&](const std::string& reason) {
    return Skipped(item.source, item.message, start, reason);
  };
  item.due_date = due;
  try {
    CheckMessage(item.message);
    CheckDueDateStorable(due, "'" + WriteIsoDate(due) + "'", options.settings,
                         DecodeDate(options.today).year);
  } catch (const Error& e) {
    return skip(ShortReason(e.what()));
  }
  if (const std::optional<AlarmFields> alarm = AlarmsOf(c, due)) {
    if (alarm->warn_days > kMaxWarnDays) {
      return skip("an alarm more than " + std::to_string(kMaxWarnDays) + " days before");
    }
    item.warn_days = alarm->warn_days;
    item.acknowledged = alarm->acknowledged;
  } else {
    item.warn_days = options.warn_days;
  }
  item.note = internal::JoinNotes(item.note, internal::LostDetailsNote(c, item.warn_days));
  return item;
}

// What c becomes as a record of its kind. A VEVENT whose rule (or list of
// dates, or left-out dates, or end) no record can hold is skipped with the
// reason a record cannot, and series_wanted set: its sidecar's series can
// hold it (vevent_internal.h SeriesItemOf).
ImportItem ReadComponent(icalcomponent* c, const std::string& source, const ImportOptions& options,
                         bool& series_wanted) {
  const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
  const std::string message = SummaryText(icalcomponent_get_summary(c));
  const auto skip = [&](std::optional<DateValue> date, const std::string& reason,
                        const char* kind = "") {
    return Skipped(source, message, date, reason, kind);
  };
  // A date in a note as every date is shown: in the locale's short form.
  const auto shown = [&options](DateValue date) { return ShortDateForm(date, options.settings); };

  const std::optional<DateValue> start =
      LocalDate(todo ? icalcomponent_get_due(c) : icalcomponent_get_dtstart(c));
  if (!start) {
    return skip(std::nullopt, todo ? "a to-do without a due date" : "no start date");
  }
  if (message.empty()) return skip(start, "no summary");
  if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
    return skip(start, "one changed occurrence of a series");
  }
  const icalproperty_status status = icalcomponent_get_status(c);
  if (status == ICAL_STATUS_CANCELLED) return skip(start, "cancelled");
  if (todo && (status == ICAL_STATUS_COMPLETED ||
               icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr)) {
    return skip(start, "done");
  }

  ImportItem item;
  item.source = source;
  item.message = message;
  item.kind = EventKind::kOnce;
  DateValue due = *start;
  const DateValue today = options.today;
  // A rule libical could not read is dropped by it: counted here, so that
  // such an event is never taken for a one-off.
  const std::vector<std::string> unread = internal::UnreadRules(c);
  const int rules =
      icalcomponent_count_properties(c, ICAL_RRULE_PROPERTY) + static_cast<int>(unread.size());
  if (rules > 1) return skip(start, "several repeat rules");
  if (rules == 0) {
    if (icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr) {
      series_wanted = !todo;
      return skip(start, "on a list of dates");
    }
    if (due < today) return skip(start, kInThePast);
  } else {
    icalrecurrencetype rule;
    if (!unread.empty()) {
      // vCalendar 1.0 wrote its rules in a form of its own.
      const std::optional<icalrecurrencetype> vcal = internal::VcalendarRule(unread[0]);
      if (!vcal) return skip(start, internal::UnreadableRule(unread[0]), kRuleNotRead);
      rule = *vcal;
    } else {
      rule = icalproperty_get_rrule(icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY));
    }
    std::string reason;
    const std::optional<EventKind> kind = KindOfRule(rule, reason);
    std::optional<std::string> problem;
    if (!kind) {
      problem = reason;
    } else if (icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr ||
               icalcomponent_get_first_property(c, ICAL_EXRULE_PROPERTY) != nullptr) {
      problem = "extra or left-out dates";
    } else {
      problem = RuleProblem(rule, *kind, *start);
    }
    if (problem) {
      // That a series is over says more than how it once repeated.
      if (const std::optional<int> ended = internal::EndedIn(rule, *start, today)) {
        return skip(start, "ended " + std::to_string(*ended), kEnded);
      }
      // libical's expansion knows no EXRULE (RFC 5545 took it out).
      series_wanted = !todo && unread.empty() && !internal::WithinADay(rule) &&
                      icalcomponent_get_first_property(c, ICAL_EXRULE_PROPERTY) == nullptr;
      return skip(start, *problem, kRuleNotKept);
    }
    const CalendarRule occurrences(*kind, *start);
    const int64_t before_today = occurrences.CountBefore(today);
    // A date left out on or after today: the check would remind of it.
    for (icalproperty* ex = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY);
         ex != nullptr; ex = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
      const std::optional<DateValue> left_out = LocalDate(icalproperty_get_exdate(ex));
      if (left_out && *left_out >= today) {
        series_wanted = !todo && unread.empty();
        return skip(start, "leaves out " + shown(*left_out), kLeavesOutADate);
      }
    }
    std::optional<int64_t> total;  // occurrences in all, when the series ends
    std::optional<DateValue> until;
    if (rule.count > 0) {
      total = rule.count;
    } else if (!icaltime_is_null_time(rule.until)) {
      until = LocalDate(rule.until);
      if (until) {
        total = occurrences.CountBefore(*until + 1);
      } else if (rule.until.year >= 9999) {
        // The last moment of 9999 is in the year 10000 east of UTC.
        total = occurrences.Count();
      } else {
        return skip(start, "a repeat rule that cannot be read");
      }
    }
    // A series that lasts as long as a date can be (UNTIL=99991231, as some
    // programs write "no end") is, for the check, one without an end.
    if (total && *total >= occurrences.Count()) total.reset();
    if (total) {
      const int64_t left = *total - before_today;
      if (left <= 0) {
        // A series that ended before it began ended when its rule says.
        const std::optional<DateValue> last = occurrences.Occurrence(*total - 1);
        return skip(start, "ended " + YearOf(last ? *last : until ? *until : *start), kEnded);
      }
      if (left > 1) {
        series_wanted = !todo && unread.empty();
        const std::optional<DateValue> last = occurrences.Occurrence(*total - 1);
        return skip(start, last ? "ends " + shown(*last) : "ends after the year 9999",
                    kEndsOnADate);
      }
      // One occurrence left: a one-off event does exactly what the series does.
      const std::optional<DateValue> next = occurrences.Occurrence(before_today);
      if (!next) return skip(start, "ends after the year 9999");
      due = *next;
      item.note = "the last of its series";
    } else {
      item.kind = kind;
      try {
        due = OccurrenceOnOrAfter(*start, *kind, today);
      } catch (const Error&) {
        return skip(start, "comes round again only after the year 9999");
      }
      if (due != *start) item.note = "next after " + shown(*start);
    }
  }
  return Finished(std::move(item), c, *start, due, options);
}

}  // namespace

ImportItem ItemOfComponent(icalcomponent* c, const std::string& source,
                           const ImportOptions& options) {
  bool series_wanted = false;
  return internal::ReadItem(c, source, options, series_wanted);
}

ImportItem SkippedComponent(icalcomponent* c, const std::string& source,
                            const std::string& reason) {
  const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
  const icalproperty_kind start_kind = todo ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY;
  std::optional<DateValue> date;
  if (icalproperty* p = icalcomponent_get_first_property(c, start_kind)) {
    // The day as written: its time zone may be what is refused.
    const icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(p));
    if (!icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && t.month >= 1 &&
        t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month)) {
      date = EncodeDate(t.year, t.month, t.day);
    }
  }
  return Skipped(source, SummaryText(icalcomponent_get_summary(c)), date, reason);
}

namespace internal {

ImportItem ReadItem(icalcomponent* c, const std::string& source, const ImportOptions& options,
                    bool& series_wanted) {
  series_wanted = false;
  if (icalcomponent_isa(c) == ICAL_VJOURNAL_COMPONENT) {
    return SkippedComponent(c, source, "a journal entry");
  }
  try {
    return ReadComponent(c, source, options, series_wanted);
  } catch (const Error&) {
    // Date arithmetic that met a date no event can have: this entry is
    // skipped, never the whole file.
    series_wanted = false;
    return SkippedComponent(c, source, "a date Brimday cannot work out");
  }
}

ImportItem SeriesItemOf(icalcomponent* c, const std::string& source, DateValue due,
                        const ImportOptions& options) {
  ImportItem item;
  item.source = source;
  item.message = SummaryText(icalcomponent_get_summary(c));
  item.kind = EventKind::kOnce;
  const std::optional<DateValue> start = LocalDate(icalcomponent_get_dtstart(c));
  try {
    return Finished(std::move(item), c, start ? *start : due, due, options);
  } catch (const Error&) {
    return SkippedComponent(c, source, "a date Brimday cannot work out");
  }
}

namespace {

// Whether an event starts (a to-do is due) on a whole day, not at a time.
bool StartsOnADay(icalcomponent* entry) {
  if (entry == nullptr) return false;
  const icalcomponent_kind kind = icalcomponent_isa(entry);
  if (kind == ICAL_VTODO_COMPONENT) return icalcomponent_get_due(entry).is_date != 0;
  return kind == ICAL_VEVENT_COMPONENT && icalcomponent_get_dtstart(entry).is_date != 0;
}

}  // namespace

std::optional<DateValue> LocalDate(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 ||
      t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  int year = t.year, month = t.month, day = t.day;
  if (!t.is_date && t.zone != nullptr) {
    const std::time_t moment = icaltime_as_timet_with_zone(t, const_cast<icaltimezone*>(t.zone));
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::nullopt;
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    if (year < 1 || year > 9999) return std::nullopt;
  }
  return EncodeDate(year, month, day);
}

std::optional<int64_t> SecondsFromStart(icalcomponent* alarm) {
  icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
  if (trigger == nullptr) return std::nullopt;
  const icaltriggertype value = icalproperty_get_trigger(trigger);
  // A moment, not a time before the start.
  if (!icaltime_is_null_time(value.time)) return std::nullopt;
  icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
  if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END) {
    return std::nullopt;
  }
  const icaldurationtype& d = value.duration;
  const int64_t magnitude =
      int64_t{d.seconds} +
      60 * (int64_t{d.minutes} +
            60 * (int64_t{d.hours} + 24 * (int64_t{d.days} + 7 * int64_t{d.weeks})));
  return d.is_neg ? -magnitude : magnitude;
}

std::optional<int64_t> WholeDaysFromStart(icalcomponent* alarm) {
  const std::optional<int64_t> from_start = SecondsFromStart(alarm);
  if (!from_start) return std::nullopt;
  const int64_t seconds = *from_start;
  int64_t days = 0;
  if (StartsOnADay(icalcomponent_get_parent(alarm))) {
    // Its event starts at the day's first moment: the alarm falls on the
    // day it reaches ("-PT15H", Google's and Apple's "a day before at 9:00",
    // on the day before).
    days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  } else {
    if (seconds % kSecondsPerDay != 0) return std::nullopt;
    days = seconds / kSecondsPerDay;
  }
  // Only an alarm on or before the start day is a warning.
  if (days > 0 || days < std::numeric_limits<int32_t>::min() + 1) return std::nullopt;
  return days;
}

icalcomponent* WarningAlarm(icalcomponent* component) {
  std::optional<int64_t> earliest;
  icalcomponent* chosen = nullptr;
  for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT);
       alarm != nullptr;
       alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
    const std::optional<int64_t> days = WholeDaysFromStart(alarm);
    if (days && (!earliest || *days < *earliest)) {
      earliest = days;
      chosen = alarm;
    }
  }
  return chosen;
}

void RemoveAll(icalcomponent* c, icalproperty_kind kind) {
  while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
    icalcomponent_remove_property(c, p);
    icalproperty_free(p);
  }
}

void SetSummary(icalcomponent* vevent, const std::string& message) {
  if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_SUMMARY_PROPERTY)) {
    icalproperty_set_summary(p, message.c_str());
  } else {
    icalcomponent_add_property(vevent, icalproperty_new_summary(message.c_str()));
  }
}

void SetWarnDays(icalcomponent* vevent, int32_t warn, const std::string& message) {
  icaltriggertype trigger{};
  trigger.time = icaltime_null_time();
  trigger.duration = icaldurationtype_null_duration();
  trigger.duration.days = static_cast<unsigned int>(warn < 0 ? -warn : warn);
  trigger.duration.is_neg = warn > 0 ? 1 : 0;
  icalcomponent* alarm = WarningAlarm(vevent);
  if (alarm == nullptr) {
    alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(alarm, icalproperty_new_description(message.c_str()));
    icalcomponent_add_component(vevent, alarm);
  }
  RemoveAll(alarm, ICAL_TRIGGER_PROPERTY);
  icalproperty* p = icalproperty_new_trigger(trigger);
  icalproperty_add_parameter(p, icalparameter_new_related(ICAL_RELATED_START));
  icalcomponent_add_property(alarm, p);
}

}  // namespace internal
}  // namespace brimday
