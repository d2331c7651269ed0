/*
 * Works out what each cell of the event table says and in which order the rows stand. The rows
 * themselves are not moved: SortedOrder sorts a list of indices into them, through which the
 * caller looks rows up. Text columns are ordered by what CellText gives, in lower case, so the
 * order agrees with the words in the cells.
 */
#include "editor/event_rows.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "events/event.h"

namespace brimday::editor {

const char* ColumnTitle(Column column) {
  switch (column) {
    case Column::kDue: return "Due";
    case Column::kWhen: return "When";
    case Column::kRepeats: return "Repeats";
    case Column::kWarn: return "Warn";
    case Column::kAcknowledged: return "Acknowledged";
    case Column::kMessage: return "Message";
  }
  return "";
}

std::string CellText(const Row& row, Column column) {
  switch (column) {
    case Column::kDue:
      return row.readable() ? WriteIsoDate(row.due_date) : std::string(row.date_line);
    case Column::kWhen:
      return row.readable() ? WhenText(row.due_date, row.today) : "cannot be read";
    case Column::kRepeats:
      return row.repeats != nullptr ? *row.repeats : std::string(KindText(row.flags));
    case Column::kWarn: return row.readable() ? std::to_string(row.warn_days) : "";
    case Column::kAcknowledged: return row.flags.acknowledged ? "Yes" : "No";
    case Column::kMessage:
      if (const EventProblem* mend = row.problem ? row.problem : row.quiet_problem) {
        return "line " + std::to_string(mend->line) + ": " + mend->message + " \xE2\x80\x94 " +
               std::string(row.message);
      }
      return std::string(row.message);
  }
  return "";
}

std::vector<int> SortedOrder(const std::vector<Row>& rows, Column column, bool ascending) {
  std::vector<int> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  const bool by_text =
      column != Column::kDue && column != Column::kWhen && column != Column::kWarn;
  // Case does not count in text columns: "bin day" sorts before "Dentist".
  std::vector<std::string> texts;
  if (by_text) {
    texts.reserve(rows.size());
    for (const Row& row : rows) {
      std::string text = CellText(row, column);
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      texts.push_back(std::move(text));
    }
  }
  // Negative, zero or positive as row a comes before, with or after row b in
  // ascending order, ties aside.
  auto compare = [&](int a, int b) {
    const Row& ra = rows[a];
    const Row& rb = rows[b];
    // Records to mend before every other one.
    if (NeedsMending(ra) != NeedsMending(rb)) return NeedsMending(ra) ? -1 : 1;
    if (by_text) return texts[a].compare(texts[b]);
    const double ka = column == Column::kWarn ? ra.warn_days : ra.due_date;
    const double kb = column == Column::kWarn ? rb.warn_days : rb.due_date;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = compare(a, b);
    // Turning the comparison round, not the finished list, keeps ties in record order both ways:
    // records 3 and 7 due on one day stand as 3, 7 in descending order too.
    if (c != 0) return ascending ? c < 0 : c > 0;
    if (rows[a].number != rows[b].number) return rows[a].number < rows[b].number;
    // std::sort may swap equal elements, so rows with the same number are told apart by their
    // place.
    return a < b;
  });
  return order;
}

}  // namespace brimday::editor
