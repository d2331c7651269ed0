// What an event's fields may hold.

#include "events/validation.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"

namespace brimday {
namespace {

TEST(CheckMessage, RefusesWhatCannotBeOneLine) {
  static const struct {
    std::string message;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"Dentist", nullptr},
      {"", nullptr},
      {std::string(255, 'x'), nullptr},
      {"caf\xc3\xa9\tbar", nullptr},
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

}  // namespace
}  // namespace brimday
