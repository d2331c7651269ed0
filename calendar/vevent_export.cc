// An event as an iCalendar VEVENT: its UID, start, repeat rule, summary and
// alarm.
#include "calendar/vevent.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "calendar/text_encoding.h"
#include "calendar/vevent_internal.h"

namespace brimday {

namespace {

using internal::kWeekdayNames;
using internal::WeekdayOf;

// FNV-1a of text, going on from hash: the hash of a text's pieces in turn
// is that of the whole text.
uint64_t Fnv1a(std::string_view text, uint64_t hash = 0xcbf29ce484222325ULL) {
  for (const char ch : text) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

icaltimetype IcalDate(DateValue date) {
  const Ymd d = DecodeDate(date);
  // icaltime_null_date() marks the time of day as unset (-1), which
  // libical's own date arithmetic takes literally.
  icaltimetype t = icaltime_null_time();
  t.is_date = 1;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return t;
}

icaltimetype IcalUtc(int year, int month, int day, int hour, int minute, int second) {
  icaltimetype t = icaltime_null_time();
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.zone = icaltimezone_get_utc_timezone();
  return t;
}

}  // namespace

std::string EventUid(EventKind kind, DateValue due, std::string_view message) {
  const Ymd d = DecodeDate(due);
  char day[32];
  const char* word = "once";
  switch (kind) {
    case EventKind::kOnce:
      std::snprintf(day, sizeof day, "%04d%02d%02d", d.year, d.month, d.day);
      break;
    case EventKind::kWeekly:
      word = "weekly";
      std::snprintf(day, sizeof day, "%.3s", kWeekdayNames[WeekdayOf(due)]);
      break;
    case EventKind::kMonthly:
      word = "monthly";
      std::snprintf(day, sizeof day, "%02d", d.day);
      break;
    case EventKind::kYearly:
      word = "yearly";
      std::snprintf(day, sizeof day, "%02d%02d", d.month, d.day);
      break;
  }
  // The hash of word, day and message joined with unit separators, made
  // piece by piece rather than of a joined copy.
  uint64_t hash = Fnv1a(word);
  for (const std::string_view piece :
       {std::string_view("\x1f"), std::string_view(day), std::string_view("\x1f"), message}) {
    hash = Fnv1a(piece, hash);
  }
  char uid[96];
  std::snprintf(uid, sizeof uid, "brimday-%s-%s-%016" PRIx64, word, day, hash);
  return uid;
}

IcalComponentPtr VeventOf(const EventView& event, EventKind kind, std::time_t stamp) {
  const std::string message = Utf8FromLegacy(event.message);
  IcalComponentPtr vevent(icalcomponent_new(ICAL_VEVENT_COMPONENT));
  icalcomponent* e = vevent.get();
  icalcomponent_add_property(
      e, icalproperty_new_uid(EventUid(kind, event.due_date, event.message).c_str()));
  icalcomponent_add_property(
      e, icalproperty_new_dtstamp(
             icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone())));
  icalcomponent_add_property(e, icalproperty_new_dtstart(IcalDate(event.due_date)));
  if (kind != EventKind::kOnce) {
    icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    rule.freq = kind == EventKind::kWeekly    ? ICAL_WEEKLY_RECURRENCE
                : kind == EventKind::kMonthly ? ICAL_MONTHLY_RECURRENCE
                                              : ICAL_YEARLY_RECURRENCE;
    icalcomponent_add_property(e, icalproperty_new_rrule(rule));
  }
  icalcomponent_add_property(e, icalproperty_new_summary(message.c_str()));
  // A reminder takes no time in the calendar.
  icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));

  icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  icalcomponent_add_property(alarm, icalproperty_new_description(message.c_str()));
  icaltriggertype trigger{};
  trigger.time = icaltime_null_time();
  trigger.duration = icaldurationtype_null_duration();
  // Warning days before the start; a negative number (reminded only once
  // the day has passed) is an alarm after it.
  const int64_t warn = event.warn_days;
  trigger.duration.days = static_cast<unsigned int>(warn < 0 ? -warn : warn);
  trigger.duration.is_neg = warn > 0 ? 1 : 0;
  icalproperty* trigger_property = icalproperty_new_trigger(trigger);
  icalproperty_add_parameter(trigger_property, icalparameter_new_related(ICAL_RELATED_START));
  icalcomponent_add_property(alarm, trigger_property);
  if (event.flags.acknowledged) {
    // The last second (UTC) of the day the reminders start: in every time
    // zone that is on or after that day, so a calendar takes this
    // occurrence's alarm as acknowledged, and ItemOfComponent reads the
    // event back as acknowledged.
    const DateValue first = std::max(EncodeDate(1, 1, 1),
                                     std::min(EncodeDate(kLastIcalYear, 12, 31), event.due_date - warn));
    const Ymd d = DecodeDate(first);
    icalcomponent_add_property(
        alarm, icalproperty_new_acknowledged(IcalUtc(d.year, d.month, d.day, 23, 59, 59)));
  }
  icalcomponent_add_component(e, alarm);
  return vevent;
}

}  // namespace brimday
