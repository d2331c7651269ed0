#include "sync/sync_series.h"

#include <libical/ical.h>

#include <string>
#include <vector>

#include "calendar/ics_file.h"
#include "calendar/import_item.h"

namespace brimday {

std::string SeriesResourceText(const RuleSeries& series) {
  IcalComponentPtr calendar = NewIcsCalendar();
  icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(series.master.get()));
  for (const IcalComponentPtr& o : series.overrides) {
    icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(o.get()));
  }
  // The record line is how the sidecar finds its record: no business of
  // the server's, whose other clients would keep it forever.
  for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    std::vector<icalproperty*> gone;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
      const char* name = icalproperty_get_x_name(p);
      if (name != nullptr && std::string(name) == kRecordProperty) gone.push_back(p);
    }
    for (icalproperty* p : gone) {
      icalcomponent_remove_property(c, p);
      icalproperty_free(p);
    }
  }
  return IcsText(calendar.get());
}

std::optional<ImportItem> SeriesOfResource(std::string_view data, DateValue today,
                                           const DateSettings& settings) {
  ImportOptions options;
  options.today = today;
  options.settings = settings;
  options.keep_series = true;
  std::optional<ImportItem> found;
  for (ImportItem& item : ReadIcs(data, "resource", options)) {
    if (item.outcome == ImportItem::Outcome::kNote) continue;
    if (item.outcome != ImportItem::Outcome::kAdd || !item.series || found) return std::nullopt;
    found = std::move(item);
  }
  return found;
}

bool SameSeries(const RuleSeries& a, const RuleSeries& b) {
  return SeriesResourceText(a) == SeriesResourceText(b);
}

std::optional<std::string> AcknowledgedSeriesResource(std::string_view data, DateValue day) {
  IcalComponentPtr calendar(icalparser_parse_string(std::string(data).c_str()));
  if (!calendar) return std::nullopt;
  icalcomponent* master = nullptr;
  if (icalcomponent_isa(calendar.get()) == ICAL_VEVENT_COMPONENT) {
    master = calendar.get();
  } else {
    for (icalcomponent* c =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         c != nullptr;
         c = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
      if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr) {
        master = c;
        break;
      }
    }
  }
  if (master == nullptr) return std::nullopt;
  const Ymd date = DecodeDate(day);
  icaltimetype when = icaltime_null_time();
  when.year = date.year;
  when.month = date.month;
  when.day = date.day;
  when.hour = 23;
  when.minute = 59;
  when.second = 59;
  when.zone = icaltimezone_get_utc_timezone();
  bool any = false;
  for (icalcomponent* alarm = icalcomponent_get_first_component(master, ICAL_VALARM_COMPONENT);
       alarm != nullptr; alarm = icalcomponent_get_next_component(master, ICAL_VALARM_COMPONENT)) {
    std::vector<icalproperty*> old;
    for (icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_ACKNOWLEDGED_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(alarm, ICAL_ACKNOWLEDGED_PROPERTY)) {
      old.push_back(p);
    }
    for (icalproperty* p : old) {
      icalcomponent_remove_property(alarm, p);
      icalproperty_free(p);
    }
    icalcomponent_add_property(alarm, icalproperty_new_acknowledged(when));
    any = true;
  }
  if (!any) return std::nullopt;
  return IcsText(calendar.get());
}

}  // namespace brimday
