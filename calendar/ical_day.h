#ifndef BRIMDAY_CALENDAR_ICAL_DAY_H_
#define BRIMDAY_CALENDAR_ICAL_DAY_H_

// A day as libical's whole-day date, the one way the calendar library makes
// one (DTSTART, EXDATE, RECURRENCE-ID, an iterator's start or jump).

#include <libical/ical.h>

#include "eventfile/text_forms.h"

namespace brimday {

// date as a libical DATE: is_date set, no zone, and its time of day zero.
// icaltime_null_date() leaves the time -1, which libical's recurrence
// iterator and date arithmetic take literally (a time before the start, an
// iterator stuck on its first day); this never does.
inline icaltimetype IcalDay(DateValue date) {
  const Ymd d = DecodeDate(date);
  icaltimetype t = icaltime_null_time();
  t.is_date = 1;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return t;
}

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_ICAL_DAY_H_
