#include "tools/table.h"

#include <algorithm>

namespace brimday {

std::string KindText(const Event& event) {
  std::string text;
  auto add = [&text](bool set, const char* word) {
    if (!set) return;
    if (!text.empty()) text += ",";
    text += word;
  };
  add(event.single, "once");
  add(event.weekly, "weekly");
  add(event.monthly, "monthly");
  add(event.yearly, "yearly");
  return text.empty() ? "-" : text;
}

std::string EventTable(const std::vector<Event>& events, bool plain, const DateSettings& settings,
                       const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  for (const Event& e : events) {
    rows.push_back({std::to_string(e.number),
                    plain ? WriteIsoDate(e.due_date) : WriteDate(e.due_date, settings),
                    std::to_string(e.warn_days), KindText(e), e.acknowledged ? "yes" : "no",
                    e.message});
  }

  std::string text;
  if (plain) {
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) text += (c == 0 ? "" : "\t") + row[c];
      text += "\n";
    }
    return text;
  }
  if (rows.empty()) return "No events in " + path + ".\n";
  rows.insert(rows.begin(), {"#", "Due", "Warn", "Kind", "Ack", "Message"});
  std::vector<size_t> width(6, 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : rows) {
    for (size_t c = 0; c + 1 < row.size(); ++c) {
      // Numbers line up on the right, words on the left.
      const std::string pad(width[c] - row[c].size(), ' ');
      text += (c == 0 || c == 2) ? pad + row[c] : row[c] + pad;
      text += "  ";
    }
    text += row.back() + "\n";
  }
  return text;
}

std::string NoticeList(const std::vector<Notice>& notices) {
  std::string text;
  int number = 0;
  for (const Notice& notice : notices) {
    if (number > 0) text += "\n";
    text += "--- notice " + std::to_string(++number) +
            (notice.due_today ? " (due today) ---\n" : " ---\n");
    std::string lines = notice.text;
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    text += lines + "\n";
  }
  return text;
}

}  // namespace brimday
