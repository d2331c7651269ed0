#ifndef BRIMDAY_EVENTS_DATE_READER_H_
#define BRIMDAY_EVENTS_DATE_READER_H_

// The reader behind ReadDateWords, whose words and relative days
// (date_reader.cc) and numeric forms (date_numbers.cc) share its checks of
// the day read. Not part of the library's API.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/date_words.h"

namespace brimday {
namespace internal {

// What was typed, as a message quotes it (a long text cut short).
inline std::string Quoted(std::string_view text) { return "'" + Excerpt(text) + "'"; }

inline Error BadDate(const std::string& text) { return Error(text, Error::Kind::kBadDate); }

bool AllDigits(std::string_view s);

// A number of at most max_digits digits.
std::optional<int> SmallNumber(std::string_view s, size_t max_digits);

// One date typed by a person, read as ReadDateWords describes.
class DateReader {
 public:
  DateReader(std::string_view text, DateValue today, const DateWords& words)
      : text_(text), today_(today), words_(words) {}

  DateValue Read();

 private:
  std::string Fold(std::string_view word) const;
  Error NotADate() const;
  DateValue InRange(double date) const;
  DateValue Existing(int year, int month, int day) const;
  // The next day/month on or after today; a day that month never has does
  // not exist, and 29 February waits for a leap year.
  DateValue NextDayOfMonth(int month, int day) const;
  DateValue NextWeekday(int weekday) const;
  bool IsNumericForm(std::string_view t) const;
  DateValue Numeric(std::string_view t) const;
  // The event file reads a year below 100 as one of the current century.
  int CenturyYear(int year) const;
  DateValue OneWord(const std::string& word) const;
  // The day a said phrase names ("in 3 days", "the 15th"; date_phrases.cc),
  // or nullopt when the words are no such phrase.
  std::optional<DateValue> Phrase(const std::vector<std::string>& typed) const;
  DateValue DayAndMonth(const std::vector<std::string>& w) const;
  // "20." as German writes a day.
  std::string FoldDot(std::string_view word) const;

  std::string_view text_;
  DateValue today_;
  const DateWords& words_;
};

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTS_DATE_READER_H_
