#ifndef BRIMDAY_EVENTFILE_TEXT_FORMS_H_
#define BRIMDAY_EVENTFILE_TEXT_FORMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimday {

// A date as a count of days, 0 being 30 December 1899. Every date of the
// program is a whole day, so comparisons are exact.
using DateValue = double;

struct Ymd {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Throws Error("Invalid argument to date encode") for a day that does not exist
// or a year outside 1..9999.
DateValue EncodeDate(int year, int month, int day);
Ymd DecodeDate(DateValue date);

// The user's date settings, read from LC_TIME once at start-up.
struct DateSettings {
  // The first separator character of the locale's short date format; '/' when it names none.
  char separator = '/';
  // The locale's short date format, as strftime takes it (nl_langinfo(D_FMT)).
  std::string short_format = "%d/%m/%Y";
  // The LC_TIME locale that ShortDateForm formats in (for formats that name
  // months or days); "C" unless read from the environment.
  std::string locale_name = "C";

  // Reads the LC_TIME locale the environment names (LC_ALL, else LC_TIME,
  // else LANG; "C" when none is set or the name is unknown). It does not
  // depend on setlocale having been called, and does not change the
  // process's locale.
  static DateSettings FromLocale();
};

// The first character of a strftime format that is neither part of a %
// directive nor a letter, digit or space; only ASCII punctuation counts, as
// the separator is one byte; %F and %D count as the '-' and '/' they write.
// '/' when the format names none.
char DateSeparatorOf(std::string_view short_format);

// Reads date text: day, separator, month, optionally separator, year and a
// trailing separator; spaces allowed before numbers and separators and at the
// end. Years 0..99 lie in the century of current_year; a missing year is
// current_year. Throws Error("'<text>' is not a valid date").
DateValue ReadDate(std::string_view text, const DateSettings& settings, int current_year);

// The separator text was written with, when ReadDate refuses it with
// settings' separator only for that: it reads with the punctuation that
// follows its day's digits (one ASCII byte, not settings' separator) in
// every place of settings' separator. nullopt for text that does not read
// either way, and for text that reads.
std::optional<char> ForeignDateSeparator(std::string_view text, const DateSettings& settings,
                                         int current_year);

// "dd/mm/yyyy" with the locale's separator in place of each "/".
std::string WriteDate(DateValue date, const DateSettings& settings);
// "dd/mm/yy" with the locale's separator in place of each "/".
std::string WriteDateShortYear(DateValue date, const DateSettings& settings);
// The date as the locale writes dates in short form.
std::string ShortDateForm(DateValue date, const DateSettings& settings);

// ShortDateForm for many dates: the locale is opened once, and a format
// made only of day, month and year numbers and other characters (the usual
// short forms: "%d/%m/%Y", "%m/%d/%y", "%Y-%m-%d", "%d.%m.%Y"...) is
// written without strftime.
class ShortDateFormatter {
 public:
  explicit ShortDateFormatter(const DateSettings& settings);
  ~ShortDateFormatter();
  ShortDateFormatter(const ShortDateFormatter&) = delete;
  ShortDateFormatter& operator=(const ShortDateFormatter&) = delete;

  std::string Format(DateValue date) const;
  // Whether the format is written without strftime: then every date from
  // the year 1000 on is written in the same number of bytes.
  bool FixedWidth() const { return !steps_.empty(); }
  // Appends the date's text to text.
  void AppendTo(std::string& text, DateValue date) const;

 private:
  std::string Strftime(DateValue date) const;

  DateSettings settings_;
  // The format as steps of the direct form (see the .cc); empty when the
  // format needs strftime.
  std::string steps_;
  mutable void* locale_ = nullptr;  // a locale_t, opened on the first strftime
};

// Reads integer text: optional spaces, then [+|-]digits or $hexdigits to the
// end of the text; signed 32-bit range (hex 80000000 and up read as negative).
// Throws Error("'<text>' is not a valid integer value").
int32_t ReadInteger(std::string_view text);

// Reads an ISO date "YYYY-MM-DD" (month and day may have one digit); nullopt
// when text is not in that shape. Throws Error("'<text>' is not a valid date")
// for a day that does not exist.
std::optional<DateValue> ReadIsoDate(std::string_view text);
// "YYYY-MM-DD".
std::string WriteIsoDate(DateValue date);

// A whole number of days in plain decimal digits ("5", "-3", "365").
std::string DayCountText(double days);

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_TEXT_FORMS_H_
