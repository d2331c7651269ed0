#include "eventfile/text_forms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "eventfile/error.h"

namespace brimday {
namespace {

DateSettings Slash() { return DateSettings{}; }

DateSettings WithSeparator(char separator) {
  DateSettings settings;
  settings.separator = separator;
  return settings;
}

// The message a call raises, or "" when it raises nothing.
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(ReadDate, ReadsValidTexts) {
  static const struct {
    const char* text;
    char separator;
    int current_year;
    Ymd expected;
  } cases[] = {
      {"25/12/1998", '/', 1999, {1998, 12, 25}},
      {"25 / 12 / 1998", '/', 1999, {1998, 12, 25}},
      {"  25/12/1998  ", '/', 1999, {1998, 12, 25}},
      {"25/12/1998/", '/', 1999, {1998, 12, 25}},
      {"25/12/1998 / ", '/', 1999, {1998, 12, 25}},
      {"25-12-1998", '-', 1999, {1998, 12, 25}},
      {"5/6", '/', 1999, {1999, 6, 5}},
      {"5 /6 ", '/', 2024, {2024, 6, 5}},
      {"05/06/98", '/', 1999, {1998, 6, 5}},
      {"05/06/98", '/', 2024, {2098, 6, 5}},  // no sliding window
      {"5/6/0098", '/', 2024, {2098, 6, 5}},  // a year below 100, however written
      {"5/6/0", '/', 2024, {2000, 6, 5}},
      {"0005/0006/01999", '/', 2024, {1999, 6, 5}},  // leading zeros are free
      {"1/1/1000", '/', 2024, {1000, 1, 1}},
      {"1/1/0999", '/', 2024, {999, 1, 1}},
      {"1/1/100", '/', 2024, {100, 1, 1}},
      {"31/12/9999", '/', 2024, {9999, 12, 31}},
      {"29/02/2000", '/', 2024, {2000, 2, 29}},
      {"29/02/2024", '/', 2024, {2024, 2, 29}},
      {"29/2", '/', 2024, {2024, 2, 29}},
      {"31/01/1999", '/', 1999, {1999, 1, 31}},
  };
  for (const auto& c : cases) {
    const DateValue date = ReadDate(c.text, WithSeparator(c.separator), c.current_year);
    const Ymd ymd = DecodeDate(date);
    EXPECT_EQ(c.expected.year, ymd.year) << c.text;
    EXPECT_EQ(c.expected.month, ymd.month) << c.text;
    EXPECT_EQ(c.expected.day, ymd.day) << c.text;
  }
}

TEST(ReadDate, RejectsInvalidTextsWithTheWholeLine) {
  static const struct {
    const char* text;
    char separator;
  } cases[] = {
      {"", '/'},           {" ", '/'},           {"31/04/1999", '/'}, {"29/02/1999", '/'},
      {"29/2/1900", '/'},  {"0/1/1999", '/'},    {"1/0/1999", '/'},   {"1/13/1999", '/'},
      {"32/1/1999", '/'},  {"25/12/1998", '-'},  {"25-12-1998", '/'}, {"1998", '/'},
      {"5/", '/'},         {"5/6/", '/'},        {"5/6//", '/'},      {"25/12/1998//", '/'},
      {"25/12/1998x", '/'}, {"a/1/1999", '/'},   {"+5/6/1999", '/'},  {"\t5/6/1999", '/'},
      {"5/6/1999/1", '/'}, {"1/1/10000", '/'},   {"12345/1/1999", '/'}, {"1/1/0010000", '/'},
      {"5/6/1999\r", '/'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string("'") + c.text + "' is not a valid date",
              ErrorOf([&] { ReadDate(c.text, WithSeparator(c.separator), 1999); }))
        << c.text;
  }
}

TEST(ForeignDateSeparator, NamesTheSeparatorADateReadsWithInsteadOfTheLocales) {
  static const struct {
    const char* text;
    char locale;
    char written;  // 0: none
  } cases[] = {
      {"08/01/2027", '.', '/'}, {"8/1/27", '.', '/'},   {" 08 / 01 / 2027 ", '.', '/'},
      {"08/01", '.', '/'},      {"08.01.2027", '/', '.'}, {"08-01-2027", '.', '-'},
      {"08.01.2027", '.', 0},   {"31/02/2027", '.', 0},   {"08/01.2027", '.', 0},
      {"", '.', 0},             {"x", '.', 0},            {"08", '.', 0},
      {"08\xc2\xb7" "01\xc2\xb7" "2027", '.', 0},
  };
  for (const auto& c : cases) {
    const std::optional<char> written = ForeignDateSeparator(c.text, WithSeparator(c.locale), 2027);
    EXPECT_EQ(c.written != 0, written.has_value()) << c.text;
    if (written && c.written != 0) {
      EXPECT_EQ(c.written, *written) << c.text;
    }
  }
}

TEST(Excerpt, QuotesAtMostTheFirst200BytesWithoutCuttingACharacter) {
  const std::string a199(199, 'a'), a200(200, 'a');
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC";
  static const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", ""},
      {"31/02/1999", "31/02/1999"},
      {a200, a200},
      {a200 + "b", a200 + "..."},
      {std::string(198, 'a') + e_acute, std::string(198, 'a') + e_acute},
      {a199 + e_acute, a199 + "..."},      // the limit cuts the character
      {a199 + "b" + euro, a199 + "b..."},  // the limit falls between characters
      {std::string(198, 'a') + euro, std::string(198, 'a') + "..."},
      {a199 + "\x80\x80\x80\x80", a199 + "\x80..."},  // not UTF-8: cut at the limit
  };
  for (const auto& c : cases) EXPECT_EQ(c.quoted, Excerpt(c.text)) << c.text;
}

TEST(ReadDate, QuotesOnlyTheStartOfAHugeLine) {
  for (std::size_t size : {std::size_t{1} << 20, std::size_t{10} << 20}) {
    const std::string line(size, '7');
    EXPECT_EQ("'" + line.substr(0, 200) + "...' is not a valid date",
              ErrorOf([&] { ReadDate(line, Slash(), 1999); }))
        << size;
    EXPECT_EQ("'" + line.substr(0, 200) + "...' is not a valid integer value",
              ErrorOf([&] { ReadInteger(line); }))
        << size;
  }
}

TEST(ReadInteger, ReadsValidTexts) {
  static const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"7", 7},
      {" 7", 7},
      {"   007", 7},
      {"-2", -2},
      {"+5", 5},
      {"-0", 0},
      {"$A", 10},
      {"$a", 10},
      {" $ff", 255},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0000000000002147483647", 2147483647},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},  // eight significant digits at most; leading zeros are free
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ReadInteger(c.text)) << c.text;
}

TEST(ReadInteger, RejectsInvalidTextsWithTheWholeLine) {
  for (const char* text :
       {"", " ", "7 ", "7\t", "2147483648", "-2147483649", "99999999999999999999", "$",
        "$100000000", "$G", "1.5", "- 2", "0x10", "$-1", "-$A", "+", "-", "1e3", "1,000",
        "\t7"}) {
    EXPECT_EQ(std::string("'") + text + "' is not a valid integer value",
              ErrorOf([&] { ReadInteger(text); }))
        << text;
  }
}

TEST(DateValues, CountDaysFrom30December1899) {
  static const struct {
    Ymd ymd;
    DateValue value;
  } cases[] = {
      {{1899, 12, 30}, 0},     {{1900, 1, 1}, 2},         {{1999, 6, 14}, 36325},
      {{2000, 1, 1}, 36526},   {{1, 1, 1}, -693593},      {{9999, 12, 31}, 2958465},
      {{1899, 12, 29}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, EncodeDate(c.ymd.year, c.ymd.month, c.ymd.day)) << c.value;
    const Ymd back = DecodeDate(c.value);
    EXPECT_EQ(c.ymd.year, back.year) << c.value;
    EXPECT_EQ(c.ymd.month, back.month) << c.value;
    EXPECT_EQ(c.ymd.day, back.day) << c.value;
  }
}

TEST(DateValues, DecodeInvertsEncodeOverTheWholeRange) {
  for (DateValue d = -693593; d <= 2958465; d += 1) {
    const Ymd ymd = DecodeDate(d);
    ASSERT_EQ(d, EncodeDate(ymd.year, ymd.month, ymd.day)) << d;
  }
}

TEST(DateValues, EncodeRejectsDaysThatDoNotExist) {
  for (const Ymd& ymd : {Ymd{1999, 2, 29}, Ymd{0, 1, 1}, Ymd{10000, 1, 1}, Ymd{1999, 13, 1},
                         Ymd{1999, 4, 31}, Ymd{1999, 1, 0}}) {
    EXPECT_EQ("Invalid argument to date encode",
              ErrorOf([&] { EncodeDate(ymd.year, ymd.month, ymd.day); }))
        << ymd.year << "-" << ymd.month << "-" << ymd.day;
  }
}

TEST(WriteDate, PadsWithZerosAndUsesTheSeparator) {
  EXPECT_EQ("21/06/1999", WriteDate(EncodeDate(1999, 6, 21), Slash()));
  EXPECT_EQ("05.01.0005", WriteDate(EncodeDate(5, 1, 5), WithSeparator('.')));
  EXPECT_EQ("31-12-9999", WriteDate(EncodeDate(9999, 12, 31), WithSeparator('-')));
  EXPECT_EQ("14/06/99", WriteDateShortYear(EncodeDate(1999, 6, 14), Slash()));
  EXPECT_EQ("01-02-00", WriteDateShortYear(EncodeDate(2000, 2, 1), WithSeparator('-')));
}

TEST(WriteDate, WritesWhatPrintfWritesForAnyDayValue) {
  // Every day of years 1 to 9999 and beyond them either way, where the
  // year no longer has four digits.
  for (DateValue date = -800000; date < 3100000; date += 7) {
    const Ymd ymd = DecodeDate(date);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d/%02d/%04d", ymd.day, ymd.month, ymd.year);
    ASSERT_EQ(expected, WriteDate(date, Slash())) << date;
    std::snprintf(expected, sizeof expected, "%02d-%02d-%02d", ymd.day, ymd.month,
                  ((ymd.year % 100) + 100) % 100);
    ASSERT_EQ(expected, WriteDateShortYear(date, WithSeparator('-'))) << date;
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", ymd.year, ymd.month, ymd.day);
    ASSERT_EQ(expected, WriteIsoDate(date)) << date;
  }
  EXPECT_EQ("00/00/0000", WriteDate(1e9, Slash()));
}

TEST(WriteDate, ReadsBackWhatItWrites) {
  for (char separator : {'/', '-', '.'}) {
    const DateValue date = EncodeDate(2024, 2, 29);
    EXPECT_EQ(date, ReadDate(WriteDate(date, WithSeparator(separator)),
                             WithSeparator(separator), 1999));
  }
}

TEST(ShortDateForm, FollowsTheLocaleFormat) {
  static const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%d/%m/%Y", "25/12/1998"}, {"%m/%d/%y", "12/25/98"},   {"%d.%m.%Y", "25.12.1998"},
      {"%Y-%m-%d", "1998-12-25"}, {"%a %b %e %Y", "Fri Dec 25 1998"}, {"", ""},
  };
  for (const auto& c : cases) {
    DateSettings settings;
    settings.short_format = c.format;
    EXPECT_EQ(c.expected, ShortDateForm(EncodeDate(1998, 12, 25), settings)) << c.format;
  }
}

TEST(ShortDateFormatter, WritesWhatStrftimeWrites) {
  // The usual forms are written without strftime; the others through it.
  const char* formats[] = {"%d/%m/%Y", "%m/%d/%y", "%d.%m.%Y", "%Y-%m-%d", "%e/%m/%Y",
                           "%D",       "%F",       "%y%m%d",   "100%% %d", "%d. %m. %Y.",
                           "%a %e %b", "%-d/%-m",  "%Ey",      "",         "%",
                           "%d\xE6\x97\xA5"};
  const Ymd days[] = {{1998, 12, 25}, {2024, 2, 29}, {2000, 1, 1},  {1000, 7, 4},
                      {999, 3, 9},    {9999, 12, 31}, {1, 1, 1},    {1900, 10, 10}};
  for (const char* format : formats) {
    DateSettings settings;
    settings.short_format = format;
    const ShortDateFormatter formatter(settings);
    for (const Ymd& d : days) {
      std::tm tm{};
      tm.tm_year = d.year - 1900;
      tm.tm_mon = d.month - 1;
      tm.tm_mday = d.day;
      tm.tm_wday = static_cast<int>(
          (static_cast<int64_t>(EncodeDate(d.year, d.month, d.day)) % 7 + 13) % 7);
      char expected[64];
      const size_t n = std::strftime(expected, sizeof expected, (std::string(" ") + format).c_str(), &tm);
      ASSERT_GT(n, 0u) << format;
      EXPECT_EQ(std::string(expected + 1, n - 1), formatter.Format(EncodeDate(d.year, d.month, d.day)))
          << format << " " << d.year << "-" << d.month << "-" << d.day;
    }
  }
}

TEST(DateSeparatorOf, TakesTheFirstSeparatorOutsideDirectives) {
  static const struct {
    const char* format;
    char expected;
  } cases[] = {
      {"%d/%m/%Y", '/'}, {"%d.%m.%Y", '.'},  {"%Y-%m-%d", '-'},   {"%m/%d/%y", '/'},
      {"%-d.%-m.%Y", '.'}, {"%Ey %d", '/'},  {"%d %m %Y", '/'},   {"%Y\xE5\xB9\xB4%m", '/'},
      {"", '/'},         {"%%%d/%m", '/'},   {"%e-%b-%Y", '-'},
      {"%F", '-'},       {"%D", '/'},        {"%d.%m.%Y %F", '.'},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, DateSeparatorOf(c.format)) << c.format;
}

// Sets an environment variable for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DateSettingsFromLocale, ReadsTheEnvironmentsTimeLocale) {
  EnvGuard all("LC_ALL", nullptr);
  EnvGuard time("LC_TIME", "C");
  EnvGuard lang("LANG", "no_such_locale.UTF-8");
  const DateSettings settings = DateSettings::FromLocale();
  EXPECT_EQ("%m/%d/%y", settings.short_format);
  EXPECT_EQ('/', settings.separator);
  EXPECT_EQ("12/25/98", ShortDateForm(EncodeDate(1998, 12, 25), settings));
}

TEST(DateSettingsFromLocale, FallsBackToCForAnUnknownLocale) {
  EnvGuard all("LC_ALL", "no_such_locale.UTF-8");
  const DateSettings settings = DateSettings::FromLocale();
  EXPECT_EQ("C", settings.locale_name);
  EXPECT_EQ('/', settings.separator);
}

TEST(DayCountText, IsPlainDecimalDigits) {
  EXPECT_EQ("5", DayCountText(5));
  EXPECT_EQ("12", DayCountText(12));
  EXPECT_EQ("365", DayCountText(365));
  EXPECT_EQ("0", DayCountText(0));
  EXPECT_EQ("-3", DayCountText(-3));
  EXPECT_EQ("100000", DayCountText(100000));
}

TEST(IsoDate, ReadsAndWrites) {
  static const struct {
    const char* text;
    const char* iso;  // nullptr: not an ISO date
  } cases[] = {
      {"2024-02-29", "2024-02-29"}, {"1999-6-1", "1999-06-01"}, {"0001-01-01", "0001-01-01"},
      {"24-06-01", nullptr},        {"2024/06/01", nullptr},    {"", nullptr},
      {"2024-06-01 ", nullptr},     {"2024--06", nullptr},      {"2024-06-001", nullptr},
      {"20240-06-01", nullptr},     {"2024-06", nullptr},       {"2024-06-01-", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<DateValue> date = ReadIsoDate(c.text);
    if (c.iso == nullptr) {
      EXPECT_FALSE(date) << c.text;
    } else {
      ASSERT_TRUE(date) << c.text;
      EXPECT_EQ(c.iso, WriteIsoDate(*date)) << c.text;
    }
  }
  for (const char* bad : {"2023-02-29", "1999-13-01", "1999-04-31", "0000-01-01"}) {
    try {
      ReadIsoDate(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ("'" + std::string(bad) + "' is not a valid date", e.what());
    }
  }
}

}  // namespace
}  // namespace brimday
