#include "events/date_words.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "tests/common/locale_guard.h"

namespace brimday {
namespace {

// Tuesday 15 December 2026.
DateValue Today() { return EncodeDate(2026, 12, 15); }

// The date words of a locale, read as a start-up would read them.
DateWords WordsOf(const std::string& locale) {
  test::LocaleGuard guard(locale);
  return DateWords(DateSettings::FromLocale());
}

// The ISO form of what text reads as, or "error: <message>".
std::string Read(const DateWords& words, const std::string& text, DateValue today = Today()) {
  try {
    return WriteIsoDate(ReadDateWords(text, today, words));
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

bool HasLocales() {
  for (const char* name : {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (!test::LocaleGuard(name).available()) return false;
  }
  return true;
}

#define REQUIRE_LOCALES() \
  if (!HasLocales()) GTEST_SKIP() << "locales missing: install locales-all"

TEST(DateWords, ReadsWordsNumbersAndNames) {
  REQUIRE_LOCALES();
  static const struct {
    const char* locale;
    const char* text;
    const char* date;
  } cases[] = {
      {"C", "today", "2026-12-15"},
      {"C", "Tomorrow", "2026-12-16"},
      {"C", " YESTERDAY ", "2026-12-14"},
      {"C", "+3", "2026-12-18"},
      {"C", "-3", "2026-12-12"},
      {"C", "+0", "2026-12-15"},
      {"C", "+10d", "2026-12-25"},
      {"C", "+2w", "2026-12-29"},
      {"C", "-1W", "2026-12-08"},
      {"C", "+20", "2027-01-04"},
      // A weekday is the next one after today, never today.
      {"C", "friday", "2026-12-18"},
      {"C", "Fri", "2026-12-18"},
      {"C", "next friday", "2026-12-18"},
      {"C", "Next FRI", "2026-12-18"},
      {"C", "tuesday", "2026-12-22"},
      {"C", "tue", "2026-12-22"},
      {"C", "mon", "2026-12-21"},
      {"C", "sunday", "2026-12-20"},
      // Without a year, the next such day on or after today.
      {"C", "20 Dec", "2026-12-20"},
      {"C", "Dec 20", "2026-12-20"},
      {"C", "15 dec", "2026-12-15"},
      {"C", "14 Dec", "2027-12-14"},
      {"C", "1 jan", "2027-01-01"},
      {"C", "29 Feb", "2028-02-29"},
      {"C", "Sept 3", "2027-09-03"},
      {"C", "20th December", "2026-12-20"},
      {"C", "20 December 2027", "2027-12-20"},
      {"C", "December 20, 2027", "2027-12-20"},
      {"C", "2 march 1980", "1980-03-02"},
      {"C", "2 Mar 80", "2080-03-02"},
      {"C", "2027-03-04", "2027-03-04"},
      {"C", "2027/3/4", "2027-03-04"},
      {"C", "2024-02-29", "2024-02-29"},
      {"en_US.UTF-8", "4 March 2027", "2027-03-04"},
      {"en_US.UTF-8", "2027-03-04", "2027-03-04"},
      // The locale's own names, besides English, in any case.
      {"de_DE.UTF-8", "20. Dezember", "2026-12-20"},
      {"de_DE.UTF-8", "20 dez", "2026-12-20"},
      {"de_DE.UTF-8", "3. März 2027", "2027-03-03"},
      {"de_DE.UTF-8", "3 MÄRZ 2027", "2027-03-03"},
      {"de_DE.UTF-8", "Freitag", "2026-12-18"},
      {"de_DE.UTF-8", "fr", "2026-12-18"},
      {"de_DE.UTF-8", "friday", "2026-12-18"},
      {"fr_FR.UTF-8", "20 déc.", "2026-12-20"},
      {"fr_FR.UTF-8", "20 DÉCEMBRE 2027", "2027-12-20"},
      {"fr_FR.UTF-8", "vendredi", "2026-12-18"},
      {"fr_FR.UTF-8", "mar.", "2026-12-22"},  // mardi
      {"fr_FR.UTF-8", "3 mars 2027", "2027-03-03"},
      {"fr_FR.UTF-8", "3 mar 2027", "2027-03-03"},  // English March beside a day
      {"fr_FR.UTF-8", "1 févr", "2027-02-01"},
  };
  for (const auto& c : cases) {
    const DateWords words = WordsOf(c.locale);
    EXPECT_EQ(c.date, Read(words, c.text)) << c.locale << " " << c.text;
  }
}

TEST(DateWords, ReadsThePhrasesPeopleSayInEveryLocale) {
  REQUIRE_LOCALES();
  // English phrases under every locale; only "next week" follows the
  // locale, whose calendar starts weeks on Sunday under en_US and on Monday
  // under en_GB and de_DE.
  static const struct {
    const char* text;
    int year, month, day;  // today
    const char* en_us;
    const char* en_gb;  // and de_DE
  } cases[] = {
      // Monday 4 January 2027.
      {"in 3 days", 2027, 1, 4, "2027-01-07", "2027-01-07"},
      {"In 1 day", 2027, 1, 4, "2027-01-05", "2027-01-05"},
      {"in 0 days", 2027, 1, 4, "2027-01-04", "2027-01-04"},
      {"in a day", 2027, 1, 4, "2027-01-05", "2027-01-05"},
      {"in 2 weeks", 2027, 1, 4, "2027-01-18", "2027-01-18"},
      {"in a week", 2027, 1, 4, "2027-01-11", "2027-01-11"},
      {"in one week", 2027, 1, 4, "2027-01-11", "2027-01-11"},
      {"in 2 months", 2027, 1, 4, "2027-03-04", "2027-03-04"},
      {"in a month", 2027, 1, 4, "2027-02-04", "2027-02-04"},
      {"next week", 2027, 1, 4, "2027-01-11", "2027-01-11"},
      {"Next Week", 2027, 1, 4, "2027-01-11", "2027-01-11"},
      {"next month", 2027, 1, 4, "2027-02-01", "2027-02-01"},
      {"end of month", 2027, 1, 4, "2027-01-31", "2027-01-31"},
      {"end of the month", 2027, 1, 4, "2027-01-31", "2027-01-31"},
      {"the 15th", 2027, 1, 4, "2027-01-15", "2027-01-15"},
      {"on the 15th", 2027, 1, 4, "2027-01-15", "2027-01-15"},
      {"15th", 2027, 1, 4, "2027-01-15", "2027-01-15"},
      {"the 15", 2027, 1, 4, "2027-01-15", "2027-01-15"},
      {"the 4th", 2027, 1, 4, "2027-01-04", "2027-01-04"},  // today
      {"the 3rd", 2027, 1, 4, "2027-02-03", "2027-02-03"},
      {"this monday", 2027, 1, 4, "2027-01-04", "2027-01-04"},
      {"this friday", 2027, 1, 4, "2027-01-08", "2027-01-08"},
      {"next monday", 2027, 1, 4, "2027-01-11", "2027-01-11"},
      // Sunday 3 January 2027: under en_US the week has just begun.
      {"next week", 2027, 1, 3, "2027-01-11", "2027-01-04"},
      {"in 3 days", 2027, 1, 3, "2027-01-06", "2027-01-06"},
      // Saturday 2 January 2027: the weekend ends either week.
      {"next week", 2027, 1, 2, "2027-01-04", "2027-01-04"},
      // Month ends: a shorter month's last day, a 31st skipping the months
      // without one, the year's turn.
      {"in a month", 2027, 1, 31, "2027-02-28", "2027-02-28"},
      {"in 1 month", 2028, 1, 30, "2028-02-29", "2028-02-29"},
      {"in 12 months", 2028, 2, 29, "2029-02-28", "2029-02-28"},
      {"the 31st", 2027, 2, 3, "2027-03-31", "2027-03-31"},
      {"the 30th", 2027, 1, 31, "2027-03-30", "2027-03-30"},
      {"the 29th", 2027, 12, 30, "2028-01-29", "2028-01-29"},
      {"the 1st", 2027, 12, 30, "2028-01-01", "2028-01-01"},
      {"end of month", 2028, 2, 10, "2028-02-29", "2028-02-29"},
      {"end of month", 2027, 4, 30, "2027-04-30", "2027-04-30"},  // today
      {"next month", 2027, 12, 31, "2028-01-01", "2028-01-01"},
      {"in 2 weeks", 2027, 12, 25, "2028-01-08", "2028-01-08"},
      {"next week", 2027, 12, 29, "2028-01-03", "2028-01-03"},
  };
  for (const char* locale : {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"}) {
    const DateWords words = WordsOf(locale);
    const bool us = std::string(locale) == "en_US.UTF-8";
    for (const auto& c : cases) {
      EXPECT_EQ(us ? c.en_us : c.en_gb, Read(words, c.text, EncodeDate(c.year, c.month, c.day)))
          << locale << " " << c.text << " on " << c.year << "-" << c.month << "-" << c.day;
    }
  }
  // A weekday in the locale's own words, too.
  EXPECT_EQ("2027-01-08", Read(WordsOf("de_DE.UTF-8"), "this Freitag", EncodeDate(2027, 1, 4)));
}

TEST(DateWords, APhraseForADayThatCannotBeSaysWhy) {
  const DateWords words = WordsOf("C");
  static const struct {
    const char* text;
    int year, month, day;  // today
    const char* message;
  } cases[] = {
      {"the 32nd", 2027, 1, 4, "'the 32nd' does not exist: a month has at most 31 days"},
      {"the 0th", 2027, 1, 4, "'the 0th' does not exist: a month has at most 31 days"},
      {"in 9999999 days", 2027, 1, 4, "'in 9999999 days' lies outside the years 1 to 9999"},
      {"in 9999999 months", 2027, 1, 4, "'in 9999999 months' lies outside the years 1 to 9999"},
      {"next month", 9999, 12, 1, "'next month' lies outside the years 1 to 9999"},
      {"next week", 9999, 12, 31, "'next week' lies outside the years 1 to 9999"},
      {"the 5th", 9999, 12, 31, "'the 5th' lies outside the years 1 to 9999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string("error: ") + c.message,
              Read(words, c.text, EncodeDate(c.year, c.month, c.day)))
        << c.text;
  }
  // Words near a phrase are no date.
  for (const char* text : {"in days", "in 3", "in 3 fortnights", "in -3 days", "next weeks",
                           "end of", "the", "the 15x", "this", "this week", "in 12345678 days"}) {
    EXPECT_NE(std::string::npos, Read(words, text).find("' is not a date; write")) << text;
  }
}

TEST(DateWords, ReadsNumbersInTheLocalesOrder) {
  REQUIRE_LOCALES();
  // The order of the locale's short date form, whatever the separator; four
  // digits first are a year in every locale.
  static const struct {
    const char* locale;
    const char* text;
    const char* date;
  } cases[] = {
      {"en_US.UTF-8", "12/20/2026", "2026-12-20"},
      {"en_US.UTF-8", "03/04/2027", "2027-03-04"},
      {"en_US.UTF-8", " 3 / 4 / 2027 ", "2027-03-04"},
      {"en_US.UTF-8", "3-4-27", "2027-03-04"},
      {"en_US.UTF-8", "3.4.2027", "2027-03-04"},
      {"en_US.UTF-8", "12/20", "2026-12-20"},
      {"en_US.UTF-8", "12/10", "2027-12-10"},  // past this year: next year's
      {"en_US.UTF-8", "12/20/2027/", "2027-12-20"},
      {"en_US.UTF-8", "2027/3/4", "2027-03-04"},
      {"C", "12/20/2026", "2026-12-20"},
      {"C", "03/04/27", "2027-03-04"},
      {"C", "1/2", "2027-01-02"},
      {"C", "2027-03-04", "2027-03-04"},
      {"en_GB.UTF-8", "20/12/2026", "2026-12-20"},
      {"en_GB.UTF-8", "03/04/2027", "2027-04-03"},
      {"en_GB.UTF-8", "03.04.2027", "2027-04-03"},
      {"en_GB.UTF-8", "3-4-27", "2027-04-03"},
      {"en_GB.UTF-8", "20/12", "2026-12-20"},
      {"en_GB.UTF-8", "10/12", "2027-12-10"},
      {"en_GB.UTF-8", "20/12/2027/", "2027-12-20"},
      {"en_GB.UTF-8", "2027-03-04", "2027-03-04"},
      {"de_DE.UTF-8", "20.12.2026", "2026-12-20"},
      {"de_DE.UTF-8", "03.04.2027", "2027-04-03"},
      {"de_DE.UTF-8", "3.4.", "2027-04-03"},
      {"de_DE.UTF-8", "03/04/2027", "2027-04-03"},
      {"de_DE.UTF-8", "2027-03-04", "2027-03-04"},
  };
  for (const auto& c : cases) {
    const DateWords words = WordsOf(c.locale);
    EXPECT_EQ(c.date, Read(words, c.text)) << c.locale << " " << c.text;
  }
  // A year-first form reads day and month in that order too.
  DateSettings swedish;
  swedish.short_format = "%Y-%m-%d";
  swedish.separator = '-';
  const DateWords year_first(swedish);
  EXPECT_EQ("2027-03-04", Read(year_first, "27-03-04"));
  EXPECT_EQ("2026-12-20", Read(year_first, "12-20"));
}

TEST(DateWords, ADayTypedInAnotherOrderSaysWhichOneIsRead) {
  REQUIRE_LOCALES();
  static const struct {
    const char* locale;
    const char* text;
    const char* message;
  } cases[] = {
      {"en_US.UTF-8", "20/12/2026",
       "'20/12/2026' does not exist: a year has 12 months (dates are read as mm/dd/yyyy)"},
      {"C", "20/12", "'20/12' does not exist: a year has 12 months (dates are read as mm/dd/yyyy)"},
      {"en_GB.UTF-8", "12/20/2026",
       "'12/20/2026' does not exist: a year has 12 months (dates are read as dd/mm/yyyy)"},
      {"de_DE.UTF-8", "12.20.2026",
       "'12.20.2026' does not exist: a year has 12 months (dates are read as dd.mm.yyyy)"},
      {"en_US.UTF-8", "02/30/2027", "'02/30/2027' does not exist: February 2027 has 28 days"},
      {"en_GB.UTF-8", "30/02/2027", "'30/02/2027' does not exist: February 2027 has 28 days"},
  };
  for (const auto& c : cases) {
    const DateWords words = WordsOf(c.locale);
    EXPECT_EQ(std::string("error: ") + c.message, Read(words, c.text)) << c.locale << " " << c.text;
  }
}

TEST(DateWords, ADayWithoutAYearThatNeverExistsNamesTheNextSuchMonth) {
  REQUIRE_LOCALES();
  // Never a month already past: on 15 December 2026 the next February is
  // 2027's; within the month itself, this one.
  static const struct {
    const char* locale;
    int year, month, day;  // today
    const char* text;
    const char* message;
  } cases[] = {
      {"C", 2026, 12, 15, "31 Feb", "'31 Feb' does not exist: February 2027 has 28 days"},
      {"C", 2026, 12, 15, "Feb 30", "'Feb 30' does not exist: February 2027 has 28 days"},
      {"en_US.UTF-8", 2026, 12, 15, "2/31", "'2/31' does not exist: February 2027 has 28 days"},
      {"en_GB.UTF-8", 2026, 12, 15, "31/2", "'31/2' does not exist: February 2027 has 28 days"},
      {"de_DE.UTF-8", 2026, 12, 15, "31. Februar",
       "'31. Februar' does not exist: February 2027 has 28 days"},
      {"C", 2027, 3, 1, "31 Feb", "'31 Feb' does not exist: February 2028 has 29 days"},
      {"C", 2027, 2, 20, "31 Feb", "'31 Feb' does not exist: February 2027 has 28 days"},
      {"C", 2027, 1, 5, "30 Feb", "'30 Feb' does not exist: February 2027 has 28 days"},
      {"C", 2026, 12, 15, "31 Apr", "'31 Apr' does not exist: April 2027 has 30 days"},
      {"C", 2026, 12, 15, "32 Dec", "'32 Dec' does not exist: December 2026 has 31 days"},
      {"C", 2026, 12, 15, "0 Jan", "'0 Jan' does not exist: January 2027 has 31 days"},
  };
  for (const auto& c : cases) {
    const DateWords words = WordsOf(c.locale);
    EXPECT_EQ(std::string("error: ") + c.message,
              Read(words, c.text, EncodeDate(c.year, c.month, c.day)))
        << c.locale << " " << c.text;
  }
}

TEST(DateWords, RefusesWithTheReason) {
  REQUIRE_LOCALES();
  static const struct {
    const char* locale;
    const char* text;
    const char* message;
  } cases[] = {
      {"C", "2026-02-30", "'2026-02-30' does not exist: February 2026 has 28 days"},
      {"C", "2026-13-01", "'2026-13-01' does not exist: a year has 12 months"},
      {"C", "04/31/2027", "'04/31/2027' does not exist: April 2027 has 30 days"},
      {"en_GB.UTF-8", "31/04/2027", "'31/04/2027' does not exist: April 2027 has 30 days"},
      {"C", "02/29/2027", "'02/29/2027' does not exist: February 2027 has 28 days"},
      {"C", "30 February 2028", "'30 February 2028' does not exist: February 2028 has 29 days"},
      {"C", "+9999999", "'+9999999' lies outside the years 1 to 9999"},
      {"C", "+99999999", "'+99999999' lies outside the years 1 to 9999"},
      {"C", "",
       "'' is not a date; write YYYY-MM-DD, mm/dd/yyyy, today, tomorrow, +3, in 2 weeks, friday, "
       "the 15th "
       "or 20 Dec"},
      {"en_GB.UTF-8", "soon",
       "'soon' is not a date; write YYYY-MM-DD, dd/mm/yyyy, today, tomorrow, +3, in 2 weeks, "
       "friday, the 15th "
       "or 20 Dec"},
      {"de_DE.UTF-8", "bald",
       "'bald' is not a date; write YYYY-MM-DD, dd.mm.yyyy, today, "
       "tomorrow, +3, in 2 weeks, friday, the 15th or 20 Dec"},
  };
  for (const auto& c : cases) {
    const DateWords words = WordsOf(c.locale);
    EXPECT_EQ(std::string("error: ") + c.message, Read(words, c.text)) << c.locale << " " << c.text;
  }
}

// Every locale the tests pin: month first (C, C.UTF-8, en_US) and day first.
const char* const kAllLocales[] = {"C",           "C.UTF-8",     "en_US.UTF-8",
                                   "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};

TEST(DateWords, ADayOrMonthOfZeroSaysWhyInEveryLocale) {
  REQUIRE_LOCALES();
  // Under a month-first locale these once looked up the title of month 0
  // (an abort) or encoded day 0 ("Invalid argument to date encode").
  constexpr char kMonths[] = "does not exist: a year has 12 months";
  static const struct {
    const char* text;
    const char* day_first;    // the reason under en_GB, de_DE, fr_FR
    const char* month_first;  // under C, C.UTF-8, en_US
  } cases[] = {
      {"1-0", kMonths, "does not exist: January 2027 has 31 days"},
      {"01/0", kMonths, "does not exist: January 2027 has 31 days"},
      {"12.0", kMonths, "does not exist: December 2026 has 31 days"},
      {"3-0-2027", kMonths, "does not exist: March 2027 has 31 days"},
      {"3.0", kMonths, "does not exist: March 2027 has 31 days"},
      {"10-0", kMonths, "does not exist: October 2027 has 31 days"},
      {"0/0", kMonths, kMonths},
      {"00/00/2027", kMonths, kMonths},
      {"0/1", "does not exist: January 2027 has 31 days", kMonths},
      {"0/12/2027", "does not exist: December 2027 has 31 days", kMonths},
      {"00.07.27", "does not exist: July 2027 has 31 days", kMonths},
  };
  for (const char* locale : kAllLocales) {
    const DateWords words = WordsOf(locale);
    const bool month_first = words.order() == DateOrder::kMonthDayYear;
    for (const auto& c : cases) {
      EXPECT_EQ(std::string("error: '") + c.text + "' " + (month_first ? c.month_first : c.day_first),
                Read(words, c.text))
          << locale << " " << c.text;
    }
  }
}

TEST(DateWords, EveryPrefixOfATypedDateReadsOrSaysWhy) {
  REQUIRE_LOCALES();
  // The window reads its date field on every keystroke: each text on the way
  // to a date gives a date or a sentence that quotes it.
  for (const char* locale : kAllLocales) {
    const DateWords words = WordsOf(locale);
    for (const std::string typed :
         {"01/06/2027", "10-05-2027", "3.0.2027", "12.01.2027", "2027-06-01", "0/1/2027",
          "20 Dec 2027", "Dec 0, 2027", "+3w", "next friday", "in 12 days", "the 31st",
          "end of month", "next week"}) {
      for (size_t n = 1; n <= typed.size(); ++n) {
        const std::string text = typed.substr(0, n);
        const std::string read = Read(words, text);
        const bool date = read.size() == 10 && read[4] == '-' && read[7] == '-';
        const bool says_why = read.rfind("error: '" + text + "' ", 0) == 0 &&
                              read.find("date encode") == std::string::npos;
        EXPECT_TRUE(date || says_why) << locale << " '" << text << "': " << read;
      }
    }
  }
}

TEST(DateWords, ADayWithoutAYearNeverReadsAsAPastOne) {
  // No next such day before the calendar ends: refused, not taken in the past.
  static const struct {
    int year, month, day;  // today
    const char* text;
  } cases[] = {
      {9999, 12, 20, "1/1"},
      {9999, 12, 20, "5 Jan"},
      {9999, 12, 20, "Dec 19"},
      {9997, 3, 1, "29 Feb"},  // the next leap year would be 10000
  };
  const DateWords words = WordsOf("C");
  for (const auto& c : cases) {
    EXPECT_EQ(std::string("error: '") + c.text + "' lies outside the years 1 to 9999",
              Read(words, c.text, EncodeDate(c.year, c.month, c.day)))
        << c.text;
  }
  EXPECT_EQ("9999-12-31", Read(words, "31 Dec", EncodeDate(9999, 12, 20)));
  EXPECT_EQ("9996-02-29", Read(words, "29 Feb", EncodeDate(9992, 3, 1)));
}

TEST(DateWords, AQuotedLongTextIsCutBetweenCharacters) {
  const DateWords words = WordsOf("C");
  // The limit falls inside the two bytes of "é": the quote ends before it.
  const std::string text = std::string(199, 'x') + "\xC3\xA9" + "tomorrow";
  EXPECT_EQ("error: '" + std::string(199, 'x') +
                "...' is not a date; write YYYY-MM-DD, "
                "mm/dd/yyyy, today, tomorrow, +3, in 2 weeks, friday, the 15th or 20 Dec",
            Read(words, text));
}

TEST(DateWords, RefusesWhatIsNoDate) {
  REQUIRE_LOCALES();
  const DateWords words = WordsOf("C");
  for (const char* text : {"soon", "next", "next year", "next 20 Dec", "Dec", "+", "+3x", "3+",
                           "20 Foo", "1/2/3/4", "12/12/12345", "1/2-3", "2027-", "freitag",
                           "20 Dec 2027 x", "today tomorrow", "yesterday 1", "20 Dec 20270"}) {
    EXPECT_NE(std::string::npos, Read(words, text).find("' is not a date; write")) << text;
  }
}

TEST(DateWords, ReadsTheYearsEnds) {
  const DateWords words = WordsOf("C");
  EXPECT_EQ("error: 'yesterday' lies outside the years 1 to 9999",
            Read(words, "yesterday", EncodeDate(1, 1, 1)));
  EXPECT_EQ("error: 'fri' lies outside the years 1 to 9999",
            Read(words, "fri", EncodeDate(9999, 12, 31)));
  EXPECT_EQ("9999-12-31", Read(words, "tomorrow", EncodeDate(9999, 12, 30)));
}

TEST(DateWords, TheOrderFollowsTheShortDateFormat) {
  constexpr DateOrder kDmy = DateOrder::kDayMonthYear;
  constexpr DateOrder kMdy = DateOrder::kMonthDayYear;
  constexpr DateOrder kYmd = DateOrder::kYearMonthDay;
  static const struct {
    const char* format;
    DateOrder order;
  } cases[] = {
      {"%m/%d/%y", kMdy},      {"%d/%m/%Y", kDmy},        {"%d.%m.%Y", kDmy},
      {"%D", kMdy},            {"%F", kYmd},              {"%Y-%m-%d", kYmd},
      {"%b %d, %Y", kMdy},     {"%e. %B %Y", kDmy},       {"%Om/%Od", kMdy},
      {"%Y年%m月%d日", kYmd},  {"%Y. %m. %d.", kYmd},     {"%d %b %Y", kDmy},
      {"%A %d %B", kDmy},      {"", kDmy},                {"%Y", kDmy},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.order, DateOrderOf(c.format)) << c.format;
  }
}

TEST(DateWords, AFieldShowsTheLocalesFormWhereItReadsBack) {
  REQUIRE_LOCALES();
  // Tuesday 15 December 2026 is today.
  static const struct {
    const char* locale;
    int year, month, day;
    const char* text;
  } cases[] = {
      {"en_US.UTF-8", 2026, 12, 20, "12/20/2026"},
      {"en_US.UTF-8", 1980, 3, 2, "03/02/1980"},
      {"en_GB.UTF-8", 2026, 12, 20, "20/12/26"},
      {"de_DE.UTF-8", 2027, 3, 4, "04.03.2027"},
      {"C", 2026, 12, 20, "12/20/26"},
      // Two digits would read as a year of this century.
      {"C", 1980, 3, 2, "1980-03-02"},
      {"en_GB.UTF-8", 2126, 1, 5, "2126-01-05"},
  };
  for (const auto& c : cases) {
    test::LocaleGuard guard(c.locale);
    const DateSettings settings = DateSettings::FromLocale();
    const DateWords words(settings);
    const ShortDateFormatter form(settings);
    const DateValue date = EncodeDate(c.year, c.month, c.day);
    const std::string text = TypableDate(date, Today(), words, form);
    EXPECT_EQ(c.text, text) << c.locale;
    EXPECT_EQ(date, ReadDateWords(text, Today(), words)) << c.locale << " " << text;
  }
}

TEST(DateWords, WeekdayOfDate) {
  EXPECT_EQ(6, WeekdayOfDate(0));  // 30 December 1899, a Saturday
  EXPECT_EQ(2, WeekdayOfDate(Today()));
  EXPECT_EQ(0, WeekdayOfDate(EncodeDate(2026, 12, 20)));
}

}  // namespace
}  // namespace brimday
