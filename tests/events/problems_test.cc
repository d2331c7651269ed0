/*
 * Checks the scans that list what is wrong in an event file without stopping at the first fault,
 * and the rule for which lines can be stored. One scan reports faults in records and lines; the
 * other names complete records that read well but can never give a notice. Helpers flatten each
 * result into "line: message" rows, so one string comparison covers line numbers, wording and
 * order together. Line numbers count from 1 through the whole file, and a full record is a
 * separator and eight lines after it.
 */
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
// Fills in what a short date leaves out: "5/6" has no year, and "20/06/99" takes its century from
// here.
constexpr int kYear = 1999;
const std::string kSep = kSeparator;

std::string ProblemsOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const EventProblem& p : FindProblems(CopyOf(lines), kSettings, kYear)) {
    text += std::to_string(p.line) + ": " + p.message + "\n";
  }
  return text;
}

// Odd but readable values pass: a leading space before the warning days, hexadecimal "$A", an
// empty message, and a record with no kind set. An empty file has no faults either.
TEST(FindProblems, WellFormedFileHasNone) {
  EXPECT_EQ("", ProblemsOf(Join({Rec("14/06/1999", "2", "weekly", false, "A"),
                                 Rec("5/6", " 7", "", true, "B"),
                                 Rec("20/06/99", "$A", "yearly", false, "")})));
  EXPECT_EQ("", ProblemsOf({}));
}

TEST(FindProblems, ReportsEveryFaultWithItsLine) {
  // Within a record the date is one line after the separator, the warning days two and the message
  // three, so the record starting on 24 has its message on 27. A separator that comes early ends
  // the record before it, which is how the one on 21 gets only three lines. Its missing lines do
  // not keep the lines it has from being checked, so 21 and 23 are both reported. A trailing space
  // makes "7 " a fault, unlike the leading one accepted above.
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

// A date is judged only if its line exists. With the separator alone there is just the short
// record to report; an empty second line is a date line that fails to read, so it adds a problem
// of its own.
TEST(FindProblems, ShortRecordMissingItsDateReportsBoth) {
  EXPECT_EQ("1: record has only 1 of its 9 lines\n",
            ProblemsOf(Join({{kSep}, Rec("14/06/1999", "2", "single", false, "A")})));
  EXPECT_EQ("1: record has only 2 of its 9 lines\n2: '' is not a valid date\n",
            ProblemsOf(Join({{kSep, ""}, Rec("14/06/1999", "2", "single", false, "A")})));
}

// No date settings or year are passed, because this scan does not depend on how a date reads.
std::string NeverShownOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const EventProblem& p : FindNeverShown(CopyOf(lines))) {
    text += std::to_string(p.line) + ": " + p.message + "\n";
  }
  return text;
}

// A record whose kind lines hold no exact "Yes" reads without a fault, so the
// check passes it over in silence on every run; it is named with its kind
// lines, and only such a record is.
TEST(FindNeverShown, NamesEveryRecordWithoutAKind) {
  static const struct {
    std::vector<std::string> kinds;  // lines 5-8
    const char* problem;             // "" for none
  } cases[] = {
      {{"yes", "No", "No", "No"},
       "5: no notice ever shows: none of the kind lines 5-8 ('yes', 'No', 'No', 'No') is "
       "exactly 'Yes'\n"},
      {{"Maybe", "", "YES", "Yes "},
       "5: no notice ever shows: none of the kind lines 5-8 ('Maybe', '', 'YES', 'Yes ') is "
       "exactly 'Yes'\n"},
      {{"No", "No", "No", "No"},
       "5: no notice ever shows: none of the kind lines 5-8 ('No', 'No', 'No', 'No') is "
       "exactly 'Yes'\n"},
      {{"No", "No", "No", std::string(40, 'y')},
       "5: no notice ever shows: none of the kind lines 5-8 ('No', 'No', 'No', "
       "'yyyyyyyyyyyyyyyy\xE2\x80\xA6') is exactly 'Yes'\n"},
      {{"No", "No", "Yes", "No"}, ""},
      {{"Yes", "Yes", "No", "No"}, ""},
  };
  // The match is exact in case and spacing, so "yes", "YES" and "Yes " all count as no kind. The
  // message quotes the four lines as they stand, but cuts a long one short and ends it with an
  // ellipsis.
  for (const auto& c : cases) {
    std::vector<std::string> lines = {kSep, "14/06/1999", "2", "Dentist"};
    lines.insert(lines.end(), c.kinds.begin(), c.kinds.end());
    // The ninth line completes the record; without it the record would count as cut short and not
    // be named here.
    lines.push_back("No");
    EXPECT_EQ(c.problem, NeverShownOf(lines)) << c.kinds[0] << "," << c.kinds[3];
    // Not a fault of the check's: nothing it would stop at.
    EXPECT_EQ("", ProblemsOf(lines)) << c.kinds[0] << "," << c.kinds[3];
  }
}

TEST(FindNeverShown, LeavesARecordCutShortToItsOwnProblem) {
  // Lines 10-14: a record with its date and warning days, cut short by the
  // end of the file before any kind line says "Yes".
  const std::vector<std::string> lines =
      Join({Rec("14/06/1999", "2", "single", false, "A"), {kSep, "15/06/1999", "1", "B", "No"}});
  EXPECT_EQ("", NeverShownOf(lines));
  EXPECT_EQ("10: record has only 5 of its 9 lines\n", ProblemsOf(lines));
  const std::vector<RecordSpan> spans = FindRecords(CopyOf(lines));
  ASSERT_EQ(2u, spans.size());
  // Asked about one record at a time, QuietRecordProblem gives nothing for a record with a kind.
  // For one cut short it gives the missing lines as the reason, placed on the separator's line,
  // and not the message about kind lines.
  EXPECT_FALSE(QuietRecordProblem(CopyOf(lines), spans[0]));
  const std::optional<EventProblem> quiet = QuietRecordProblem(CopyOf(lines), spans[1]);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(10, quiet->line);
  EXPECT_EQ("record has only 5 of its 9 lines", quiet->message);
}

TEST(FindNeverShown, FindsEachInLineOrder) {
  EXPECT_EQ(
      "14: no notice ever shows: none of the kind lines 14-17 ('No', 'No', 'No', 'No') is "
      "exactly 'Yes'\n"
      "32: no notice ever shows: none of the kind lines 32-35 ('No', 'No', 'No', 'No') is "
      "exactly 'Yes'\n",
      NeverShownOf(Join({Rec("14/06/1999", "2", "weekly"), Rec("31/02/1999", "x", ""),
                         Rec("14/06/1999", "2", "yearly"), Rec("14/06/1999", "2", "")})));
}

TEST(LineStorageProblem, RefusesWhatASaveCouldNotReadBack) {
  std::string printable;
  // Covers printable ASCII, from the space (32) to the tilde (126).
  for (int c = 32; c < 127; ++c) printable += static_cast<char>(c);
  EXPECT_FALSE(LineStorageProblem(""));
  EXPECT_FALSE(LineStorageProblem(printable));
  EXPECT_FALSE(LineStorageProblem(std::string(255, 'x')));
  EXPECT_EQ("line is 256 bytes long; at most 255 can be stored",
            LineStorageProblem(std::string(256, 'x')).value_or(""));
  EXPECT_EQ("line holds a CR, LF or zero byte", LineStorageProblem("a\rb").value_or(""));
  // This line gets a different message from "a\rb": the forbidden byte appears only in its
  // scrambled form, so looking at the plain text is not enough.
  const std::string bad = UnstorableLine();
  EXPECT_EQ("line cannot be stored: its scrambled form would hold a CR, LF or zero byte",
            LineStorageProblem(bad).value_or(""));
}

TEST(FindProblems, ReportsUnstorableLines) {
  // The message is the record's fourth line, hence "4:" in the expected text. The other fields are
  // valid, so the storage fault must stand alone.
  std::vector<std::string> lines = Rec("14/06/1999", "2", "single", false, UnstorableLine());
  EXPECT_EQ("4: line cannot be stored: its scrambled form would hold a CR, LF or zero byte\n",
            ProblemsOf(lines));
}

}  // namespace
}  // namespace brimday
