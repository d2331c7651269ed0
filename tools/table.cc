#include "tools/table.h"

#include <langinfo.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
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
void ForEachCharacter(std::string_view text, F f) {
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

// Whether every byte of text is a printable ASCII character, one column
// each in every locale.
bool PrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string Ellipsis() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? "\xe2\x80\xa6" : "...";
}

// Appends text cut so that it and an ellipsis take at most width columns.
void AppendFitted(std::string& out, std::string_view text, int width) {
  if (DisplayWidth(text) <= width) {
    out.append(text);
    return;
  }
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
  out.append(text.substr(0, bytes));
  out += ellipsis;
}

void AppendPadded(std::string& out, std::string_view text, int width, bool right) {
  const size_t pad = static_cast<size_t>(std::max(0, width - DisplayWidth(text)));
  if (!right) out.append(text);
  out.append(pad, ' ');
  if (right) out.append(text);
}

void AppendKind(std::string& text, const EventView& event) {
  const size_t before = text.size();
  auto add = [&](bool set, const char* word) {
    if (!set) return;
    if (text.size() > before) text += ",";
    text += word;
  };
  add(event.single, "once");
  add(event.weekly, "weekly");
  add(event.monthly, "monthly");
  add(event.yearly, "yearly");
  if (text.size() == before) text += "-";
}

void AppendNumber(std::string& text, long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, end);
}

void AppendWhen(std::string& text, DateValue due, DateValue today) {
  const long days = static_cast<long>(due - today);
  if (days == 0) {
    text += "Today";
  } else if (days == 1) {
    text += "Tomorrow";
  } else if (days > 1) {
    text += "in ";
    AppendNumber(text, days);
    text += " days";
  } else if (days == -1) {
    text += "1 day overdue";
  } else {
    AppendNumber(text, -days);
    text += " days overdue";
  }
}

// Sends what text holds to out once it is this long, so a table of any
// length takes this much memory.
constexpr size_t kPiece = size_t{64} << 10;

void Flush(std::ostream& out, std::string& text, bool all) {
  if (all || text.size() >= kPiece) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
}

// The table's columns before the message.
constexpr int kColumns = 6;
constexpr const char* kHeadings[kColumns + 1] = {"#",    "Due", "When",   "Kind",
                                                  "Warn", "Ack", "Message"};

// The cells of one row, reused from row to row so that writing a table of
// many events allocates nothing per row.
class RowCells {
 public:
  RowCells(DateValue today, const DateSettings& settings) : today_(today), dates_(settings) {}

  void Fill(const EventView& e) {
    for (std::string& cell : cells_) cell.clear();
    AppendNumber(cells_[0], e.number);
    if (e.problem != nullptr) {
      cells_[1] = "?";
      cells_[2] = "unreadable";
      cells_[3] = "-";
      problem_ = "line ";
      AppendNumber(problem_, e.problem->line);
      problem_ += ": ";
      problem_ += e.problem->message;
      message_ = problem_;
      return;
    }
    // A list sorted by date has runs of one date: its text is made once.
    if (e.due_date != last_date_ || last_text_.empty()) {
      last_text_.clear();
      dates_.AppendTo(last_text_, e.due_date);
      last_date_ = e.due_date;
    }
    cells_[1] = last_text_;
    AppendWhen(cells_[2], e.due_date, today_);
    AppendKind(cells_[3], e);
    AppendNumber(cells_[4], e.warn_days);
    cells_[5] = e.acknowledged ? "yes" : "no";
    message_ = e.message;
  }
  const std::string& cell(int c) const { return cells_[c]; }
  std::string_view message() const { return message_; }

 private:
  DateValue today_;
  ShortDateFormatter dates_;
  DateValue last_date_ = 0;
  std::string last_text_;
  std::string cells_[kColumns];
  std::string problem_;
  std::string_view message_;
};

}  // namespace

std::string KindText(const EventView& event) {
  std::string text;
  AppendKind(text, event);
  return text;
}

void WritePlainTable(std::ostream& out, const EventViews& events) {
  std::string text;
  for (const EventView& e : events) {
    AppendNumber(text, e.number);
    text += '\t';
    text += WriteIsoDate(e.due_date);
    text += '\t';
    AppendNumber(text, e.warn_days);
    text += '\t';
    AppendKind(text, e);
    text += '\t';
    text += e.acknowledged ? "yes" : "no";
    text += '\t';
    text.append(e.message);
    text += '\n';
    Flush(out, text, false);
  }
  Flush(out, text, true);
}

std::string WhenText(DateValue due, DateValue today) {
  std::string text;
  AppendWhen(text, due, today);
  return text;
}

void SortByDue(EventViews& events) {
  // Sorted as keys of (unreadable, date, place in the list), each unique,
  // so an unstable sort keeps file order for equal dates. Dates lie within
  // the years 1 to 9999, less than a million days either side of day 0.
  auto key = [](const EventView& e, size_t place) {
    const uint64_t date = e.problem != nullptr ? 0 : static_cast<uint64_t>(e.due_date + 1e6);
    return (uint64_t{e.problem != nullptr} << 63) | (date << 32) | place;
  };
  std::vector<uint64_t, LargePageAllocator<uint64_t>> keys(events.size());
  for (size_t i = 0; i < events.size(); ++i) keys[i] = key(events[i], i);
  if (std::is_sorted(keys.begin(), keys.end())) return;
  std::sort(keys.begin(), keys.end());
  EventViews sorted;
  sorted.reserve(events.size());
  for (const uint64_t k : keys) sorted.push_back(events[k & 0xFFFFFFFFu]);
  events.swap(sorted);
}

int DisplayWidth(std::string_view text) {
  if (PrintableAscii(text)) return static_cast<int>(text.size());
  int width = 0;
  ForEachCharacter(text, [&width](size_t, int columns) { width += columns; });
  return width;
}

void WriteEventTable(std::ostream& out, const EventViews& events, DateValue today,
                     const DateSettings& settings, const TableStyle& style) {
  // Two passes over the rows: the widths of the columns first, then the
  // lines, each made again rather than held.
  RowCells row(today, settings);
  int width[kColumns];
  for (int c = 0; c < kColumns; ++c) width[c] = DisplayWidth(kHeadings[c]);
  for (const EventView& e : events) {
    row.Fill(e);
    for (int c = 0; c < kColumns; ++c) width[c] = std::max(width[c], DisplayWidth(row.cell(c)));
  }
  int message_width = 0;
  if (style.width > 0) {
    int fixed = 0;
    for (int c = 0; c < kColumns; ++c) fixed += width[c] + 2;
    message_width = std::max(kMinMessageWidth, style.width - fixed);
  }

  std::string text;
  auto line = [&](auto cell, std::string_view message, const char* colour) {
    if (colour != nullptr) text += colour;
    // Numbers line up on the right, words on the left.
    for (int c = 0; c < kColumns; ++c) {
      AppendPadded(text, cell(c), width[c], c == 0 || c == 4);
      text += "  ";
    }
    if (message_width > 0) {
      AppendFitted(text, message, message_width);
    } else {
      text.append(message);
    }
    if (colour != nullptr) text += kReset;
    text += '\n';
    Flush(out, text, false);
  };
  line([](int c) { return std::string_view(kHeadings[c]); }, kHeadings[kColumns], nullptr);
  for (const EventView& e : events) {
    row.Fill(e);
    const char* colour = nullptr;
    if (style.colour) {
      if (e.problem != nullptr || e.due_date < today) {
        colour = kRed;
      } else if (e.due_date == today) {
        colour = kBold;
      }
    }
    line([&row](int c) { return std::string_view(row.cell(c)); }, row.message(), colour);
  }
  Flush(out, text, true);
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
