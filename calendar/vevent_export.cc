// An event as an iCalendar VEVENT: its UID, start, repeat rule, summary and
// alarm.
#include "calendar/vevent.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "calendar/ical_day.h"
#include "calendar/ics_file.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent_internal.h"

namespace brimday {

namespace {

using internal::kMaxLineOctets;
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

// The first day (UTC) an acknowledgement is stamped on: the day the
// reminders start, within the years libical writes.
DateValue AcknowledgedDay(const EventView& event) {
  const int64_t warn = event.warn_days;
  return std::max(EncodeDate(1, 1, 1),
                  std::min(EncodeDate(kLastIcalYear, 12, 31), event.due_date - warn));
}

// Appends text as libical writes a TEXT value: a backslash before each
// backslash, semicolon and comma, a line feed as \n, and backspace, form
// feed and carriage return left out (libical drops them); every other byte
// as it is.
void AppendEscaped(std::string_view text, std::string& out) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch != '\\' && ch != ';' && ch != ',' && ch != '\n' && ch != '\b' && ch != '\f' &&
        ch != '\r') {
      continue;
    }
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\\' || ch == ';' || ch == ',') {
      out += '\\';
      out += ch;
    }
  }
  out.append(text.substr(plain));
}

// Appends a logical line folded as FoldIcsLines folds it: parts of at most
// 75 octets, never cut inside a UTF-8 character, each after the first
// starting with a space, each ending in CRLF.
void AppendFolded(std::string_view line, std::string& out) {
  size_t room = kMaxLineOctets;
  for (;;) {
    const size_t take = Utf8Prefix(line, room);
    out.append(line.substr(0, take));
    out += "\r\n";
    line.remove_prefix(take);
    if (line.empty()) return;
    out += ' ';
    room = kMaxLineOctets - 1;
  }
}

// Appends "YYYYMMDD" of a date in years 1..9999.
void AppendDate(DateValue date, std::string& out) {
  const Ymd d = DecodeDate(date);
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  out.append(text, static_cast<size_t>(n));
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
  icalcomponent_add_property(e, icalproperty_new_dtstart(IcalDay(event.due_date)));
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
    const Ymd d = DecodeDate(AcknowledgedDay(event));
    icalcomponent_add_property(
        alarm, icalproperty_new_acknowledged(IcalUtc(d.year, d.month, d.day, 23, 59, 59)));
  }
  icalcomponent_add_component(e, alarm);
  return vevent;
}

VeventWriter::VeventWriter(std::time_t stamp) : stamp_(stamp) {
  // The stamp is the same for every event: libical writes it once, so that
  // any time it can be given reads as libical writes it.
  icalproperty* property = icalproperty_new_dtstamp(
      icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone()));
  std::unique_ptr<char, decltype(&std::free)> text(icalproperty_as_ical_string_r(property),
                                                   &std::free);
  icalproperty_free(property);
  stamp_line_ = FoldIcsLines(text ? text.get() : "");
}

void VeventWriter::Append(const EventView& event, EventKind kind, std::string& out) {
  const Ymd due = DecodeDate(event.due_date);
  if (due.year < 1 || event.warn_days == INT32_MIN) {
    // Outside what is written here (libical writes such dates and such a
    // trigger in forms of its own): libical's text itself.
    out += IcsText(VeventOf(event, kind, stamp_).get());
    return;
  }
  std::string converted;
  std::string_view message = event.message;
  if (!IsUtf8(message)) {
    converted = Utf8FromLegacy(message);
    message = converted;
  }
  // The properties in the order VeventOf adds them, as libical writes them.
  out += "BEGIN:VEVENT\r\n";
  line_.assign("UID:");
  AppendEscaped(EventUid(kind, event.due_date, event.message), line_);
  AppendFolded(line_, out);
  out += stamp_line_;
  out += "DTSTART;VALUE=DATE:";
  AppendDate(event.due_date, out);
  out += "\r\n";
  switch (kind) {
    case EventKind::kOnce:
      break;
    case EventKind::kWeekly:
      out += "RRULE:FREQ=WEEKLY\r\n";
      break;
    case EventKind::kMonthly:
      out += "RRULE:FREQ=MONTHLY\r\n";
      break;
    case EventKind::kYearly:
      out += "RRULE:FREQ=YEARLY\r\n";
      break;
  }
  line_.assign("SUMMARY:");
  AppendEscaped(message, line_);
  AppendFolded(line_, out);
  out += "TRANSP:TRANSPARENT\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n";
  line_.assign("DESCRIPTION:");
  AppendEscaped(message, line_);
  AppendFolded(line_, out);
  out += "TRIGGER;RELATED=START:";
  const int64_t warn = event.warn_days;
  if (warn == 0) {
    out += "PT0S";
  } else {
    // Warning days come before the start: a negative duration.
    if (warn > 0) out += '-';
    out += 'P';
    out += std::to_string(warn < 0 ? -warn : warn);
    out += 'D';
  }
  out += "\r\n";
  if (event.flags.acknowledged) {
    out += "ACKNOWLEDGED:";
    AppendDate(AcknowledgedDay(event), out);
    out += "T235959Z\r\n";
  }
  out += "END:VALARM\r\nEND:VEVENT\r\n";
}

}  // namespace brimday
