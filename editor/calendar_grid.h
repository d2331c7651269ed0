#ifndef BRIMDAY_EDITOR_CALENDAR_GRID_H_
#define BRIMDAY_EDITOR_CALENDAR_GRID_H_

// The month grid of the date picker, without any window toolkit: six weeks
// of seven days, starting on the locale's first weekday, and the moves its
// keys make.

#include "eventfile/text_forms.h"

namespace brimday::editor {

inline constexpr int kGridWeeks = 6;

// 0 for Monday .. 6 for Sunday.
int Weekday(DateValue date);

// The weekday a week starts on in the locale of LC_TIME (glibc's
// first_weekday), as Weekday counts: 6 (Sunday) under en_US, 0 (Monday)
// under en_GB and de_DE; 0 where the locale does not say.
int LocaleFirstWeekday();

// The date in the grid's top-left cell when it shows the month of date: the
// first_weekday (as Weekday counts) on or before the month's first day.
DateValue GridStart(DateValue date, int first_weekday = 0);

// The same day in the month months away (negative: back), clamped to the last
// day of a shorter month (31 March, one month back: 28 or 29 February). Dates
// stay within years 1..9999.
DateValue AddMonths(DateValue date, int months);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_CALENDAR_GRID_H_
