#include "tools/table.h"

#include <algorithm>
#include <array>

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
  if (!plain && events.empty()) return "No events in " + path + ".\n";
  constexpr size_t kColumns = 6;
  using Row = std::array<std::string, kColumns>;
  // The rows in one array, each cell short enough to need no allocation of
  // its own but the message; the text is then written in one piece.
  std::vector<Row> rows;
  rows.reserve(events.size() + 1);
  if (!plain) rows.push_back({"#", "Due", "Warn", "Kind", "Ack", "Message"});
  size_t bytes = 0;
  for (const Event& e : events) {
    rows.push_back({std::to_string(e.number),
                    plain ? WriteIsoDate(e.due_date) : WriteDate(e.due_date, settings),
                    std::to_string(e.warn_days), KindText(e), e.acknowledged ? "yes" : "no",
                    e.message});
    for (const std::string& cell : rows.back()) bytes += cell.size();
  }

  std::string text;
  if (plain) {
    text.reserve(bytes + kColumns * rows.size());
    for (const Row& row : rows) {
      for (size_t c = 0; c < kColumns; ++c) {
        if (c > 0) text += '\t';
        text += row[c];
      }
      text += '\n';
    }
    return text;
  }
  std::array<size_t, kColumns> width{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
  }
  size_t row_bytes = 0;
  for (size_t c = 0; c + 1 < kColumns; ++c) row_bytes += width[c] + 2;
  text.reserve(bytes + rows.size() * (row_bytes + 1));
  for (const Row& row : rows) {
    for (size_t c = 0; c + 1 < kColumns; ++c) {
      // Numbers line up on the right, words on the left.
      const size_t pad = width[c] - row[c].size();
      if (c == 0 || c == 2) text.append(pad, ' ');
      text += row[c];
      if (c != 0 && c != 2) text.append(pad, ' ');
      text += "  ";
    }
    text += row.back();
    text += '\n';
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
