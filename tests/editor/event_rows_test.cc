/*
 * Checks how event rows are sorted and turned into cell text, for records that parsed and records
 * that did not. Two helpers build rows with fixed defaults, and the tests pass them to SortedOrder
 * and CellText. Sorting yields indices into the row vector, which are turned back into record
 * numbers for comparison.
 */
#include "editor/event_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday::editor {
namespace {

// The rows' texts are views: of literals here.
Row Readable(int record, DateValue due, int warn, const char* message) {
  Row row;
  row.number = record;
  row.due_date = due;
  row.today = 100;
  row.warn_days = warn;
  row.message = message;
  row.flags.single = true;
  return row;
}

// An unreadable record; its row points to problem.
Row Unreadable(int record, const EventProblem& problem) {
  // The row keeps only the address of problem, so the caller's EventProblem must outlive it.
  Row row;
  row.number = record;
  row.message = "broken";
  row.date_line = "31/02/2024";
  row.problem = &problem;
  return row;
}

// Joins record numbers without a separator, so they must stay single digits to be unambiguous.
std::string Order(const std::vector<Row>& rows, const std::vector<int>& order) {
  std::string text;
  for (int i : order) text += std::to_string(rows[i].number);
  return text;
}

TEST(SortedOrder, OrdersByColumnWithUnreadableFirstAndTiesInRecordOrder) {
  const EventProblem problem{20, "'x' is not a valid date"};
  const std::vector<Row> rows = {
      Readable(1, 300, 5, "Dentist"),  Readable(2, 100, 0, "bin day"),
      Unreadable(3, problem), Readable(4, 100, 7, "Anna"),
      Readable(5, 200, 5, "Zoo"),
  };
  // Descending puts the unreadable row last but keeps ties in record order: records 2 and 4, both
  // due 100, stay 2 then 4. Message order ignores case, with "bin day" between "Anna" and
  // "Dentist".
  static const struct {
    Column column;
    bool ascending;
    const char* order;
  } cases[] = {
      {Column::kDue, true, "32451"},      {Column::kDue, false, "15243"},
      {Column::kWhen, true, "32451"},     {Column::kWarn, true, "32154"},
      {Column::kWarn, false, "41523"},    {Column::kMessage, true, "34215"},
      {Column::kRepeats, true, "31245"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.order, Order(rows, SortedOrder(rows, c.column, c.ascending)))
        << ColumnTitle(c.column) << (c.ascending ? " ascending" : " descending");
  }
}

TEST(CellText, UnreadableRecordShowsTheProblemBesideItsMessage) {
  const EventProblem problem{20, "'31/02/2024' is not a valid date"};
  Row row = Unreadable(3, problem);
  // The escapes are the UTF-8 bytes of an em dash; the space after them ends the last escape,
  // since b is also a hex digit.
  EXPECT_EQ("line 20: '31/02/2024' is not a valid date \xE2\x80\x94 broken",
            CellText(row, Column::kMessage));
  EXPECT_EQ("", CellText(row, Column::kWarn));
  EXPECT_EQ("31/02/2024", CellText(row, Column::kDue));
  EXPECT_EQ("cannot be read", CellText(row, Column::kWhen));
  EXPECT_EQ("-", CellText(row, Column::kRepeats));
  Row ok = Readable(1, EncodeDate(2024, 6, 16), 7, "Dentist");
  // Replaces the helper's 100 so that the due date is two days ahead.
  ok.today = EncodeDate(2024, 6, 14);
  ok.flags.acknowledged = true;
  ok.flags.yearly = true;
  EXPECT_EQ("7", CellText(ok, Column::kWarn));
  EXPECT_EQ("Yes", CellText(ok, Column::kAcknowledged));
  EXPECT_EQ("Dentist", CellText(ok, Column::kMessage));
  EXPECT_EQ("2024-06-16", CellText(ok, Column::kDue));
  EXPECT_EQ("in 2 days", CellText(ok, Column::kWhen));
  EXPECT_EQ("once,yearly", CellText(ok, Column::kRepeats));
}

}  // namespace
}  // namespace brimday::editor
