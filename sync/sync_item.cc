#include "sync/sync_item.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/ics_file.h"
#include "calendar/ics_limits.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "eventfile/error.h"

namespace brimday {

namespace {

// The calendars of a parsed text: the root itself, or those it holds.
std::vector<icalcomponent*> Calendars(icalcomponent* root) {
  std::vector<icalcomponent*> calendars;
  if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root);
    return calendars;
  }
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
    calendars.push_back(c);
  }
  return calendars;
}

EventView ViewOf(const SyncFields& fields) {
  EventView view;
  view.due_date = fields.due_date;
  view.warn_days = fields.warn_days;
  static_cast<KindFlags&>(view.flags) = FlagsOf(fields.kind);
  view.flags.acknowledged = fields.acknowledged;
  view.message = fields.message;
  return view;
}

// libical's word on a line it could not read, which it puts in the line's
// place: no part of the resource.
void RemoveParseErrors(icalcomponent* c) {
  while (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
    icalcomponent_remove_property(c, p);
    icalproperty_free(p);
  }
  std::vector<icalcomponent*> inner;
  for (icalcomponent* i = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); i != nullptr;
       i = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    inner.push_back(i);
  }
  for (icalcomponent* i : inner) RemoveParseErrors(i);
}

}  // namespace

ResourceText ReadResourceText(std::string_view data) {
  ResourceText text;
  // libical reports what it cannot read to its own error state, never by
  // ending the program (NewIcsCalendar sets this once).
  NewIcsCalendar();
  if (data.find('\0') != std::string_view::npos) {
    text.problem = "not an iCalendar object";
    return text;
  }
  // libical's parser takes time growing with the square of a line's
  // length; a resource is changed whole or not at all, so such a line is
  // not cut but the resource refused.
  for (size_t at = 0; at < data.size();) {
    const size_t end = LogicalLineEnd(data, at);
    if (end - at > kMaxIcsLineBytes) {
      text.problem = "a line longer than " + std::to_string(kMaxIcsLineBytes) + " bytes";
      return text;
    }
    at = end;
  }
  IcalComponentPtr root(icalparser_parse_string(std::string(data).c_str()));
  const std::vector<icalcomponent*> calendars =
      root ? Calendars(root.get()) : std::vector<icalcomponent*>();
  if (calendars.empty()) {
    text.problem = "not an iCalendar object";
    return text;
  }
  int events = 0, todos = 0, journals = 0, occurrences = 0;
  icalcomponent* event = nullptr;
  for (icalcomponent* calendar : calendars) {
    if (icalproperty* prodid = icalcomponent_get_first_property(calendar, ICAL_PRODID_PROPERTY)) {
      const char* value = icalproperty_get_prodid(prodid);
      if (value != nullptr && std::strcmp(value, kIcsProdId) == 0) text.ours = true;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
      switch (icalcomponent_isa(c)) {
        case ICAL_VEVENT_COMPONENT:
          ++events;
          if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
            ++occurrences;
          } else if (event == nullptr) {
            event = c;
          }
          break;
        case ICAL_VTODO_COMPONENT:
          ++todos;
          break;
        case ICAL_VJOURNAL_COMPONENT:
          ++journals;
          break;
        default:
          break;
      }
    }
  }
  if (event == nullptr && events > 0)
    event = icalcomponent_get_first_component(calendars.front(), ICAL_VEVENT_COMPONENT);
  if (event != nullptr) {
    if (const char* uid = icalcomponent_get_uid(event)) text.uid = uid;
    if (const char* summary = icalcomponent_get_summary(event)) {
      text.summary = Utf8FromLegacy(summary);
    }
    text.repeats = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr;
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (!icaltime_is_null_time(start) && start.is_date && start.year >= 1 && start.year <= 9999 &&
        start.month >= 1 && start.month <= 12 && start.day >= 1 &&
        start.day <= DaysInMonth(start.year, start.month)) {
      text.start = EncodeDate(start.year, start.month, start.day);
    }
  }
  // A to-do is left to the programs that keep to-dos: the sync would
  // rewrite it as an event on the first change.
  if (todos > 0) {
    text.problem = "a to-do";
  } else if (events == 0) {
    text.problem = journals > 0 ? "a journal entry" : "no event";
  } else if (occurrences > 0) {
    text.problem = "a series with changed occurrences";
  } else if (events > 1) {
    text.problem = "several events in one resource";
  }
  return text;
}

DateValue ReadingDay(const ResourceText& text, DateValue due, DateValue today) {
  DateValue day = std::min(today, due);
  if (!text.repeats && text.start) day = std::min(day, *text.start);
  return day;
}

std::optional<SyncFields> EventOfResource(std::string_view data, DateValue today,
                                          const DateSettings& settings, std::string* reason) {
  ImportOptions options;
  options.today = today;
  options.settings = settings;
  options.warn_days = 0;
  // A resource is one event of the file or none: a series the file cannot
  // hold as a record stays apart, as the sync plan says.
  options.keep_series = false;
  std::vector<ImportItem> items;
  try {
    items = ReadIcs(data, "resource", options);
  } catch (const Error&) {
    *reason = "not an iCalendar object";
    return std::nullopt;
  }
  if (items.size() != 1) {
    *reason = items.empty() ? "no event" : "several events in one resource";
    return std::nullopt;
  }
  const ImportItem& item = items.front();
  if (item.outcome == ImportItem::Outcome::kSkip || !item.due_date || !item.kind) {
    *reason = item.note;
    return std::nullopt;
  }
  SyncFields fields;
  fields.due_date = *item.due_date;
  fields.warn_days = item.warn_days;
  fields.kind = *item.kind;
  fields.acknowledged = item.acknowledged;
  fields.message = item.message;
  return fields;
}

std::string ResourceOf(const SyncFields& fields, const std::string& uid, std::time_t stamp) {
  IcalComponentPtr calendar = NewIcsCalendar();
  IcalComponentPtr event = VeventOf(ViewOf(fields), fields.kind, stamp);
  icalcomponent_set_uid(event.get(), uid.c_str());
  icalcomponent_add_component(calendar.get(), event.release());
  return IcsText(calendar.get());
}

std::optional<std::string> ChangedResource(std::string_view data, const SyncFields& agreed,
                                           const SyncFields& fields, const std::string& uid,
                                           DateValue today, const DateSettings& settings,
                                           std::time_t stamp) {
  const ResourceText text = ReadResourceText(data);
  if (!text.problem.empty()) return std::nullopt;
  IcalComponentPtr root(icalparser_parse_string(std::string(data).c_str()));
  if (root == nullptr) return std::nullopt;
  icalcomponent* event = nullptr;
  const std::vector<icalcomponent*> calendars = Calendars(root.get());
  for (icalcomponent* calendar : calendars) {
    if (event != nullptr) break;
    event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
  }
  if (event == nullptr) return std::nullopt;
  ImportOptions read;
  read.today = std::min(today, fields.due_date);
  read.settings = settings;
  // Whoever wrote it, a series keeps its start where it still comes round
  // on the new date: its occurrences are the person's calendar.
  UpdateVevent(event, ViewOf(agreed), agreed.kind, ViewOf(fields), fields.kind, false, read,
               stamp);
  if (icalcomponent_get_uid(event) == nullptr) icalcomponent_set_uid(event, uid.c_str());
  RemoveParseErrors(root.get());
  std::string changed;
  for (icalcomponent* calendar : calendars) changed += IcsText(calendar);

  // What the next sync will read, as it will read it.
  std::string reason;
  const std::optional<SyncFields> wanted = ServerForm(fields, today, settings, &reason);
  const std::optional<SyncFields> reads = EventOfResource(
      changed, ReadingDay(ReadResourceText(changed), fields.due_date, today), settings, &reason);
  if (!wanted || !reads || *wanted != *reads) return std::nullopt;
  return changed;
}

bool ReadsAs(std::string_view data, const SyncFields& fields, DateValue today,
             const DateSettings& settings) {
  std::string reason;
  const std::optional<SyncFields> wanted = ServerForm(fields, today, settings, &reason);
  if (!wanted) return false;
  const ResourceText text = ReadResourceText(data);
  if (!text.problem.empty()) return false;
  // On its reading day; or, for one the check moved past today, from the
  // day after today on: a series whose next occurrence after today is its
  // date needs nothing written (what lies between is today or before, done
  // with by the check).
  std::vector<DateValue> days{ReadingDay(text, fields.due_date, today)};
  if (fields.due_date > today) days.push_back(today + 1);
  for (const DateValue day : days) {
    const std::optional<SyncFields> reads = EventOfResource(data, day, settings, &reason);
    if (reads && *reads == *wanted) return true;
  }
  return false;
}

std::optional<SyncFields> ServerForm(const SyncFields& fields, DateValue today,
                                     const DateSettings& settings, std::string* reason) {
  return EventOfResource(ResourceOf(fields, "form", 0), std::min(today, fields.due_date), settings,
                         reason);
}

}  // namespace brimday
