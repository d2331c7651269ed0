// What an event's fields may hold.

#include "events/validation.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/date_words.h"

namespace brimday {
namespace {

TEST(CheckMessage, RefusesWhatCannotBeOneLine) {
  // The message is a std::string because one row holds a zero byte: its length of 9 is given
  // explicitly, as a plain C string would end after "zero". The limit counts bytes, not
  // characters, so an accented letter in UTF-8 takes two of the 255. A tab is let through although
  // it is a control character. The separator line is refused since it would read back as the start
  // of a record.
  static const struct {
    std::string message;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"Dentist", nullptr},
      {std::string(255, 'x'), nullptr},
      {"caf\xc3\xa9\tbar", nullptr},
      {"", "the message is empty; say what the event is"},
      {"bell\a", "the message holds a control character (0x07); leave it out"},
      {"esc\x1b[31m", "the message holds a control character (0x1B); leave it out"},
      {"del\x7f", "the message holds a control character (0x7F); leave it out"},
      {std::string(256, 'x'), "the message is 256 bytes long; at most 255 fit"},
      {"two\nlines", "the message holds a line break; a message is one line"},
      {"two\rlines", "the message holds a line break; a message is one line"},
      {std::string("zero\0byte", 9), "the message holds a zero byte"},
      {kSeparator, "the message cannot be the separator line of twenty asterisks"},
  };
  for (const auto& c : cases) {
    try {
      CheckMessage(c.message);
      // Reached only when nothing was thrown, so a row that names an error fails here. In the
      // handler, "(accepted)" stands in for the missing text, so that an unexpected error fails
      // against a readable value.
      EXPECT_EQ(nullptr, c.error) << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(c.error == nullptr ? "(accepted)" : c.error, e.what()) << c.message;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << c.message;
    }
  }
}

// The warning days a person may give, and why any other text is refused:
// the window and the companion both read them here.
TEST(ReadWarnDays, TakesZeroToTheMaximumAndSaysWhyNotAnythingElse) {
  // Spaces on both sides are dropped here, so " 7 " is 7, though the scan of a file's lines faults
  // "7 ". "$FFFFFFFF" has all 32 bits set, which is -1 as a signed number, so it is called
  // negative and not too large. Numbers too long for 32 bits are still reported by their sign, not
  // as text that is no number, while "-0" is simply 0.
  static const struct {
    const char* text;
    int32_t days;       // when accepted
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"0", 0, nullptr},
      {"366", 366, nullptr},
      {"+7", 7, nullptr},
      {" 7 ", 7, nullptr},
      {"-0", 0, nullptr},
      {"$A", 10, nullptr},  // the file's own hexadecimal form
      {"", 0, "the warning days are empty; give a whole number from 0 to 366"},
      {"   ", 0, "the warning days are empty; give a whole number from 0 to 366"},
      {"seven", 0, "'seven' is not a whole number; warning days are 0 to 366"},
      {"7 days", 0, "'7 days' is not a whole number; warning days are 0 to 366"},
      {"1.5", 0, "'1.5' is not a whole number; warning days are 0 to 366"},
      {"-", 0, "'-' is not a whole number; warning days are 0 to 366"},
      {"-1", 0, "'-1' is negative; warning days are 0 to 366"},
      {"$FFFFFFFF", 0, "'$FFFFFFFF' is negative; warning days are 0 to 366"},
      {"-99999999999", 0, "'-99999999999' is negative; warning days are 0 to 366"},
      {"367", 0, "'367' is above the maximum; warning days are 0 to 366"},
      {"9999", 0, "'9999' is above the maximum; warning days are 0 to 366"},
      {"99999999999", 0, "'99999999999' is above the maximum; warning days are 0 to 366"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(c.days, ReadWarnDays(c.text)) << c.text;
      EXPECT_EQ(nullptr, c.error) << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(c.error == nullptr ? "(accepted)" : c.error, e.what()) << c.text;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << c.text;
    }
  }
}

TEST(ReadDay, TakesIsoOrTheLocaleForm) {
  DateSettings dash;
  dash.separator = '-';
  EXPECT_EQ("2024-06-14", WriteIsoDate(ReadDay("2024-06-14", dash, 2024)));
  // With '-' as separator both forms use the same character, and the two orders must still be told
  // apart: year first in one, day first in the other.
  EXPECT_EQ(ReadDay("2024-06-14", dash, 2024), ReadDay("14-06-2024", dash, 2024));
  // The last argument supplies a missing year: "14/6" becomes 14 June 2024. An ISO date carries
  // its own year, so the 1999 passed with it has no effect.
  EXPECT_EQ(ReadDay("14/6", DateSettings(), 2024), ReadDay("2024-06-14", DateSettings(), 1999));
  try {
    ReadDay("14/06/2024", dash, 2024);
    ADD_FAILURE() << "a '/' date read with '-' as separator";
  } catch (const Error& e) {
    EXPECT_STREQ("'14/06/2024' is not a valid date (write YYYY-MM-DD or dd-mm-yyyy)", e.what());
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind());
  }
}

TEST(ReadDueDate, RefusesAYearTheFileWouldReadAsAnother) {
  EXPECT_EQ(EncodeDate(1999, 6, 14), ReadDueDate("14/06/1999", DateSettings(), 2024));
  // Reading alone accepts the year 50; the refusal belongs to ReadDueDate, whose result is meant
  // for the file. Written there, that year would come back as one in the current century, and the
  // event would move without notice.
  EXPECT_EQ(EncodeDate(50, 1, 1), ReadDay("0050-01-01", DateSettings(), 2024));
  try {
    ReadDueDate("0050-01-01", DateSettings(), 2024);
    ADD_FAILURE() << "a year below 100 would be stored";
  } catch (const Error& e) {
    EXPECT_STREQ(
        "'0050-01-01' cannot be stored: the event file reads a year below 100 as one of the "
        "current century",
        e.what());
    EXPECT_EQ(Error::Kind::kInvalidInput, e.kind());
  }
}

TEST(ReadDueDateWords, TakesDateWordsAndRefusesAsInvalidInput) {
  DateSettings dash;
  dash.separator = '-';
  dash.short_format = "%d-%m-%Y";
  const DateWords words(dash);
  const DateValue today = EncodeDate(2024, 6, 14);
  EXPECT_EQ("2024-06-14", WriteIsoDate(ReadDueDateWords("2024-06-14", words, today)));
  EXPECT_EQ("2024-06-14", WriteIsoDate(ReadDueDateWords("14-06-2024", words, today)));
  EXPECT_EQ("2024-06-15", WriteIsoDate(ReadDueDateWords("tomorrow", words, today)));
  // A day only looked at is never stored: any year reads.
  EXPECT_EQ("0050-01-01", WriteIsoDate(ReadDayWords("0050-01-01", words, today)));
  static const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"14:06:2024",
       "'14:06:2024' is not a date; write YYYY-MM-DD, dd-mm-yyyy, today, tomorrow, +3, in 2 weeks, "
       "friday, the 15th "
       "or 20 Dec"},
      {"2024-02-30", "'2024-02-30' does not exist: February 2024 has 29 days"},
      {" ", "the date is empty; say when the event is"},
      {"0099-12-31",
       "'0099-12-31' cannot be stored: the event file reads a year below 100 as one of the "
       "current century"},
  };
  for (const auto& c : cases) {
    try {
      ReadDueDateWords(c.text, words, today);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(c.error, e.what()) << c.text;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << c.text;
    }
  }
}

}  // namespace
}  // namespace brimday
