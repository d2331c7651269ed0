// The notes that name what an import leaves out of an entry: its time of
// day and an alarm at a time rather than days before.
#include "calendar/import_notes.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "calendar/vevent_internal.h"

namespace brimday {
namespace internal {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The time of day t falls on where its day is read: local time for a time
// with a zone or in UTC, as written for a floating one; nullopt for a date
// and for midnight.
std::optional<std::string> TimeOfDay(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.is_date) return std::nullopt;
  int hour = t.hour, minute = t.minute;
  if (icaltime_is_utc(t) || t.zone != nullptr) {
    const time_t moment = icaltime_as_timet_with_zone(t, const_cast<icaltimezone*>(t.zone));
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::nullopt;
    hour = local.tm_hour;
    minute = local.tm_min;
  }
  // Midnight, as older programs write a day, loses nothing of it.
  if (hour == 0 && minute == 0) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour % 100, minute % 100);
  return std::string(text);
}

// Seconds before the start at which alarm rings; nullopt for one at a
// moment, from the end, or after the start.
std::optional<int64_t> SecondsBeforeStart(icalcomponent* alarm) {
  const std::optional<int64_t> seconds = SecondsFromStart(alarm);
  if (!seconds || *seconds >= 0) return std::nullopt;
  return -*seconds;
}

std::string Count(int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// "1 day 12 hours", "30 minutes".
std::string Span(int64_t seconds) {
  std::string text;
  const auto add = [&text](int64_t n, const char* unit) {
    if (n == 0) return;
    if (!text.empty()) text += " ";
    text += Count(n, unit);
  };
  add(seconds / kSecondsPerDay, "day");
  add(seconds % kSecondsPerDay / 3600, "hour");
  add(seconds % 3600 / 60, "minute");
  if (text.empty()) add(seconds, "second");
  return text;
}

std::string Reminded(int32_t warn_days) {
  return warn_days <= 0 ? "reminded on its day" : "reminded " + Count(warn_days, "day") + " before";
}

}  // namespace

std::string JoinNotes(const std::string& note, const std::string& more) {
  if (note.empty()) return more;
  if (more.empty()) return note;
  return note + "; " + more;
}

std::string LostDetailsNote(icalcomponent* component, int32_t warn_days) {
  const bool todo = icalcomponent_isa(component) == ICAL_VTODO_COMPONENT;
  std::string note;
  if (const std::optional<std::string> time = TimeOfDay(
          todo ? icalcomponent_get_due(component) : icalcomponent_get_dtstart(component))) {
    note = "at " + *time;
  }
  std::optional<int64_t> earliest;
  for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT);
       alarm != nullptr;
       alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
    const std::optional<int64_t> seconds = SecondsBeforeStart(alarm);
    if (seconds && (!earliest || *seconds > *earliest)) earliest = seconds;
  }
  if (earliest && *earliest % kSecondsPerDay != 0) {
    note += (note.empty() ? "" : ", ") + ("alarm " + Span(*earliest) + " before");
  }
  // What the check does instead: remind by the day.
  return note.empty() ? note : note + ", " + Reminded(warn_days);
}

}  // namespace internal
}  // namespace brimday
