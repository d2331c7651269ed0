#ifndef BRIMDAY_SYNC_SYNC_ITEM_H_
#define BRIMDAY_SYNC_SYNC_ITEM_H_

// An event as one resource of a calendar collection, and back: the mapping
// of calendar/vevent.h (import's and export's), applied one resource at a
// time.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "eventfile/text_forms.h"
#include "sync/sync_state.h"

namespace brimday {

// What a resource's text says before the sync knows which day to read it
// on.
struct ResourceText {
  std::string uid;      // its event's UID ("" when it has none)
  std::string summary;  // its event's SUMMARY as UTF-8, to name it by
  // A calendar this program wrote (by its PRODID). Read by the same rules
  // as any other.
  bool ours = false;
  // The day its event starts, when it starts on a whole day.
  std::optional<DateValue> start;
  // Its event has a repeat rule.
  bool repeats = false;
  // Why it can never be an event of the file whatever the day ("a to-do",
  // "a series with changed occurrences"...); empty when it may be one.
  std::string problem;
};
ResourceText ReadResourceText(std::string_view data);

// The day the sync reads a resource on whose event both sides last agreed
// is due on due: no later than that day, so that a change that left the
// date comes back with it, never moved on past missed days; and a one-off
// event on its own start, as it is. Who wrote the resource does not matter:
// a series is read as any calendar program's.
DateValue ReadingDay(const ResourceText& text, DateValue due, DateValue today);

// The event the resource's text data gives as the file would hold it (its
// message UTF-8), read as import reads a calendar on the day today: a
// repeating event at its first occurrence on or after today, a one-off
// event before today none. nullopt, with *reason set, when it gives none.
std::optional<SyncFields> EventOfResource(std::string_view data, DateValue today,
                                          const DateSettings& settings, std::string* reason);

// The text of a resource holding fields: one VCALENDAR of one VEVENT, whose
// UID is uid, stamped at stamp.
std::string ResourceOf(const SyncFields& fields, const std::string& uid, std::time_t stamp);

// The text of a resource, data as the server holds it, whose event both
// sides last agreed is agreed, changed to hold fields by UpdateVevent:
// whatever else the resource holds (another program's properties and
// alarms, its UID) stays. A resource without a UID gets uid. nullopt when
// data holds no event that may be changed so, or the change would not read
// back on its reading day as ServerForm(fields): then only ResourceOf's
// whole new text holds fields.
std::optional<std::string> ChangedResource(std::string_view data, const SyncFields& agreed,
                                           const SyncFields& fields, const std::string& uid,
                                           DateValue today, const DateSettings& settings,
                                           std::time_t stamp);

// Whether the resource's text data already reads as fields, on their
// reading day or, for fields due after today, from the day after today on
// (a series the check moved on past today whose next occurrence is their
// date): then nothing need be written for them.
bool ReadsAs(std::string_view data, const SyncFields& fields, DateValue today,
             const DateSettings& settings);

// fields as the server holds them: what EventOfResource reads back from
// ResourceOf's text on the day min(today, fields.due_date), so never moved
// on. The message becomes UTF-8 (a message in the old character set is
// taken as Windows-1252); what the mapping cannot carry is lost (negative
// warning days). nullopt, with *reason set, when it would not read back.
std::optional<SyncFields> ServerForm(const SyncFields& fields, DateValue today,
                                     const DateSettings& settings, std::string* reason);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_ITEM_H_
