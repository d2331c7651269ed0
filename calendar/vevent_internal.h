#ifndef BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_
#define BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_

// What writing a VEVENT (vevent_export.cc) and reading one
// (vevent_import.cc) share. Not part of the library's API.

#include <cstdint>

#include "eventfile/text_forms.h"

namespace brimday {
namespace internal {

inline const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// 0 for Sunday .. 6 for Saturday (day 0, 30 December 1899, was a Saturday).
inline int WeekdayOf(DateValue date) {
  const auto days = static_cast<int64_t>(date);
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_
