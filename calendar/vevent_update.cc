// A change to an event that another program (or this one) wrote as a
// VEVENT: what the mapping owns changes, everything else stays.
#include <optional>
#include <vector>

#include "calendar/ics_limits.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "calendar/vevent_internal.h"

namespace brimday {

namespace {

using internal::LocalDate;
using internal::RemoveAll;
using internal::RuleProblem;
using internal::WarningAlarm;
using internal::WholeDaysFromStart;

// A copy of from's first property of kind added to to (nothing when from
// has none).
void AddCopy(icalcomponent* to, icalcomponent* from, icalproperty_kind kind) {
  if (icalproperty* p = icalcomponent_get_first_property(from, kind)) {
    icalcomponent_add_property(to, icalproperty_new_clone(p));
  }
}

std::vector<icalcomponent*> Alarms(icalcomponent* e) {
  std::vector<icalcomponent*> alarms;
  for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a != nullptr;
       a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
    alarms.push_back(a);
  }
  return alarms;
}

// Whether the event reads as due on due, of kind kind.
bool ReadsAs(icalcomponent* e, DateValue due, EventKind kind, const ImportOptions& read) {
  const ImportItem item = ItemOfComponent(e, "", read);
  return item.outcome != ImportItem::Outcome::kSkip && item.due_date == due && item.kind == kind;
}

// A DTSTART's or DTEND's value moved by days, its time of day and its TZID
// kept.
void MoveBy(icalproperty* p, int64_t days) {
  icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(p));
  icaltime_adjust(&t, static_cast<int>(days), 0, 0, 0);
  icalproperty_set_value(p, icalvalue_new_datetimedate(t));
}

// The start (and end, and repeat rule) of e moved to event's due date and
// kind, taken from mapped (VeventOf's component for event). True when
// anything changed.
bool MoveDates(icalcomponent* e, icalcomponent* mapped, EventKind was_kind, DateValue was_due,
               EventKind kind, DateValue due, bool exact_start, const ImportOptions& read) {
  const bool repeats = kind != EventKind::kOnce;
  // The check moving a repeating event on: its series already comes round
  // on the new date, and its start (a birthday's year of birth) stays.
  if (!exact_start && repeats && kind == was_kind && ReadsAs(e, due, kind, read)) return false;

  icalproperty* rule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
  bool keep_rule = repeats && kind == was_kind && rule != nullptr &&
                   icalcomponent_count_properties(e, ICAL_RRULE_PROPERTY) == 1;
  if (keep_rule) {
    const icalrecurrencetype r = icalproperty_get_rrule(rule);
    keep_rule = r.count == 0 && icaltime_is_null_time(r.until) && !RuleProblem(r, kind, due);
  }
  if (!keep_rule) {
    RemoveAll(e, ICAL_RRULE_PROPERTY);
    AddCopy(e, mapped, ICAL_RRULE_PROPERTY);
    // Dates left out of a series mean nothing to a one-off event, and a
    // calendar may take one on its day for the event itself left out.
    if (!repeats) RemoveAll(e, ICAL_EXDATE_PROPERTY);
  }

  icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
  icalproperty* end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY);
  const std::optional<DateValue> old_day =
      start != nullptr ? LocalDate(icalcomponent_get_dtstart(e)) : std::nullopt;
  const bool timed = start != nullptr && !icalproperty_get_dtstart(start).is_date;
  if (old_day) {
    // By whole days in its own time zone: a meeting at ten stays at ten,
    // and a whole-day event keeps its length. A series first by as many
    // days as the event moved: a birthday put a day later keeps its year
    // of birth.
    int64_t moved = 0;
    if (!exact_start && repeats && kind == was_kind && *old_day != was_due) {
      moved = due - was_due;
      MoveBy(start, moved);
      if (end != nullptr) MoveBy(end, moved);
      if (ReadsAs(e, due, kind, read)) return true;
    }
    MoveBy(start, due - *old_day - moved);
    if (end != nullptr) MoveBy(end, due - *old_day - moved);
    if (!timed || ReadsAs(e, due, kind, read)) return true;
  }
  // As the mapping writes a start: a date, the event lasting that day.
  RemoveAll(e, ICAL_DTSTART_PROPERTY);
  AddCopy(e, mapped, ICAL_DTSTART_PROPERTY);
  if (timed || old_day == std::nullopt) {
    RemoveAll(e, ICAL_DTEND_PROPERTY);
    RemoveAll(e, ICAL_DURATION_PROPERTY);
  }
  return true;
}

// The warning alarm of e made mapped's (VeventOf's): its TRIGGER and
// ACKNOWLEDGED, or mapped's whole alarm where e has none and one is needed.
// An alarm the warning days would be read from instead goes.
void SetWarningAlarm(icalcomponent* e, icalcomponent* mapped, const EventView& event) {
  icalcomponent* mapped_alarm = icalcomponent_get_first_component(mapped, ICAL_VALARM_COMPONENT);
  icalcomponent* alarm = WarningAlarm(e);
  if (alarm == nullptr) {
    // Without an alarm an event reads as warned on its day, unacknowledged:
    // another program's event gets no alarm it does not need.
    if (event.warn_days > 0 || (event.warn_days == 0 && event.flags.acknowledged)) {
      icalcomponent_add_component(e, icalcomponent_new_clone(mapped_alarm));
    }
    return;
  }
  icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
  icalproperty_set_trigger(trigger, icalproperty_get_trigger(icalcomponent_get_first_property(
                                        mapped_alarm, ICAL_TRIGGER_PROPERTY)));
  RemoveAll(alarm, ICAL_ACKNOWLEDGED_PROPERTY);
  AddCopy(alarm, mapped_alarm, ICAL_ACKNOWLEDGED_PROPERTY);
  const std::optional<int64_t> days = WholeDaysFromStart(alarm);
  for (icalcomponent* other : Alarms(e)) {
    if (other == alarm) continue;
    const std::optional<int64_t> other_days = WholeDaysFromStart(other);
    if (other_days && (!days || *other_days <= *days)) {
      icalcomponent_remove_component(e, other);
      icalcomponent_free(other);
    }
  }
}

}  // namespace

void UpdateVevent(icalcomponent* vevent, const EventView& was, EventKind was_kind,
                  const EventView& event, EventKind kind, bool exact_start,
                  const ImportOptions& read, std::time_t stamp) {
  icalcomponent* e = vevent;
  // Its times would have libical expand a zone's rules without end: left
  // as it is, it reads as no event, and a caller writes its own instead.
  if (icalcomponent* calendar = icalcomponent_get_parent(e)) {
    if (EntryProblem(e, FindRefusedZones(calendar))) return;
  }
  IcalComponentPtr mapped = VeventOf(event, kind, stamp);
  if (was.message != event.message) {
    const char* summary = icalcomponent_get_summary(e);
    const std::string old_summary = summary != nullptr ? summary : "";
    const std::string message = Utf8FromLegacy(event.message);
    icalcomponent_set_summary(e, message.c_str());
    // The warning alarm's text, where it was the event's.
    if (icalcomponent* alarm = WarningAlarm(e)) {
      icalproperty* text = icalcomponent_get_first_property(alarm, ICAL_DESCRIPTION_PROPERTY);
      if (text != nullptr && old_summary == icalproperty_get_description(text)) {
        icalproperty_set_description(text, message.c_str());
      }
    }
  }
  const bool moved = was.due_date != event.due_date || was_kind != kind;
  const bool revised = moved && MoveDates(e, mapped.get(), was_kind, was.due_date, kind,
                                          event.due_date, exact_start, read);
  // The acknowledgement counts from the day the reminders start: a new
  // date asks for it anew.
  if (moved || was.warn_days != event.warn_days ||
      was.flags.acknowledged != event.flags.acknowledged) {
    SetWarningAlarm(e, mapped.get(), event);
  }

  const icaltimetype now = icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone());
  icalcomponent_set_dtstamp(e, now);
  if (icalproperty* modified = icalcomponent_get_first_property(e, ICAL_LASTMODIFIED_PROPERTY)) {
    icalproperty_set_lastmodified(modified, now);
  } else {
    icalcomponent_add_property(e, icalproperty_new_lastmodified(now));
  }
  // A new date or rule is a new version of the event to the programs that
  // share it (RFC 5546).
  if (revised) icalcomponent_set_sequence(e, icalcomponent_get_sequence(e) + 1);
}

}  // namespace brimday
