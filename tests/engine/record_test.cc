/*
 * Tests how a record is located in a working copy and how its lines are read. RecordEnd finds
 * where a record stops, the resulting span limits what RecordLineView, ReadRecordDates and
 * ReadRecordFlags may read, and FindRecords applies the same limits to a whole copy. Positions
 * count from zero and the end is exclusive, while the line numbers carried by errors count from
 * one.
 */
#include "engine/record.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "tests/engine/engine_test_util.h"

namespace brimday {
namespace {

using test::CopyOf;
using test::Join;
using test::Rec;

// The match is exact: one asterisk more or fewer, or a blank on either side, makes an ordinary
// line.
TEST(IsSeparator, OnlyTwentyAsterisksExactly) {
  EXPECT_TRUE(IsSeparator("********************"));
  for (const char* line : {"*******************", "*********************", " ********************",
                           "******************** ", ""}) {
    EXPECT_FALSE(IsSeparator(line)) << "'" << line << "'";
  }
}

// The end is the nearest of three limits: nine lines from the start, the next separator, or the
// size of the copy. The search for a separator begins after the record's own, so two separators in
// a row give a record of one line, 0 to 1.
TEST(RecordEnd, EndsAfterNineLinesAtTheNextSeparatorOrAtTheEnd) {
  const std::string sep = "********************";
  static const struct {
    std::vector<std::string> lines;
    int start;
    int end;
  } cases[] = {
      {Join({Rec("01/01/2000", "1", "single"), Rec("01/01/2000", "1", "single")}), 0, 9},
      {Join({Rec("01/01/2000", "1", "single"), Rec("01/01/2000", "1", "single")}), 9, 18},
      // Lines after the acknowledged line belong to no record.
      {Join({Rec("01/01/2000", "1", "single"), {"extra", "more"}}), 0, 9},
      // Cut short by the next separator.
      {{sep, "01/01/2000", "1", "Msg", sep, "01/01/2000"}, 0, 4},
      {{sep, sep}, 0, 1},
      // Cut short by the end of the copy.
      {{sep, "01/01/2000", "1"}, 0, 3},
      {{"before", sep, "01/01/2000"}, 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.end, RecordEnd(CopyOf(c.lines), c.start))
        << "start " << c.start << " of " << c.lines.size() << " lines";
  }
}

// The last argument is an offset from the record's start. An offset at or beyond the end reads as
// empty even when the copy has a line there, which keeps a short record from picking up text of
// the next one.
TEST(RecordLineView, MissingLinesReadEmpty) {
  const WorkingCopy copy =
      CopyOf({"********************", "01/01/2000", "3", "********************", "next"});
  EXPECT_EQ("3", RecordLineView(copy, 0, 3, 2));
  EXPECT_EQ("", RecordLineView(copy, 0, 3, 3));  // the next record's separator is not ours
  EXPECT_EQ("", RecordLineView(copy, 0, 3, 8));
  EXPECT_EQ("", RecordLineView(copy, 3, 5, 7));  // past the end of the copy
}

TEST(ReadRecord, ReadsEveryField) {
  // The leading "junk" line puts the record at 1, so offsets wrongly taken from the top of the
  // copy would show. The values test the readers' tolerance: a leading blank and short day, month
  // and year in " 5/6/98", with the century taken from 1999, and hexadecimal "$A" for 10.
  const WorkingCopy copy = CopyOf(
      Join({{"junk"}, {"********************", " 5/6/98", "$A", "Team", "No", "Yes", "yes", "Yes ",
                       "Yes"}}));
  const RecordSpan span{1, RecordEnd(copy, 1)};
  const RecordDates dates = ReadRecordDates(copy, span, DateSettings(), 1999);
  const RecordFlags flags = ReadRecordFlags(copy, span);
  EXPECT_EQ(1, span.start);
  EXPECT_EQ(10, span.end);
  EXPECT_EQ(EncodeDate(1998, 6, 5), dates.due_date);
  EXPECT_EQ(10, dates.warn_days);
  EXPECT_EQ("Team", RecordLineView(copy, span.start, span.end, kMessageLine));
  EXPECT_FALSE(flags.single);
  EXPECT_TRUE(flags.weekly);
  EXPECT_FALSE(flags.monthly);  // flags are true only for exactly "Yes"
  EXPECT_FALSE(flags.yearly);
  EXPECT_TRUE(flags.acknowledged);
}

TEST(ReadRecord, ShortRecordReadsMissingFlagsAsFalse) {
  const WorkingCopy copy = CopyOf({"********************", "01/02/2000", "-2", "Msg", "Yes",
                                   "********************", "01/01/2000", "1", "x", "Yes", "Yes",
                                   "Yes", "Yes", "Yes"});
  // The span ends at 5, so the one-off flag at offset 4 is the last line that can be read; the
  // other flags lie beyond it and are false.
  const RecordSpan span{0, RecordEnd(copy, 0)};
  const RecordFlags flags = ReadRecordFlags(copy, span);
  EXPECT_EQ(5, span.end);
  EXPECT_EQ(-2, ReadRecordDates(copy, span, DateSettings(), 1999).warn_days);
  EXPECT_TRUE(flags.single);
  EXPECT_FALSE(flags.weekly);
  EXPECT_FALSE(flags.acknowledged);
}

TEST(ReadRecord, RaisesTheReadersMessagesDateFirst) {
  static const struct {
    std::vector<std::string> lines;
    const char* message;
    Error::Kind kind;
    int line;
  } cases[] = {
      {{"********************", "31/02/1999", "x"},
       "'31/02/1999' is not a valid date",
       Error::Kind::kBadDate,
       2},
      {{"********************", "01/02/1999", "7 "},
       "'7 ' is not a valid integer value",
       Error::Kind::kBadInteger,
       3},
      {{"********************", "01/02/1999"},
       "'' is not a valid integer value",
       Error::Kind::kBadInteger,
       3},
      {{"********************", "********************", "01/02/1999", "3"},
       "'' is not a valid date",
       Error::Kind::kBadDate,
       2},
  };
  for (const auto& c : cases) {
    try {
      const WorkingCopy copy = CopyOf(c.lines);
      ReadRecordDates(copy, RecordSpan{0, RecordEnd(copy, 0)}, DateSettings(), 1999);
      // Reached only when nothing was thrown; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(c.message, e.what());
      EXPECT_EQ(c.kind, e.kind()) << c.message;
      EXPECT_EQ(c.line, e.line()) << c.message;
    }
  }
}

const std::string kSep = "********************";

// Writes the spans as half-open ranges, such as "[0,9)[9,18)", so that one string comparison
// checks their number, order and limits.
std::string Spans(const std::vector<std::string>& lines) {
  std::string text;
  for (const RecordSpan& r : FindRecords(CopyOf(lines))) {
    text += "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
  }
  return text;
}

// The search resumes at the end of each record found. In the last row the message at offset 3 is
// itself a separator, so the nine lines split into a record of three lines and one of six.
TEST(FindRecords, WalksRecordsAsTheCheckDoes) {
  const auto a = Rec("14/06/1999", "2", "single", false, "A");
  const auto b = Rec("20/06/1999", "7", "single", false, "B");
  static const struct {
    std::vector<std::string> lines;
    std::string spans;
  } cases[] = {
      {{}, ""},
      {Join({a, b}), "[0,9)[9,18)"},
      // a line before the first record and between records starts nothing
      {Join({{"junk"}, a, {"", "more"}, b}), "[1,10)[12,21)"},
      // a record cut short ends at the next separator
      {Join({{kSep, "14/06/1999", "2"}, b}), "[0,3)[3,12)"},
      // ...or at the end of the copy
      {Join({a, {kSep, "14/06/1999"}}), "[0,9)[9,11)"},
      // a separator on the last line starts no record
      {Join({a, {kSep}}), "[0,9)"},
      // a message that reads as a separator cuts its record short
      {Rec("14/06/1999", "2", "single", false, kSep), "[0,3)[3,9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.spans, Spans(c.lines)) << ::testing::PrintToString(c.lines);
}

}  // namespace
}  // namespace brimday
