#ifndef BRIMDAY_EVENTS_DATE_WORDS_H_
#define BRIMDAY_EVENTS_DATE_WORDS_H_

// Dates as people type them: "tomorrow", "+3", "fri", "next friday",
// "in 3 days", "end of month", "the 15th", "20 Dec", "Dec 20 2027", "2027-12-20", and the numbers
// in the order of the locale's short date form ("12/20/2027" under en_US, "20/12/2027" under
// en_GB). Every front end that asks a person for a date reads it here, so they all take the same
// words and show dates in the form they read back.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday {

// The order in which a short date form writes a date's numbers.
enum class DateOrder { kDayMonthYear, kMonthDayYear, kYearMonthDay };

// The order of a strftime short date format: month before day ("%m/%d/%y",
// "%b %d, %Y") is month first, a year before both ("%Y-%m-%d", "%F") year
// first; anything else, a format that names neither day nor month included,
// day first, as the event file writes dates.
DateOrder DateOrderOf(std::string_view short_format);

// The names a date may be written with and the order its numbers come in:
// English always, plus the month and weekday names of the LC_TIME locale
// that settings names (nl_langinfo). Built once; reading with it touches no
// process-wide state.
class DateWords {
 public:
  explicit DateWords(const DateSettings& settings);

  const DateSettings& settings() const { return settings_; }
  // The order a numeric date is read in: the locale's short date form's.
  DateOrder order() const { return order_; }
  // How that order is written, with the locale's separator, for messages
  // and help: "mm/dd/yyyy", "dd.mm.yyyy"; "yyyy-mm-dd" for year first.
  std::string NumericForm() const;

  // The weekday (0 Sunday .. 6 Saturday) the locale's calendar starts a
  // week on: Sunday under en_US and C, Monday under en_GB and de_DE.
  int first_weekday() const { return first_weekday_; }

  // The month (1..12) or weekday (0 Sunday .. 6 Saturday) a word names, in
  // either language, ignoring case and a trailing '.'; -1 when it names none.
  int MonthOf(std::string_view word) const;
  int WeekdayOf(std::string_view word) const;

 private:
  std::string Fold(std::string_view word) const;

  DateSettings settings_;
  DateOrder order_ = DateOrder::kDayMonthYear;
  int first_weekday_ = 1;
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
//   YYYY-MM-DD (also with '/' or '.'), under every locale
//   day, month and an optional year as numbers ('/', '.', '-' or the
//     locale's separator between them) in the order of the locale's short
//     date form: 12/20/2027 under en_US and C, 20/12/2027 under en_GB,
//     20.12.2027 under de_DE; a year below 100 lies in the current century,
//     as the file reads it; without a year, the next such day on or after
//     today
//   the phrases people say, in English under every locale:
//     "in 3 days", "in a week", "in 2 months" (the same day, or a shorter
//       month's last day)
//     "next week": the Monday of the next calendar week, whose first day is
//       the locale's first weekday (on a Sunday, the Monday 8 days on under
//       en_US, the next day under en_GB and de_DE)
//     "next month": the 1st of the next month
//     "end of month" (also "end of the month", "end of this month"): this
//       month's last day, today on that day
//     "the 15th", "on the 15th", "15th", "the 15": the next 15th on or after
//       today; a month without that day is passed over ("the 31st")
//     "this friday": the next Friday on or after today
// Words ignore case. Throws Error of kind kBadDate with the text the user
// sees when the text is none of these, names a day that does not exist
// ("2026-02-30"; a day and month without a year are refused naming the
// next such month, never one already past) or lies outside the years 1 to
// 9999.
DateValue ReadDateWords(std::string_view text, DateValue today, const DateWords& words);

// The date as a person would type it again: in the locale's short form
// when that reads back as the same day (today being today), otherwise as
// YYYY-MM-DD (a two-digit year of another century, a form of letters the
// reader does not take).
std::string TypableDate(DateValue date, DateValue today, const DateWords& words,
                        const ShortDateFormatter& form);

// The day of the week of date: 0 Sunday .. 6 Saturday.
int WeekdayOfDate(DateValue date);

// The English name of date's weekday, as the answers write it: "Thursday".
const char* WeekdayName(DateValue date);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_DATE_WORDS_H_
