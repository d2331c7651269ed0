// The working copy's lines: a table of offsets into one arena, kept as a gap
// buffer, and the edits on it.
#include "eventfile/working_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "eventfile/error.h"

namespace brimday {

// Edits text as a table of lines, where each entry holds an offset and a one-byte length code into
// a shared arena. A line's place in the text is its table position, so replacing a line can append
// its new bytes to the arena and repoint the entry, and deleting one just widens the table's gap.
// Both leave dead bytes behind; live_bytes_ counts the rest, and Put and AppendLines use it to
// decide when to compact. Whole-text loads build a second copy and move it in at the end.
Error CapacityError() { return Error("Text exceeds memo capacity", Error::Kind::kCapacity); }

// The Loader that SetText uses builds its own copy through the Empty constructor, so this does not
// recurse.
WorkingCopy::WorkingCopy() { SetText("Memo1"); }

// The returned offset is that of the text, never of the prefix. With 1000 bytes in the arena, a
// 300-byte line puts its length at 1000 to 1003 and its text at 1004, with code 255; a 254-byte
// line starts at 1000 with code 254.
uint32_t WorkingCopy::Store(const char* data, size_t n, uint8_t& code) {
  if (n >= kLongLine) {
    const auto length = static_cast<uint32_t>(n);
    arena_.Append(reinterpret_cast<const char*>(&length), kPrefix);
    code = kLongLine;
  } else {
    code = static_cast<uint8_t>(n);
  }
  const auto offset = static_cast<uint32_t>(arena_.size());
  arena_.Append(data, n);
  return offset;
}

void WorkingCopy::Put(int i, std::string_view text) {
  const int count = Count();
  if (i < 0 || i > count || (i == count && !ends_with_break_)) return;
  if (text.size() > kMaxArena) throw CapacityError();
  // text may be a view into arena_ (from Line); growing it could move it.
  const char* arena_begin = arena_.data();
  // The in-place memcpy below also needs this, since source and target could overlap. The
  // recursion goes one level deep, as own lies outside the arena.
  if (text.size() > 0 && text.data() >= arena_begin && text.data() < arena_begin + arena_.size()) {
    const std::string own(text);
    Put(i, own);
    return;
  }

  if (i < count) {
    const size_t p = Physical(static_cast<size_t>(i));
    const size_t old = LengthAt(p);
    // In place when it fits; a long line keeps its length prefix.
    if (text.size() <= old && (text.size() < kLongLine || lengths_[p] == kLongLine)) {
      // Taken off before the length changes and added back after. Cutting a 300-byte line to 10
      // bytes subtracts 304 and adds 10, leaving 294 dead bytes.
      live_bytes_ -= StoredSize(p);
      if (!text.empty()) std::memcpy(arena_.data() + offsets_[p], text.data(), text.size());
      if (text.size() >= kLongLine) {
        const auto length = static_cast<uint32_t>(text.size());
        std::memcpy(arena_.data() + offsets_[p] - kPrefix, &length, kPrefix);
      } else {
        lengths_[p] = static_cast<uint8_t>(text.size());
      }
      live_bytes_ += StoredSize(p);
      return;
    }
  } else if (offsets_.size() - GapLength() >= static_cast<size_t>(INT_MAX)) {
    throw CapacityError();
  }

  // The text goes to the end of arena_. Drop unused bytes first when they
  // outweigh the used ones, or when the arena would otherwise overflow.
  const size_t need = text.size() + (text.size() >= kLongLine ? kPrefix : 0);
  // The 65536 margin keeps small copies from compacting often: with 10,000 live bytes, more than
  // 75,536 must be dead.
  if (arena_.size() - live_bytes_ > live_bytes_ + 65536 || arena_.size() + need > kMaxArena) {
    Compact();
  }
  if (arena_.size() + need > kMaxArena) throw CapacityError();
  if (i == count) {
    // Room for the new entry first, so a failure leaves the copy as it was.
    offsets_.Reserve(offsets_.size() + 1);
    lengths_.Reserve(lengths_.size() + 1);
  }
  uint8_t code;
  const uint32_t offset = Store(text.data(), text.size(), code);
  live_bytes_ += need;
  if (i < count) {
    const size_t p = Physical(static_cast<size_t>(i));
    // StoredSize reads the old offset and code, so this must precede the two assignments.
    live_bytes_ -= StoredSize(p);
    offsets_[p] = offset;
    lengths_[p] = code;
  } else {
    Append(offset, code);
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
    arena_.Release();
    offsets_.Release();
    lengths_.Release();
    gap_begin_ = gap_end_ = 0;
    live_bytes_ = 0;
    ends_with_break_ = false;
    return;
  }
  // With the gap starting at first, the doomed entries begin at gap_end_, and widening the gap
  // over them removes them. Their text stays in the arena as dead bytes.
  MoveGap(static_cast<size_t>(first));
  for (size_t k = 0; k < n; ++k) live_bytes_ -= StoredSize(gap_end_ + k);
  gap_end_ += n;
  // The line now last keeps the break that separated it from the removed ones.
  if (static_cast<size_t>(first) + n == static_cast<size_t>(lines)) ends_with_break_ = true;
}

void WorkingCopy::MoveGap(size_t pos) {
  const size_t gap = GapLength();
  if (gap == 0) {
    gap_begin_ = gap_end_ = pos;
    return;
  }
  // Entries between pos and the gap slide across it; the ranges may overlap, hence memmove. With
  // the gap at [5, 7) and pos 3, entries 3 and 4 move to 5 and 6, and the gap becomes [3, 5).
  if (pos < gap_begin_) {
    std::memmove(&offsets_[pos + gap], &offsets_[pos], (gap_begin_ - pos) * sizeof(uint32_t));
    std::memmove(&lengths_[pos + gap], &lengths_[pos], gap_begin_ - pos);
  } else if (pos > gap_begin_) {
    std::memmove(&offsets_[gap_begin_], &offsets_[gap_end_], (pos - gap_begin_) * sizeof(uint32_t));
    std::memmove(&lengths_[gap_begin_], &lengths_[gap_end_], pos - gap_begin_);
  }
  gap_begin_ = pos;
  gap_end_ = pos + gap;
}

// Leaves live_bytes_ and ends_with_break_ to the caller.
void WorkingCopy::Append(uint32_t offset, uint8_t code) {
  MoveGap(static_cast<size_t>(Count()));
  if (gap_begin_ < gap_end_) {
    offsets_[gap_begin_] = offset;
    lengths_[gap_begin_] = code;
    ++gap_begin_;
  } else {
    offsets_.PushBack(offset);
    lengths_.PushBack(code);
    gap_begin_ = gap_end_ = offsets_.size();
  }
}

void WorkingCopy::Compact() {
  internal::PodBuffer<char> fresh;
  // Reserving the exact total first means no allocation can fail once offsets_ is partly
  // rewritten.
  fresh.Reserve(static_cast<size_t>(live_bytes_));
  const size_t lines = static_cast<size_t>(Count());
  for (size_t i = 0; i < lines; ++i) {
    const size_t p = Physical(i);
    const size_t prefix = lengths_[p] == kLongLine ? kPrefix : 0;
    fresh.Append(arena_.data() + offsets_[p] - prefix, LengthAt(p) + prefix);
    // LengthAt still reads a long line's prefix from the old arena through the old offset here, so
    // arena_ is swapped only after the loop.
    offsets_[p] = static_cast<uint32_t>(fresh.size() - LengthAt(p));
  }
  arena_.Swap(fresh);
}

// The old lines stay until Finish, so raw may be a view into this copy.
void WorkingCopy::SetText(std::string_view raw) {
  Loader loader(*this, Loader::LineTransform(), raw.size());
  loader.Add(raw.data(), raw.size());
  loader.Finish();
}

void WorkingCopy::SetLines(const std::vector<std::string>& lines, bool ends_with_break) {
  if (lines.size() > static_cast<size_t>(INT_MAX)) throw CapacityError();
  uint64_t bytes = 0;
  for (const std::string& line : lines) {
    bytes += line.size() + (line.size() >= kLongLine ? kPrefix : 0);
  }
  if (bytes > kMaxArena) throw CapacityError();

  WorkingCopy built{Empty{}};
  built.arena_.Reserve(static_cast<size_t>(bytes));
  built.offsets_.Reserve(lines.size());
  built.lengths_.Reserve(lines.size());
  for (const std::string& line : lines) {
    uint8_t code;
    built.offsets_.PushBack(built.Store(line.data(), line.size(), code));
    built.lengths_.PushBack(code);
  }
  built.gap_begin_ = built.gap_end_ = built.offsets_.size();
  built.live_bytes_ = bytes;
  built.ends_with_break_ = ends_with_break && !lines.empty();
  *this = std::move(built);
}

void WorkingCopy::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  const size_t count = static_cast<size_t>(Count());
  // Subtracting avoids an overflow in the sum; the limit exists because Count returns an int.
  if (lines.size() > static_cast<size_t>(INT_MAX) - count) throw CapacityError();
  uint64_t need = 0;
  for (const std::string& line : lines) {
    need += line.size() + (line.size() >= kLongLine ? kPrefix : 0);
  }
  if (need > kMaxArena) throw CapacityError();
  if (arena_.size() - live_bytes_ > live_bytes_ + 65536 || arena_.size() + need > kMaxArena) {
    Compact();
  }
  if (arena_.size() + need > kMaxArena) throw CapacityError();
  // Every allocation first, so a failure leaves the copy as it was.
  try {
    arena_.Reserve(arena_.size() + static_cast<size_t>(need));
    const size_t entries = offsets_.size() + lines.size();
    offsets_.Reserve(entries);
    lengths_.Reserve(entries);
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
  for (const std::string& line : lines) {
    uint8_t code;
    const uint32_t offset = Store(line.data(), line.size(), code);
    // Uses up any gap before growing the table: with a gap of 3, five new lines fill it and add
    // two entries.
    Append(offset, code);
  }
  live_bytes_ += need;
  ends_with_break_ = true;
}

// A final line break is not compared, so "a" and "a\r\n" count as the same.
bool SameLines(const WorkingCopy& a, const WorkingCopy& b) {
  const int count = a.Count();
  if (b.Count() != count) return false;
  for (int i = 0; i < count; ++i) {
    if (a.Line(i) != b.Line(i)) return false;
  }
  return true;
}

std::string WorkingCopy::Text() const {
  const int lines = Count();
  std::string text;
  // An upper bound, since live_bytes_ includes long lines' prefixes.
  text.reserve(static_cast<size_t>(live_bytes_) + 2 * static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += "\r\n";
    text += Line(i);
  }
  if (ends_with_break_ && lines > 0) text += "\r\n";
  return text;
}

}  // namespace brimday
