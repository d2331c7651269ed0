#ifndef BRIMDAY_TESTS_CALENDAR_CALENDAR_TEST_UTIL_H_
#define BRIMDAY_TESTS_CALENDAR_CALENDAR_TEST_UTIL_H_

// Helpers of the calendar tests: the time zone pinned, fixtures read, and
// import items written as one line each so that a whole import compares
// with one assertion.

#include <string>
#include <vector>

#include "calendar/import_item.h"
#include "eventfile/event_file.h"
#include "eventfile/working_copy.h"
#include "events/event.h"
#include "events/event_index.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"

namespace brimday {
namespace test {

// The event file at path's records, "18/01/2027 3 once Bins" each (the
// year 2027's date form), joined by "|".
inline std::string RecordsOf(const std::string& path) {
  WorkingCopy copy;
  ReadEventFile(path, copy);
  std::string out;
  for (const Event& e : ReadEvents(copy, DateSettings(), 2027)) {
    if (!out.empty()) out += "|";
    out += WriteDate(e.due_date, DateSettings()) + " " + std::to_string(e.warn_days) + " " +
           std::string(KindText(e.flags)) + " " + e.message;
  }
  return out;
}

inline std::string Fixture(const std::string& name) {
  return ReadBytes(std::string(BRIMDAY_FIXTURES) + "/" + name);
}

// The day the fixtures are read on: 15 June 2025.
inline ImportOptions FixtureOptions() {
  ImportOptions options;
  options.today = EncodeDate(2025, 6, 15);
  return options;
}

// "add 2025-07-03 once warn 2 | Dentist | note", "skip - | Clear the attic |
// a to-do without a due date"; " ack" after the warning days when
// acknowledged. A series says its rule in words where a record its kind:
// "add 2025-06-16 every 2 weeks warn 0 | Review | next after 02/06/2025".
inline std::string Row(const ImportItem& item) {
  static const char* const kKinds[] = {"once", "weekly", "monthly", "yearly"};
  std::string row;
  switch (item.outcome) {
    case ImportItem::Outcome::kAdd:
      row = "add ";
      break;
    case ImportItem::Outcome::kAlreadyThere:
      row = "there ";
      break;
    case ImportItem::Outcome::kSkip:
      row = "skip ";
      break;
    case ImportItem::Outcome::kNote:
      row = "note ";
      break;
  }
  row += item.due_date ? WriteIsoDate(*item.due_date) : "-";
  if (item.outcome == ImportItem::Outcome::kAdd ||
      item.outcome == ImportItem::Outcome::kAlreadyThere) {
    row += std::string(" ") + (item.series != nullptr ? item.repeats.c_str()
                                                      : kKinds[static_cast<int>(*item.kind)]) +
           " warn " +
           std::to_string(item.warn_days) + (item.acknowledged ? " ack" : "");
  }
  return row + " | " + item.message + " | " + item.note;
}

inline std::vector<std::string> Rows(const std::vector<ImportItem>& items) {
  std::vector<std::string> rows;
  for (const ImportItem& item : items) rows.push_back(Row(item));
  return rows;
}

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_CALENDAR_CALENDAR_TEST_UTIL_H_
