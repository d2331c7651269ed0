// A VEVENT, or a VTODO by its due date, read as an event to add, or as one
// skipped with its reason.
#include "calendar/vevent.h"

#include <limits>
#include <optional>
#include <vector>

#include "calendar/calendar_rule.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent_internal.h"
#include "eventfile/error.h"
#include "events/past_dates.h"
#include "events/validation.h"

namespace brimday {

namespace {

using internal::kWeekdayNames;
using internal::WeekdayOf;

constexpr int64_t kSecondsPerDay = 86400;

const char* const kUnitNames[] = {"weeks", "months", "years"};

// A date or date-time as the local date it falls on; nullopt when it is
// none or lies outside the years 1..9999.
std::optional<DateValue> LocalDate(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 ||
      t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  int year = t.year, month = t.month, day = t.day;
  if (!t.is_date && t.zone != nullptr) {
    const std::time_t moment =
        icaltime_as_timet_with_zone(t, const_cast<icaltimezone*>(t.zone));
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::nullopt;
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    if (year < 1 || year > 9999) return std::nullopt;
  }
  return EncodeDate(year, month, day);
}

// A validation message as a reason that groups with others: the part
// before its advice ("the message is 300 bytes long").
std::string ShortReason(const std::string& message) {
  return message.substr(0, message.find("; "));
}


std::string YearOf(DateValue date) { return std::to_string(DecodeDate(date).year); }

bool Present(const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// The entries of a BY list.
std::vector<short> Entries(const short* list, int size) {
  std::vector<short> out;
  for (int i = 0; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(list[i]);
  return out;
}

std::string Ordinal(int position) {
  switch (position) {
    case 1:
      return "first";
    case 2:
      return "second";
    case 3:
      return "third";
    case 4:
      return "fourth";
    case 5:
      return "fifth";
    case -1:
      return "last";
    case -2:
      return "second to last";
    default:
      return "number " + std::to_string(position);
  }
}

// Why a rule cannot be an event of kind starting on start; nullopt when it
// repeats as kind does: every week, month or year on start's own day.
std::optional<std::string> RuleProblem(const icalrecurrencetype& rule, EventKind kind,
                                       DateValue start) {
  const Ymd d = DecodeDate(start);
  if (rule.rscale != nullptr) return std::string("a calendar other than the Gregorian");
  if (rule.interval > 1) {
    const int unit = kind == EventKind::kWeekly ? 0 : kind == EventKind::kMonthly ? 1 : 2;
    return "every " + std::to_string(rule.interval) + " " + kUnitNames[unit];
  }
  const std::vector<short> days = Entries(rule.by_day, ICAL_BY_DAY_SIZE);
  const std::vector<short> month_days = Entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
  const std::vector<short> months = Entries(rule.by_month, ICAL_BY_MONTH_SIZE);
  if (!days.empty()) {
    const int position = icalrecurrencetype_day_position(days[0]);
    const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(days[0])) - 1;
    const bool own_weekday = days.size() == 1 && position == 0 && weekday == WeekdayOf(start);
    if (!(kind == EventKind::kWeekly && own_weekday)) {
      if (days.size() > 1) return std::string("on several days of the week");
      if (weekday < 0 || weekday > 6) return std::string("a repeat rule that cannot be read");
      if (position != 0) return "the " + Ordinal(position) + " " + kWeekdayNames[weekday];
      return std::string("every ") + kWeekdayNames[weekday];
    }
  }
  if (!month_days.empty()) {
    if (kind == EventKind::kWeekly || month_days.size() != 1 || month_days[0] != d.day) {
      if (month_days.size() > 1) return std::string("on several days of the month");
      if (month_days[0] < 0) {
        return month_days[0] == -1 ? std::string("the last day of the month")
                                   : "day " + std::to_string(-month_days[0]) + " from the end";
      }
      return "on day " + std::to_string(month_days[0]) + " of the month";
    }
  }
  if (!months.empty()) {
    if (kind != EventKind::kYearly || months.size() != 1 || months[0] != d.month) {
      return std::string("in some months only");
    }
  }
  if (Present(rule.by_second) || Present(rule.by_minute) || Present(rule.by_hour)) {
    return std::string("several times a day");
  }
  if (Present(rule.by_year_day) || Present(rule.by_week_no) || Present(rule.by_set_pos)) {
    return std::string("a repeat rule Brimday cannot keep");
  }
  return std::nullopt;
}

// The kind a rule's frequency repeats as, or why it has none.
std::optional<EventKind> KindOfFrequency(icalrecurrencetype_frequency freq, std::string& reason) {
  switch (freq) {
    case ICAL_WEEKLY_RECURRENCE:
      return EventKind::kWeekly;
    case ICAL_MONTHLY_RECURRENCE:
      return EventKind::kMonthly;
    case ICAL_YEARLY_RECURRENCE:
      return EventKind::kYearly;
    case ICAL_DAILY_RECURRENCE:
      reason = "every day";
      break;
    case ICAL_HOURLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_SECONDLY_RECURRENCE:
      reason = "several times a day";
      break;
    default:
      reason = "a repeat rule that cannot be read";
  }
  return std::nullopt;
}

// The warning days and acknowledgement the alarms of component give for an
// event due on due: the earliest alarm a whole number of days before the
// start, or at it. nullopt when no alarm is one.
struct AlarmFields {
  int32_t warn_days = 0;
  bool acknowledged = false;
};
std::optional<AlarmFields> AlarmsOf(icalcomponent* component, DateValue due) {
  std::optional<int64_t> earliest;
  icalcomponent* chosen = nullptr;
  for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT);
       alarm != nullptr;
       alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (trigger == nullptr) continue;
    const icaltriggertype value = icalproperty_get_trigger(trigger);
    if (!icaltime_is_null_time(value.time)) continue;  // a moment, not a time before the start
    icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END) continue;
    const icaldurationtype& d = value.duration;
    const int64_t seconds =
        int64_t{d.seconds} +
        60 * (int64_t{d.minutes} + 60 * (int64_t{d.hours} +
                                         24 * (int64_t{d.days} + 7 * int64_t{d.weeks})));
    if (seconds % kSecondsPerDay != 0) continue;
    const int64_t days = (d.is_neg ? -1 : 1) * seconds / kSecondsPerDay;
    // Only an alarm on or before the start day is a warning.
    if (days > 0 || days < std::numeric_limits<int32_t>::min() + 1) continue;
    if (!earliest || days < *earliest) {
      earliest = days;
      chosen = alarm;
    }
  }
  if (!earliest) return std::nullopt;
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

}  // namespace

ImportItem ItemOfComponent(icalcomponent* c, const std::string& source,
                           const ImportOptions& options) {
  const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
  const char* summary = icalcomponent_get_summary(c);
  // iCalendar text is UTF-8; a producer that wrote another character set
  // most likely wrote Windows-1252.
  const std::string message = Utf8FromLegacy(summary != nullptr ? summary : "");
  const auto skip = [&](std::optional<DateValue> date, const std::string& reason) {
    return Skipped(source, message, date, reason);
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
  const int rules = icalcomponent_count_properties(c, ICAL_RRULE_PROPERTY);
  if (rules > 1) return skip(start, "several repeat rules");
  if (rules == 0) {
    if (icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr) {
      return skip(start, "on a list of dates");
    }
    if (due < today) return skip(start, "in the past");
  } else {
    if (icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr ||
        icalcomponent_get_first_property(c, ICAL_EXRULE_PROPERTY) != nullptr) {
      return skip(start, "extra or left-out dates");
    }
    const icalrecurrencetype rule =
        icalproperty_get_rrule(icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY));
    std::string reason;
    const std::optional<EventKind> kind = KindOfFrequency(rule.freq, reason);
    if (!kind) return skip(start, reason);
    if (const std::optional<std::string> problem = RuleProblem(rule, *kind, *start)) {
      return skip(start, *problem);
    }
    const CalendarRule occurrences(*kind, *start);
    const int64_t before_today = occurrences.CountBefore(today);
    // A date left out on or after today: the check would remind of it.
    for (icalproperty* ex = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY);
         ex != nullptr; ex = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
      const std::optional<DateValue> left_out = LocalDate(icalproperty_get_exdate(ex));
      if (left_out && *left_out >= today) {
        return skip(start, "leaves out " + shown(*left_out));
      }
    }
    std::optional<int64_t> total;  // occurrences in all, when the series ends
    std::optional<DateValue> until;
    if (rule.count > 0) {
      total = rule.count;
    } else if (!icaltime_is_null_time(rule.until)) {
      until = LocalDate(rule.until);
      if (!until) return skip(start, "a repeat rule that cannot be read");
      total = occurrences.CountBefore(*until + 1);
    }
    if (total) {
      const int64_t left = *total - before_today;
      if (left <= 0) {
        // A series that ended before it began ended when its rule says.
        const std::optional<DateValue> last = occurrences.Occurrence(*total - 1);
        return skip(start, "ended " + YearOf(last ? *last : until ? *until : *start));
      }
      if (left > 1) {
        const std::optional<DateValue> last = occurrences.Occurrence(*total - 1);
        return skip(start, last ? "ends " + shown(*last) : "ends after the year 9999");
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
  item.due_date = due;
  try {
    CheckMessage(message);
    CheckDueDateStorable(due, "'" + WriteIsoDate(due) + "'", options.settings,
                         DecodeDate(today).year);
  } catch (const Error& e) {
    return skip(start, ShortReason(e.what()));
  }
  if (const std::optional<AlarmFields> alarm = AlarmsOf(c, due)) {
    if (alarm->warn_days > kMaxWarnDays) {
      return skip(start, "an alarm more than " + std::to_string(kMaxWarnDays) + " days before");
    }
    item.warn_days = alarm->warn_days;
    item.acknowledged = alarm->acknowledged;
  } else {
    item.warn_days = options.warn_days;
  }
  return item;
}

}  // namespace brimday
