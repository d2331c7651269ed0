/*
 * Tests how the lines of an event file are split into records, how faults in them are reported,
 * which lines can be stored, and how ISO dates are read and written. Spans and ProblemsOf turn
 * their results into text, so a case compares a whole answer at once. The two count differently:
 * spans start from 0, problems name lines from 1. UnstorableLine searches for a line whose
 * scrambled form cannot be kept, and the tests of storage and of problems both use it.
 */
#include "tools/event_records.h"

#include <gtest/gtest.h>

#include "eventfile/crypt32.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "tests/tools/tools_test_util.h"

namespace brimday {
namespace {

using test::CopyOf;
using test::Join;
using test::LinesOf;
using test::Rec;

const DateSettings kSettings;  // "/" and dd/mm/yyyy
constexpr int kYear = 1999;
const std::string kSep = kSeparator;

std::string Spans(const std::vector<std::string>& lines) {
  std::string text;
  for (const RecordSpan& r : FindRecords(CopyOf(lines))) {
    text += "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
  }
  return text;
}

TEST(FindRecords, WalksRecordsAsTheCheckDoes) {
  const auto a = Rec("14/06/1999", "2", "A");
  const auto b = Rec("20/06/1999", "7", "B");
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
      {Rec("14/06/1999", "2", kSep), "[0,3)[3,9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.spans, Spans(c.lines)) << ::testing::PrintToString(c.lines);
}

std::string ProblemsOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const Problem& p : FindProblems(CopyOf(lines), kSettings, kYear)) {
    text += std::to_string(p.line) + ": " + p.message + "\n";
  }
  return text;
}

TEST(FindProblems, WellFormedFileHasNone) {
  // A date without a year, a two-digit year, a space in front of the warning days and the
  // hexadecimal $A are forms that can be read, so none is a fault. A space behind the number is
  // one, as the next test shows.
  EXPECT_EQ("", ProblemsOf(Join({Rec("14/06/1999", "2", "A", "weekly"),
                                 Rec("5/6", " 7", "B", "none", true),
                                 Rec("20/06/99", "$A", "", "yearly")})));
  EXPECT_EQ("", ProblemsOf({}));
}

TEST(FindProblems, ReportsEveryFaultWithItsLine) {
  const std::vector<std::string> lines = Join({
      {"stray", ""},                       // 1-2
      Rec("31/02/1999", "2", "Dentist"),   // 3-11, bad date on 4
      Rec("14/06/1999", "7 ", "Meeting"),  // 12-20, bad warning days on 14
      {kSep, "15/06/1999", "x"},           // 21-23, short, bad warning days on 23
      Rec("16/06/1999", "1", std::string(256, 'm')),  // 24-32, too long on 27
      {"tail", kSep},                      // 33-34
  });
  EXPECT_EQ(
      "1: lines 1-2 belong to no record\n"
      "4: '31/02/1999' is not a valid date\n"
      "14: '7 ' is not a valid integer value\n"
      "21: record has only 3 of its 9 lines\n"
      "23: 'x' is not a valid integer value\n"
      "27: line is 256 bytes long; at most 255 can be stored\n"
      "33: line belongs to no record\n"
      "34: a separator on the last line starts no record\n",
      ProblemsOf(lines));
}

TEST(FindProblems, ShortRecordMissingItsDateReportsBoth) {
  // A lone separator has no date line to judge, so its length is the one fault. With an empty
  // second line the date is there and is faulty as well, and both are reported.
  EXPECT_EQ("1: record has only 1 of its 9 lines\n",
            ProblemsOf(Join({{kSep}, Rec("14/06/1999", "2", "A")})));
  EXPECT_EQ("1: record has only 2 of its 9 lines\n2: '' is not a valid date\n",
            ProblemsOf(Join({{kSep, ""}, Rec("14/06/1999", "2", "A")})));
}

// A line free of CR, LF and zero bytes whose scrambled form holds one: its
// first byte scrambles with the initial key alone.
std::string UnstorableLine() {
  // Tries the byte values from 1 to 255 except CR and LF and returns the first line that fails
  // when scrambled. When none does it returns an empty string, which the caller has to check for.
  for (int c = 1; c < 256; ++c) {
    if (c == '\r' || c == '\n') continue;
    const std::string line = std::string(1, static_cast<char>(c)) + " Dentist";
    const std::string scrambled = EncryptLine(line, kCipherKey, kCipherMultiplier, kCipherAddend);
    // The length 3 is needed because the set starts with a zero byte, where a plain literal would
    // end.
    if (scrambled.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return line;
  }
  return "";
}

TEST(LineStorageProblem, RefusesWhatASaveCouldNotReadBack) {
  std::string printable;
  for (int c = 32; c < 127; ++c) printable += static_cast<char>(c);
  EXPECT_FALSE(LineStorageProblem(""));
  EXPECT_FALSE(LineStorageProblem(printable));
  EXPECT_FALSE(LineStorageProblem(std::string(255, 'x')));
  EXPECT_EQ("line is 256 bytes long; at most 255 can be stored",
            LineStorageProblem(std::string(256, 'x')).value_or(""));
  EXPECT_EQ("line holds a CR, LF or zero byte", LineStorageProblem("a\rb").value_or(""));
  const std::string bad = UnstorableLine();
  ASSERT_FALSE(bad.empty()) << "every single byte scrambles to a storable form";
  EXPECT_EQ("line cannot be stored: its scrambled form would hold a CR, LF or zero byte",
            LineStorageProblem(bad).value_or(""));
}

TEST(FindProblems, ReportsUnstorableLines) {
  std::vector<std::string> lines = Rec("14/06/1999", "2", UnstorableLine());
  EXPECT_EQ("4: line cannot be stored: its scrambled form would hold a CR, LF or zero byte\n",
            ProblemsOf(lines));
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
    // ReadIsoDate has three answers: a date, no value for text of another form, and an Error for
    // text of the right form that names no real day, which the second loop expects.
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

TEST(SetLines, KeepsEveryLineByteForByte) {
  // The CR and the zero byte inside lines show that lines are kept as given, not split again or
  // cut short. The empty lines in front and in the middle must count too.
  const std::vector<std::string> lines = {"", "a\rb", std::string("z\0z", 3), "", "last"};
  for (bool ends_with_break : {false, true}) {
    WorkingCopy copy;
    SetLines(copy, lines, ends_with_break);
    EXPECT_EQ(lines, LinesOf(copy));
    EXPECT_EQ(ends_with_break, copy.EndsWithBreak());
  }
  WorkingCopy empty;
  SetLines(empty, {}, true);
  EXPECT_EQ(0, empty.Count());
}

}  // namespace
}  // namespace brimday
