#ifndef BRIMDAY_EVENTS_DATE_WORDS_H_
#define BRIMDAY_EVENTS_DATE_WORDS_H_

// Dates as people type them: "tomorrow", "+3", "fri", "next friday",
// "20 Dec", "Dec 20 2027", "2027-12-20", "20/12/2027". Every front end that
// asks a person for a date reads it here, so they all take the same words.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday {

// The names a date may be written with and the order its numbers come in:
// English always, plus the month and weekday names of the LC_TIME locale
// that settings names (nl_langinfo). Built once; reading with it touches no
// process-wide state.
class DateWords {
 public:
  explicit DateWords(const DateSettings& settings);

  const DateSettings& settings() const { return settings_; }
  // The locale's short date form puts the month before the day (en_US, C).
  bool month_first() const { return month_first_; }

  // The month (1..12) or weekday (0 Sunday .. 6 Saturday) a word names, in
  // either language, ignoring case and a trailing '.'; -1 when it names none.
  int MonthOf(std::string_view word) const;
  int WeekdayOf(std::string_view word) const;

 private:
  std::string Fold(std::string_view word) const;

  DateSettings settings_;
  bool month_first_ = false;
  std::shared_ptr<void> locale_;  // the locale's character set, for folding case
  // Folded names: English first, then the locale's own.
  std::array<std::vector<std::string>, 12> months_;
  std::array<std::vector<std::string>, 7> weekdays_;
};

// Reads a date typed by a person, today being the given day:
//   today, tomorrow, yesterday
//   +N, -N (days), +Nw, -Nw (weeks)
//   a weekday, full or short ("friday", "fri", "next friday"): the next such
//     day after today, never today itself
//   a day and a month name, in either order, with an optional year
//     ("20 Dec", "Dec 20", "20 December 2027", "December 20, 2027"); without
//     a year, the next such day on or after today
//   YYYY-MM-DD (also with '/' or '.')
//   day, separator, month and an optional year ('/', '.', '-' or the
//     locale's separator), day first as the event file writes dates; a year
//     below 100 lies in the current century, as the file reads it
// Words ignore case. Throws Error of kind kBadDate with the text the user
// sees when the text
// is none of these, names a day that does not exist ("2026-02-30"), lies
// outside the years 1 to 9999, or, under a locale that writes the month
// first, is a numeric date whose day and month could be swapped
// ("03/04/2027").
DateValue ReadDateWords(std::string_view text, DateValue today, const DateWords& words);

// The day of the week of date: 0 Sunday .. 6 Saturday.
int WeekdayOfDate(DateValue date);

// True when a strftime short date format names the month before the day
// ("%m/%d/%y", and year-first forms such as "%Y-%m-%d"), so that a numeric
// date typed day first could have been meant the other way.
bool IsMonthFirst(std::string_view short_format);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_DATE_WORDS_H_
