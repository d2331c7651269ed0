#include "tools/table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "tools/text_columns.h"

namespace brimday {
namespace {

using text::Cell;
using text::Output;

constexpr char kRed[] = "\033[31m";
constexpr char kBold[] = "\033[1m";
constexpr char kReset[] = "\033[0m";

// How many rows ahead the table asks for a message to be read.
constexpr size_t kMessagesAhead = 16;

// The narrowest a cut message gets, however narrow the terminal.
constexpr int kMinMessageWidth = 8;

template <typename Text>
void AppendNumber(Text& text, long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, end);
}

// 1 January 1000.
constexpr DateValue kFirstDayOfYear1000 = -328716;

// The words repeats holds for event number, or nullptr.
const std::string* WordsOf(const RepeatWordsList* repeats, int number) {
  if (repeats == nullptr || repeats->empty()) return nullptr;
  const auto it =
      std::lower_bound(repeats->begin(), repeats->end(), number,
                       [](const std::pair<int, std::string>& r, int n) { return r.first < n; });
  return it != repeats->end() && it->first == number ? &it->second : nullptr;
}

// The table's columns before the message.
constexpr int kColumns = 6;
constexpr const char* kHeadings[kColumns + 1] = {"#",    "Due", "When",   "Kind",
                                                 "Warn", "Ack", "Message"};

// The cells of one row, made again for each row in the same storage, so
// that writing a table of many events allocates nothing per row.
class RowCells {
 public:
  RowCells(DateValue today, const DateSettings& settings, const RepeatWordsList* repeats)
      : today_(today), dates_(settings), repeats_(repeats) {
    unreadable_[0] += "?";
    unreadable_[1] += "unreadable";
    unreadable_[2] += "-";
    yes_ += "yes";
    no_ += "no";
  }

  void Fill(const EventView& e) {
    number_.clear();
    AppendNumber(number_, e.number);
    cells_[0] = &number_;
    if (e.problem != nullptr) {
      date_ = unreadable_[0].view();
      cells_[2] = &unreadable_[1];
      cells_[3] = &unreadable_[2];
      cells_[4] = cells_[5] = &empty_;
      date_width_ = 1;
      problem_ = "line " + std::to_string(e.problem->line) + ": " + e.problem->message;
      message_ = problem_;
      return;
    }
    date_width_ = DateWidth(e.due_date);
    date_ = last_text_;
    when_.clear();
    char when[kWhenTextRoom];
    when_.append(when, when + WriteWhenText(e.due_date, today_, when));
    cells_[2] = &when_;
    kind_.clear();
    if (const std::string* words = WordsOf(repeats_, e.number)) {
      kind_ += *words;
    } else {
      kind_ += KindText(e.flags);
    }
    cells_[3] = &kind_;
    warn_.clear();
    AppendNumber(warn_, e.warn_days);
    cells_[4] = &warn_;
    cells_[5] = e.flags.acknowledged ? &yes_ : &no_;
    message_ = e.message;
  }
  // The columns the date takes; the date's text is then last_text_.
  int DateWidth(DateValue date) {
    // A list sorted by date has runs of one date: its text is made once.
    if (date != last_date_ || last_text_.empty()) {
      last_text_.clear();
      dates_.AppendTo(last_text_, date);
      last_date_ = date;
      last_width_ = DisplayWidth(last_text_);
    }
    return last_width_;
  }
  // Whether every date from the year 1000 on takes the same columns.
  bool DatesOfOneWidth() const { return dates_.FixedWidth(); }
  // Every cell but the date (column 1) is printable ASCII.
  const Cell& cell(int c) const { return *cells_[c]; }
  std::string_view date() const { return date_; }
  int width(int c) const { return c == 1 ? date_width_ : static_cast<int>(cells_[c]->size()); }
  std::string_view message() const { return message_; }

 private:
  DateValue today_;
  ShortDateFormatter dates_;
  const RepeatWordsList* repeats_;
  DateValue last_date_ = 0;
  std::string last_text_;
  int last_width_ = 0;
  Cell unreadable_[3];
  Cell yes_, no_, empty_;
  Cell number_, when_, kind_, warn_;
  const Cell* cells_[kColumns] = {};
  std::string_view date_;
  int date_width_ = 0;
  std::string problem_;
  std::string_view message_;
};

}  // namespace

void WritePlainTable(std::ostream& out, const EventViews& events, const RepeatWordsList* repeats) {
  Output output(out);
  Cell cell;
  for (const EventView& e : events) {
    cell.clear();
    AppendNumber(cell, e.number);
    cell += "\t";
    cell += WriteIsoDate(e.due_date);
    cell += "\t";
    AppendNumber(cell, e.warn_days);
    cell += "\t";
    output.Write(cell.view());
    const std::string* words = WordsOf(repeats, e.number);
    output.Write(words != nullptr ? std::string_view(*words) : KindText(e.flags));
    output.Write(e.flags.acknowledged ? "\tyes\t" : "\tno\t");
    output.Write(e.message);
    output.EndLine();
  }
  output.Flush();
}

void SortByDue(EventViews& events) {
  // Sorted as keys of (unreadable, date, place in the list), each unique,
  // so an unstable sort keeps file order for equal dates. Dates lie within
  // the years 1 to 9999, less than a million days either side of day 0.
  auto key = [](const EventView& e, size_t place) {
    const uint64_t date = e.problem != nullptr ? 0 : static_cast<uint64_t>(e.due_date + 1e6);
    return (uint64_t{e.problem != nullptr} << 63) | (date << 32) | place;
  };
  auto before = [](const EventView& a, const EventView& b) {
    if ((a.problem == nullptr) != (b.problem == nullptr)) return a.problem == nullptr;
    return a.problem == nullptr && a.due_date < b.due_date;
  };
  // A file kept in date order needs nothing more.
  if (std::is_sorted(events.begin(), events.end(), before)) return;
  std::vector<uint64_t, LargePageAllocator<uint64_t>> keys(events.size());
  for (size_t i = 0; i < events.size(); ++i) keys[i] = key(events[i], i);
  std::sort(keys.begin(), keys.end());
  // The views move into their sorted places within the array, cycle by
  // cycle, rather than into a second array: the pages of a second array are
  // fresh memory, which costs more to touch than the moves. A key whose
  // place has been filled is marked with a bit no key uses (dates take at
  // most 21 bits above the place's 32).
  constexpr uint64_t kPlaced = uint64_t{1} << 62;
  constexpr uint64_t kPlace = 0xFFFFFFFFu;
  for (size_t start = 0; start < keys.size(); ++start) {
    if (keys[start] & kPlaced) continue;
    const EventView held = events[start];
    size_t to = start;
    for (;;) {
      const size_t from = static_cast<size_t>(keys[to] & kPlace);
      keys[to] |= kPlaced;
      if (from == start) {
        events[to] = held;
        break;
      }
      events[to] = events[from];
      to = from;
    }
  }
}

void WriteEventTable(std::ostream& out, const EventViews& events, DateValue today,
                     const DateSettings& settings, const TableStyle& style,
                     const RepeatWordsList* repeats) {
  RowCells row(today, settings, repeats);
  int width[kColumns];
  for (int c = 0; c < kColumns; ++c) width[c] = DisplayWidth(kHeadings[c]);
  if (repeats != nullptr) {
    for (const auto& r : *repeats) width[3] = std::max(width[3], static_cast<int>(r.second.size()));
  }
  // Each column is as wide as its widest cell. Rather than make every row
  // twice, the widths come from the few rows that hold the widest cells:
  // the highest number, the earliest and latest dates (the widest When
  // texts lie at the ends of the range, and a short date form of numbers
  // has one width for every year from 1000 on), the lowest and highest
  // warning days, the widest kind, an acknowledged one and an unreadable
  // one.
  const EventView* widest[8] = {};
  bool all_dates_alike = row.DatesOfOneWidth();
  for (const EventView& e : events) {
    // Keeps e in slot when the slot is empty or e has more of what it holds.
    auto keep = [&widest, &e](int slot, auto more) {
      if (widest[slot] == nullptr || more(e, *widest[slot])) widest[slot] = &e;
    };
    auto never = [](const EventView&, const EventView&) { return false; };
    keep(0, [](const EventView& a, const EventView& b) { return a.number > b.number; });
    if (e.problem != nullptr) {
      keep(1, never);
      continue;
    }
    keep(2, [](const EventView& a, const EventView& b) { return a.due_date < b.due_date; });
    keep(3, [](const EventView& a, const EventView& b) { return a.due_date > b.due_date; });
    keep(4, [](const EventView& a, const EventView& b) { return a.warn_days < b.warn_days; });
    keep(5, [](const EventView& a, const EventView& b) { return a.warn_days > b.warn_days; });
    keep(6, [](const EventView& a, const EventView& b) {
      return KindText(a.flags).size() > KindText(b.flags).size();
    });
    keep(7, [](const EventView& a, const EventView&) { return a.flags.acknowledged; });
    if (e.due_date < kFirstDayOfYear1000) all_dates_alike = false;
  }
  for (const EventView* e : widest) {
    if (e == nullptr) continue;
    row.Fill(*e);
    for (int c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row.width(c));
  }
  if (!all_dates_alike) {
    for (const EventView& e : events) {
      if (e.problem == nullptr) width[1] = std::max(width[1], row.DateWidth(e.due_date));
    }
  }
  int message_width = 0;
  if (style.width > 0) {
    int fixed = 0;
    for (int c = 0; c < kColumns; ++c) fixed += width[c] + 2;
    message_width = std::max(kMinMessageWidth, style.width - fixed);
  }

  Output output(out);
  auto end_line = [&](std::string_view message, const char* colour) {
    if (message_width > 0) {
      text::WriteFitted(output, message, message_width);
    } else {
      output.Write(message);
    }
    if (colour != nullptr) output.Write(kReset);
    output.EndLine();
  };
  // Numbers line up on the right, words on the left.
  auto right = [](int c) { return c == 0 || c == 4; };
  for (int c = 0; c < kColumns; ++c) {
    text::WritePadded(output, kHeadings[c], DisplayWidth(kHeadings[c]), width[c], right(c));
    output.Spaces(2);
  }
  end_line(kHeadings[kColumns], nullptr);
  for (size_t i = 0; i < events.size(); ++i) {
    const EventView& e = events[i];
    // Sorted by date, the rows' messages lie all over the file's lines, and
    // reading each would wait for memory: the message some rows on is
    // asked for ahead, while this row is written.
    if (i + kMessagesAhead < events.size())
      __builtin_prefetch(events[i + kMessagesAhead].message.data());
    row.Fill(e);
    const char* colour = nullptr;
    if (style.colour) {
      if (e.problem != nullptr || e.due_date < today) {
        colour = kRed;
      } else if (e.due_date == today) {
        colour = kBold;
      }
    }
    if (colour != nullptr) output.Write(colour);
    for (int c = 0; c < kColumns; ++c) {
      if (c == 1) {
        text::WritePadded(output, row.date(), row.width(1), width[1], false);
        output.Spaces(2);
      } else {
        output.WriteCell(row.cell(c), width[c], right(c));
      }
    }
    end_line(row.message(), colour);
  }
  output.Flush();
}

std::string NoticeList(const std::vector<Notice>& notices) {
  // Each piece appended where it goes, so that a day of many notices makes
  // no string of its own per notice.
  std::string text;
  int number = 0;
  for (const Notice& notice : notices) {
    if (number > 0) text += '\n';
    text += "--- notice ";
    AppendNumber(text, ++number);
    text += notice.due_today ? " (due today) ---\n" : " ---\n";
    const size_t lines = text.size();
    text += notice.text;
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(lines), text.end(), '\r', '\n');
    text += '\n';
  }
  return text;
}

}  // namespace brimday
