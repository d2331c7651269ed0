#include "tools/table.h"

#include <algorithm>
#include <array>
#include <cstring>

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
  // Every cell but the message, which is written from the event itself;
  // each is short enough to need no allocation of its own.
  using Cells = std::array<std::string, kColumns - 1>;
  std::vector<Cells> rows;
  rows.reserve(events.size() + 1);
  if (!plain) rows.push_back({"#", "Due", "Warn", "Kind", "Ack"});
  size_t bytes = 0;  // of every cell, message included
  for (const Event& e : events) {
    rows.push_back({std::to_string(e.number),
                    plain ? WriteIsoDate(e.due_date) : WriteDate(e.due_date, settings),
                    std::to_string(e.warn_days), KindText(e), e.acknowledged ? "yes" : "no"});
    for (const std::string& cell : rows.back()) bytes += cell.size();
    bytes += e.message.size();
  }
  auto message = [&](size_t row) -> const std::string& {
    static const std::string kHeader = "Message";
    return plain ? events[row].message : row == 0 ? kHeader : events[row - 1].message;
  };

  // The text is written into its final size at once: a list of many
  // events would otherwise spend its time appending short pieces.
  std::string text;
  char* to = nullptr;
  auto put = [&to](const std::string& cell) {
    std::memcpy(to, cell.data(), cell.size());
    to += cell.size();
  };
  if (plain) {
    text.resize(bytes + kColumns * rows.size());
    to = text.data();
    for (size_t r = 0; r < rows.size(); ++r) {
      for (const std::string& cell : rows[r]) {
        put(cell);
        *to++ = '\t';
      }
      put(message(r));
      *to++ = '\n';
    }
    return text;
  }
  std::array<size_t, kColumns - 1> width{};
  for (const Cells& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  size_t row_bytes = 0;
  for (size_t w : width) row_bytes += w + 2;
  size_t messages = 0;
  for (size_t r = 0; r < rows.size(); ++r) messages += message(r).size();
  text.resize(rows.size() * (row_bytes + 1) + messages);
  to = text.data();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < width.size(); ++c) {
      // Numbers line up on the right, words on the left.
      const std::string& cell = rows[r][c];
      const size_t pad = width[c] - cell.size();
      if (c == 0 || c == 2) to = std::fill_n(to, pad, ' ');
      put(cell);
      if (c != 0 && c != 2) to = std::fill_n(to, pad, ' ');
      to = std::fill_n(to, 2, ' ');
    }
    put(message(r));
    *to++ = '\n';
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
