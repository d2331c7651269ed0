#include "tools/table.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace brimday {
namespace {

constexpr char kRed[] = "\033[31m";
constexpr char kBold[] = "\033[1m";
constexpr char kReset[] = "\033[0m";

// The narrowest a cut message gets, however narrow the terminal.
constexpr int kMinMessageWidth = 8;

// Calls f(bytes, columns) for each character of text in the current locale.
template <typename F>
void ForEachCharacter(const std::string& text, F f) {
  std::mbstate_t state{};
  size_t i = 0;
  while (i < text.size()) {
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    int columns = 1;
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      n = 1;
      state = std::mbstate_t{};
    } else {
      columns = std::max(0, wcwidth(wc));
    }
    f(n, columns);
    i += n;
  }
}

std::string Ellipsis() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? "\xe2\x80\xa6" : "...";
}

// text cut so that it and an ellipsis take at most width columns.
std::string Fit(const std::string& text, int width) {
  if (DisplayWidth(text) <= width) return text;
  const std::string ellipsis = Ellipsis();
  const int room = width - DisplayWidth(ellipsis);
  size_t bytes = 0;
  int used = 0;
  bool full = false;
  ForEachCharacter(text, [&](size_t n, int columns) {
    if (full || used + columns > room) {
      full = true;
      return;
    }
    used += columns;
    bytes += n;
  });
  return text.substr(0, bytes) + ellipsis;
}

std::string Pad(const std::string& text, int width, bool right) {
  const std::string pad(std::max(0, width - DisplayWidth(text)), ' ');
  return right ? pad + text : text + pad;
}

}  // namespace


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

std::string PlainTable(const std::vector<Event>& events) {
  // Written in one piece: a list of many events costs one allocation.
  size_t bytes = 0;
  for (const Event& e : events) bytes += e.message.size() + 48;
  std::string text;
  text.reserve(bytes);
  for (const Event& e : events) {
    text += std::to_string(e.number);
    text += '\t';
    text += WriteIsoDate(e.due_date);
    text += '\t';
    text += std::to_string(e.warn_days);
    text += '\t';
    text += KindText(e);
    text += '\t';
    text += e.acknowledged ? "yes" : "no";
    text += '\t';
    text += e.message;
    text += '\n';
  }
  return text;
}

std::string WhenText(DateValue due, DateValue today) {
  const long days = static_cast<long>(due - today);
  if (days == 0) return "Today";
  if (days == 1) return "Tomorrow";
  if (days > 1) return "in " + std::to_string(days) + " days";
  if (days == -1) return "1 day overdue";
  return std::to_string(-days) + " days overdue";
}

void SortByDue(std::vector<Event>& events) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (!a.problem != !b.problem) return !a.problem;
    return !a.problem && a.due_date < b.due_date;
  });
}

int DisplayWidth(const std::string& text) {
  int width = 0;
  ForEachCharacter(text, [&width](size_t, int columns) { width += columns; });
  return width;
}

std::string EventTable(const std::vector<Event>& events, DateValue today,
                       const DateSettings& settings, const TableStyle& style) {
  std::vector<std::vector<std::string>> cells = {
      {"#", "Due", "When", "Kind", "Warn", "Ack", "Message"}};
  for (const Event& e : events) {
    if (e.problem) {
      cells.push_back({std::to_string(e.number), "?", "unreadable", "-", "", "",
                       "line " + std::to_string(e.problem->line) + ": " + e.problem->message});
      continue;
    }
    cells.push_back({std::to_string(e.number), ShortDateForm(e.due_date, settings),
                     WhenText(e.due_date, today), KindText(e), std::to_string(e.warn_days),
                     e.acknowledged ? "yes" : "no", e.message});
  }
  const size_t columns = cells[0].size();
  std::vector<int> width(columns, 0);
  for (const auto& line : cells) {
    for (size_t c = 0; c + 1 < columns; ++c) width[c] = std::max(width[c], DisplayWidth(line[c]));
  }
  int message_width = 0;
  if (style.width > 0) {
    int fixed = 0;
    for (size_t c = 0; c + 1 < columns; ++c) fixed += width[c] + 2;
    message_width = std::max(kMinMessageWidth, style.width - fixed);
  }

  std::string text;
  for (size_t r = 0; r < cells.size(); ++r) {
    std::string line;
    for (size_t c = 0; c + 1 < columns; ++c) {
      // Numbers line up on the right, words on the left.
      line += Pad(cells[r][c], width[c], c == 0 || c == 4) + "  ";
    }
    line += message_width > 0 ? Fit(cells[r].back(), message_width) : cells[r].back();
    const char* colour = nullptr;
    if (style.colour && r > 0) {
      const Event& e = events[r - 1];
      if (e.problem || e.due_date < today) {
        colour = kRed;
      } else if (e.due_date == today) {
        colour = kBold;
      }
    }
    text += colour != nullptr ? colour + line + kReset + "\n" : line + "\n";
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
