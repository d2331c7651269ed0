#include "eventfile/working_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "eventfile/error.h"

namespace brimday {
namespace {

constexpr uint64_t kMaxArena = UINT32_MAX;

}  // namespace

Error CapacityError() { return Error("Text exceeds memo capacity", Error::Kind::kCapacity); }

WorkingCopy::WorkingCopy() { SetText("Memo1"); }

int WorkingCopy::Count() const { return static_cast<int>(table_.size() - GapLength()); }

std::string_view WorkingCopy::Line(int i) const {
  if (i < 0 || i >= Count()) return {};
  const Span& span = SpanAt(static_cast<size_t>(i));
  return std::string_view(arena_.data() + span.offset, span.length);
}

std::string WorkingCopy::Get(int i) const { return std::string(Line(i)); }

void WorkingCopy::Put(int i, std::string_view text) {
  const int count = Count();
  if (i < 0 || i > count || (i == count && !ends_with_break_)) return;
  if (text.size() > kMaxArena) throw CapacityError();
  // text may be a view into arena_ (from Line); appending could move it.
  const char* arena_begin = arena_.data();
  if (text.data() >= arena_begin && text.data() < arena_begin + arena_.size()) {
    const std::string own(text);
    Put(i, own);
    return;
  }

  if (i < count) {
    Span& span = SpanAt(static_cast<size_t>(i));
    if (text.size() <= span.length) {
      if (!text.empty()) std::memcpy(&arena_[span.offset], text.data(), text.size());
      live_bytes_ -= span.length - text.size();
      span.length = static_cast<uint32_t>(text.size());
      return;
    }
  } else if (table_.size() - GapLength() >= static_cast<size_t>(INT_MAX)) {
    throw CapacityError();
  }

  // The text goes to the end of arena_. Drop unused bytes first when they
  // outweigh the used ones, or when the arena would otherwise overflow.
  if (arena_.size() - live_bytes_ > live_bytes_ + 65536 ||
      arena_.size() + text.size() > kMaxArena) {
    Compact();
  }
  if (arena_.size() + text.size() > kMaxArena) throw CapacityError();
  const Span fresh{static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(text.size())};
  arena_.append(text.data(), text.size());
  live_bytes_ += text.size();
  if (i < count) {
    Span& span = SpanAt(static_cast<size_t>(i));
    live_bytes_ -= span.length;
    span = fresh;
  } else {
    Append(fresh);
    ends_with_break_ = false;
  }
}

void WorkingCopy::Delete(int i) { DeleteRange(i, 1); }

void WorkingCopy::DeleteRange(int first, int count) {
  const int lines = Count();
  if (first < 0 || first >= lines || count <= 0) return;
  const size_t n = static_cast<size_t>(std::min(count, lines - first));
  if (n == static_cast<size_t>(lines)) {
    // The only line, or all of them: an empty text.
    arena_.clear();
    arena_.shrink_to_fit();
    table_.clear();
    gap_begin_ = gap_end_ = 0;
    live_bytes_ = 0;
    ends_with_break_ = false;
    return;
  }
  MoveGap(static_cast<size_t>(first));
  for (size_t k = 0; k < n; ++k) live_bytes_ -= table_[gap_end_ + k].length;
  gap_end_ += n;
  if (static_cast<size_t>(first) + n == static_cast<size_t>(lines)) ends_with_break_ = true;
}

void WorkingCopy::MoveGap(size_t pos) {
  const size_t gap = GapLength();
  if (gap == 0) {
    gap_begin_ = gap_end_ = pos;
    return;
  }
  if (pos < gap_begin_) {
    std::memmove(&table_[pos + gap], &table_[pos], (gap_begin_ - pos) * sizeof(Span));
  } else if (pos > gap_begin_) {
    std::memmove(&table_[gap_begin_], &table_[gap_end_], (pos - gap_begin_) * sizeof(Span));
  }
  gap_begin_ = pos;
  gap_end_ = pos + gap;
}

void WorkingCopy::Append(Span span) {
  MoveGap(static_cast<size_t>(Count()));
  if (gap_begin_ < gap_end_) {
    table_[gap_begin_++] = span;
  } else {
    table_.push_back(span);
    gap_begin_ = gap_end_ = table_.size();
  }
}

void WorkingCopy::Compact() {
  std::string fresh;
  fresh.reserve(static_cast<size_t>(live_bytes_));
  const size_t lines = static_cast<size_t>(Count());
  for (size_t i = 0; i < lines; ++i) {
    Span& span = SpanAt(i);
    const auto offset = static_cast<uint32_t>(fresh.size());
    fresh.append(arena_, span.offset, span.length);
    span.offset = offset;
  }
  arena_.swap(fresh);
}

void WorkingCopy::SetText(std::string_view raw) {
  const size_t zero = raw.find('\0');
  if (zero != std::string_view::npos) raw = raw.substr(0, zero);
  if (raw.size() > kMaxArena) throw CapacityError();
  TakeText(std::string(raw));
}

void WorkingCopy::TakeText(std::string raw) {
  const void* zero = std::memchr(raw.data(), '\0', raw.size());
  if (zero != nullptr) raw.resize(static_cast<size_t>(static_cast<const char*>(zero) - raw.data()));
  if (raw.size() > kMaxArena) throw CapacityError();

  const std::string_view text(raw);
  const size_t size = text.size();
  // Count first, so the table is allocated once at its final size.
  size_t lines = 0;
  for (size_t p = 0; p < size; ++p) {
    const size_t brk = LineBreakLength(text, p);
    if (brk == 0) continue;
    ++lines;
    p += brk - 1;
  }
  const bool ends_with_break = size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r');
  if (size > 0 && !ends_with_break) ++lines;
  if (lines > static_cast<size_t>(INT_MAX)) throw CapacityError();

  std::vector<Span> table;
  table.reserve(lines);
  size_t start = 0;
  for (size_t p = 0; p < size; ++p) {
    const size_t brk = LineBreakLength(text, p);
    if (brk == 0) continue;
    table.push_back(Span{static_cast<uint32_t>(start), static_cast<uint32_t>(p - start)});
    p += brk - 1;
    start = p + 1;
  }
  if (start < size) {
    table.push_back(Span{static_cast<uint32_t>(start), static_cast<uint32_t>(size - start)});
  }

  uint64_t live = 0;
  for (const Span& span : table) live += span.length;
  arena_ = std::move(raw);
  table_ = std::move(table);
  gap_begin_ = gap_end_ = table_.size();
  live_bytes_ = live;
  ends_with_break_ = ends_with_break;
}

void WorkingCopy::SetLines(const std::vector<std::string>& lines, bool ends_with_break) {
  if (lines.size() > static_cast<size_t>(INT_MAX)) throw CapacityError();
  uint64_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  if (bytes > kMaxArena) throw CapacityError();

  std::string arena;
  arena.reserve(static_cast<size_t>(bytes));
  std::vector<Span> table;
  table.reserve(lines.size());
  for (const std::string& line : lines) {
    table.push_back(Span{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(line.size())});
    arena += line;
  }
  arena_ = std::move(arena);
  table_ = std::move(table);
  gap_begin_ = gap_end_ = table_.size();
  live_bytes_ = bytes;
  ends_with_break_ = ends_with_break && !lines.empty();
}

std::string WorkingCopy::Text() const {
  const int lines = Count();
  std::string text;
  text.reserve(static_cast<size_t>(live_bytes_) + 2 * static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += "\r\n";
    text += Line(i);
  }
  if (ends_with_break_ && lines > 0) text += "\r\n";
  return text;
}

bool WorkingCopy::EndsWithBreak() const { return ends_with_break_; }

}  // namespace brimday
