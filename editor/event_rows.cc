#include "editor/event_rows.h"

#include <algorithm>
#include <cctype>
#include <tuple>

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

std::string WhenText(DateValue due, DateValue today) {
  const long long days = static_cast<long long>(due - today);
  if (days == 0) return "Today";
  if (days == 1) return "Tomorrow";
  if (days > 1) return "in " + std::to_string(days) + " days";
  if (days == -1) return "1 day overdue";
  return std::to_string(-days) + " days overdue";
}

std::string RepeatsText(bool single, bool weekly, bool monthly, bool yearly) {
  const std::pair<bool, const char*> flags[] = {
      {single, "once"}, {weekly, "weekly"}, {monthly, "monthly"}, {yearly, "yearly"}};
  std::string text;
  for (const auto& [set, name] : flags) {
    if (!set) continue;
    if (!text.empty()) text += '+';
    text += name;
  }
  return text.empty() ? "none" : text;
}

std::string CellText(const Row& row, Column column) {
  switch (column) {
    case Column::kDue: return row.due;
    case Column::kWhen: return row.when;
    case Column::kRepeats: return row.repeats;
    case Column::kWarn: return row.readable ? std::to_string(row.warn_days) : "";
    case Column::kAcknowledged: return row.acknowledged ? "Yes" : "No";
    case Column::kMessage:
      return row.readable ? row.message : row.problem + " \xE2\x80\x94 " + row.message;
  }
  return "";
}

void SortRows(std::vector<Row>& rows, Column column, bool ascending) {
  auto key = [column](const Row& row) {
    // Unreadable records before every readable one.
    const int group = row.readable ? 1 : 0;
    double number = 0;
    std::string text;
    switch (column) {
      case Column::kDue:
      case Column::kWhen: number = row.next_due; break;
      case Column::kWarn: number = row.warn_days; break;
      default:
        // Case does not count in text columns: "bin day" sorts before "Dentist".
        text = CellText(row, column);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        break;
    }
    return std::make_tuple(group, number, text);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const auto ka = key(a), kb = key(b);
    if (ka != kb) return ascending ? ka < kb : kb < ka;
    return a.record < b.record;
  });
}

}  // namespace brimday::editor
