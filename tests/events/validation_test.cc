// What an event's fields may hold.

#include "events/validation.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/date_words.h"

namespace brimday {
namespace {

TEST(CheckMessage, RefusesWhatCannotBeOneLine) {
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
      EXPECT_EQ(nullptr, c.error) << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(c.error == nullptr ? "(accepted)" : c.error, e.what()) << c.message;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << c.message;
    }
  }
}

TEST(ReadDay, TakesIsoOrTheLocaleForm) {
  DateSettings dash;
  dash.separator = '-';
  EXPECT_EQ("2024-06-14", WriteIsoDate(ReadDay("2024-06-14", dash, 2024)));
  EXPECT_EQ(ReadDay("2024-06-14", dash, 2024), ReadDay("14-06-2024", dash, 2024));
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
       "'14:06:2024' is not a date; write YYYY-MM-DD, dd-mm-yyyy, today, tomorrow, +3, friday "
       "or 20 Dec"},
      {"2024-02-30", "'2024-02-30' does not exist: February 2024 has 29 days"},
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
