// Feeds arbitrary text to the iCalendar reader. It must never crash or hang,
// refuse only with its own Error, and what it would add must be an event the
// file can hold that an export and a second import give back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/ics_file.h"
#include "eventfile/error.h"
#include "events/validation.h"
#include "tests/common/event_views.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ImportOptions options;
  options.today = EncodeDate(2025, 6, 15);
  options.warn_days = 3;
  std::vector<ImportItem> items;
  try {
    items = ReadIcs(text, "fuzz.ics", options);
  } catch (const Error&) {
    return 0;
  }
  EventViews views;
  std::vector<Event> events;
  for (const ImportItem& item : items) {
    if (item.outcome != ImportItem::Outcome::kAdd) continue;
    try {
      CheckMessage(item.message);
    } catch (const Error&) {
      std::abort();  // an item to add must be a message the file holds
    }
    if (!item.due_date || !item.kind || *item.due_date < options.today) std::abort();
    if (DecodeDate(*item.due_date).year > 3000 ||
        *item.due_date - item.warn_days > EncodeDate(3000, 12, 31)) {
      continue;
    }
    Event e;
    e.number = static_cast<int>(events.size()) + 1;
    e.due_date = *item.due_date;
    e.warn_days = item.warn_days;
    e.message = item.message;
    e.flags = RecordFlags{FlagsOf(*item.kind), item.acknowledged};
    events.push_back(e);
  }
  for (const Event& e : events) views.push_back(test::ViewOf(e));
  const IcsExport exported = WriteIcs(views, 0);
  const std::vector<ImportItem> again = ReadIcs(exported.text, "again.ics", options);
  if (again.size() != events.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    const ImportItem& a = again[i];
    const Event& e = events[i];
    if (a.outcome != ImportItem::Outcome::kAdd || a.message != e.message ||
        *a.due_date != e.due_date || a.warn_days != e.warn_days ||
        a.acknowledged != e.flags.acknowledged || *a.kind != *OneKind(e.flags)) {
      std::abort();
    }
  }
  return 0;
}
