#include "events/problems.h"
#include "events/validation.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::CopyOf;
using test::Join;
using test::LinesOf;
using test::Rec;
using test::UnstorableLine;

const DateSettings kSettings;  // "/" and dd/mm/yyyy
constexpr int kYear = 1999;
const std::string kSep = kSeparator;

std::string ProblemsOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const Problem& p : FindProblems(CopyOf(lines), kSettings, kYear)) {
    text += std::to_string(p.line) + ": " + p.message + "\n";
  }
  return text;
}

TEST(FindProblems, WellFormedFileHasNone) {
  EXPECT_EQ("", ProblemsOf(Join({Rec("14/06/1999", "2", "weekly", false, "A"),
                                 Rec("5/6", " 7", "", true, "B"),
                                 Rec("20/06/99", "$A", "yearly", false, "")})));
  EXPECT_EQ("", ProblemsOf({}));
}

TEST(FindProblems, ReportsEveryFaultWithItsLine) {
  const std::vector<std::string> lines = Join({
      {"stray", ""},                                        // 1-2
      Rec("31/02/1999", "2", "single"),                     // 3-11, bad date on 4
      Rec("14/06/1999", "7 ", "single", false, "Meeting"),  // 12-20, bad warning days on 14
      {kSep, "15/06/1999", "x"},                            // 21-23, short, bad warning days on 23
      Rec("16/06/1999", "1", "single", false, std::string(256, 'm')),  // 24-32, too long on 27
      {"tail", kSep},                                                  // 33-34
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
  EXPECT_EQ("1: record has only 1 of its 9 lines\n",
            ProblemsOf(Join({{kSep}, Rec("14/06/1999", "2", "single", false, "A")})));
  EXPECT_EQ("1: record has only 2 of its 9 lines\n2: '' is not a valid date\n",
            ProblemsOf(Join({{kSep, ""}, Rec("14/06/1999", "2", "single", false, "A")})));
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
  EXPECT_EQ("line cannot be stored: its scrambled form would hold a CR, LF or zero byte",
            LineStorageProblem(bad).value_or(""));
}

TEST(FindProblems, ReportsUnstorableLines) {
  std::vector<std::string> lines = Rec("14/06/1999", "2", "single", false, UnstorableLine());
  EXPECT_EQ("4: line cannot be stored: its scrambled form would hold a CR, LF or zero byte\n",
            ProblemsOf(lines));
}

}  // namespace
}  // namespace brimday
