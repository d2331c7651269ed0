#include "eventfile/working_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "eventfile/error.h"

namespace brimday {
namespace {

constexpr uint64_t kMaxArena = UINT32_MAX;

}  // namespace

Error CapacityError() { return Error("Text exceeds memo capacity", Error::Kind::kCapacity); }

WorkingCopy::WorkingCopy() { SetText("Memo1"); }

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
  MoveGap(static_cast<size_t>(first));
  for (size_t k = 0; k < n; ++k) live_bytes_ -= StoredSize(gap_end_ + k);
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
    std::memmove(&offsets_[pos + gap], &offsets_[pos], (gap_begin_ - pos) * sizeof(uint32_t));
    std::memmove(&lengths_[pos + gap], &lengths_[pos], gap_begin_ - pos);
  } else if (pos > gap_begin_) {
    std::memmove(&offsets_[gap_begin_], &offsets_[gap_end_], (pos - gap_begin_) * sizeof(uint32_t));
    std::memmove(&lengths_[gap_begin_], &lengths_[gap_end_], pos - gap_begin_);
  }
  gap_begin_ = pos;
  gap_end_ = pos + gap;
}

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
  fresh.Reserve(static_cast<size_t>(live_bytes_));
  const size_t lines = static_cast<size_t>(Count());
  for (size_t i = 0; i < lines; ++i) {
    const size_t p = Physical(i);
    const size_t prefix = lengths_[p] == kLongLine ? kPrefix : 0;
    fresh.Append(arena_.data() + offsets_[p] - prefix, LengthAt(p) + prefix);
    offsets_[p] = static_cast<uint32_t>(fresh.size() - LengthAt(p));
  }
  arena_.Swap(fresh);
}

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
    Append(offset, code);
  }
  live_bytes_ += need;
  ends_with_break_ = true;
}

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
  text.reserve(static_cast<size_t>(live_bytes_) + 2 * static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += "\r\n";
    text += Line(i);
  }
  if (ends_with_break_ && lines > 0) text += "\r\n";
  return text;
}

WorkingCopy::Loader::Loader(WorkingCopy& copy, LineTransform transform, size_t expected_size)
    : target_(copy), transform_(transform) {
  try {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(expected_size, kMaxArena));
    built_.arena_.Reserve(size + 16);
    // Room for lines of four bytes on average: only what the lines use is
    // ever touched, so a generous guess costs address space, not memory, and
    // spares growing the table line by line.
    built_.offsets_.Reserve(size / 4 + 16);
    built_.lengths_.Reserve(size / 4 + 16);
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
}

namespace {

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

Bytes16 Splat(unsigned char b) {
  Bytes16 v;
  for (int i = 0; i < 16; ++i) v[i] = b;
  return v;
}

// The index of the first CR or LF among the 16 bytes, 16 when there is none.
inline size_t FirstBreak(Bytes16 bytes) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");
  const Bytes16 breaks = reinterpret_cast<Bytes16>(bytes == Splat('\r')) |
                         reinterpret_cast<Bytes16>(bytes == Splat('\n'));
  uint64_t halves[2];
  std::memcpy(halves, &breaks, 16);
  if (halves[0] != 0) return static_cast<size_t>(__builtin_ctzll(halves[0])) >> 3;
  if (halves[1] != 0) return 8 + (static_cast<size_t>(__builtin_ctzll(halves[1])) >> 3);
  return 16;
}

}  // namespace

bool WorkingCopy::Loader::Add(const char* data, size_t size) {
  if (ended_) return false;
  if (const void* zero = std::memchr(data, '\0', size)) {
    size = static_cast<size_t>(static_cast<const char*>(zero) - data);
    ended_ = true;
  }
  text_size_ += size;
  if (size == 0) return !ended_;
  any_text_ = true;
  size_t in = 0;
  if (pending_cr_) {
    pending_cr_ = false;
    if (data[0] == '\n') in = 1;
  }
  internal::PodBuffer<char>& arena = built_.arena_;
  internal::PodBuffer<uint32_t>& offsets = built_.offsets_;
  internal::PodBuffer<uint8_t>& lengths = built_.lengths_;
  const Bytes16 rest_xor = Splat(transform_.rest_xor);
  try {
    Room(size - in);
    // Room in the table for every line this piece can end, so the loop
    // below appends without checking; a table near its limit takes the
    // careful way line by line.
    const size_t most_lines = offsets.size() + (size - in) + 1;
    const bool table_room = most_lines <= static_cast<size_t>(INT_MAX);
    if (table_room && most_lines > offsets.capacity()) {
      const size_t grown = std::max(most_lines, offsets.capacity() + offsets.capacity() / 2);
      offsets.Reserve(grown);
      lengths.Reserve(grown);
    }
    // Copy every byte but the breaks to the arena, XORed, 16 at a time, and
    // end a line at each break. The stores may run up to 16 bytes past a
    // break; the next line's bytes overwrite them. Locals, not the members,
    // hold where things stand, since a store through a char pointer could
    // change any member as far as the compiler knows.
    const char* from = data + in;
    const char* const end = data + size;
    char* base = arena.data();
    size_t to = arena.size();
    size_t line_start = line_start_;
    size_t lines = offsets.size();
    while (from < end) {
      size_t n;
      for (;;) {
        if (end - from < 16) {
          n = 0;
          while (from + n < end && from[n] != '\r' && from[n] != '\n') {
            base[to + n] = static_cast<char>(from[n] ^ transform_.rest_xor);
            ++n;
          }
          break;
        }
        Bytes16 bytes;
        std::memcpy(&bytes, from, 16);
        const Bytes16 xored = bytes ^ rest_xor;
        std::memcpy(base + to, &xored, 16);
        n = FirstBreak(bytes);
        if (n < 16) break;
        from += 16;
        to += 16;
      }
      from += n;
      to += n;
      if (from == end) break;
      const size_t length = to - line_start;
      if (length < kLongLine && transform_.function == nullptr && table_room) {
        // EndLine's common case, inline: a short line, room in the table.
        if (length > 0)
          base[line_start] ^= static_cast<char>(transform_.first_xor ^ transform_.rest_xor);
        offsets[lines] = static_cast<uint32_t>(line_start);
        lengths[lines] = static_cast<uint8_t>(length);
        ++lines;
        line_start = to;
      } else {
        arena.Resize(to);
        offsets.Resize(lines);
        lengths.Resize(lines);
        line_start_ = line_start;
        EndLine();
        // A long line's length took room, which may have moved the arena.
        base = arena.data();
        to = arena.size();
        line_start = line_start_;
        lines = offsets.size();
        if (arena.capacity() - to < static_cast<size_t>(end - from) + 16) {
          Room(static_cast<size_t>(end - from));
          base = arena.data();
        }
      }
      if (*from++ == '\r') {
        if (from == end) {
          pending_cr_ = true;
        } else if (*from == '\n') {
          ++from;
        }
      }
    }
    arena.Resize(to);
    offsets.Resize(lines);
    lengths.Resize(lines);
    line_start_ = line_start;
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
  return !ended_;
}

void WorkingCopy::Loader::Room(size_t n) {
  internal::PodBuffer<char>& arena = built_.arena_;
  if (n + kPrefix > kMaxArena - arena.size()) throw CapacityError();
  arena.Reserve(arena.size() + n + 16);
}

void WorkingCopy::Loader::EndLine() {
  internal::PodBuffer<char>& arena = built_.arena_;
  size_t start = line_start_;
  const size_t length = arena.size() - start;
  if (length > 0) {
    arena[start] ^= static_cast<char>(transform_.first_xor ^ transform_.rest_xor);
    if (transform_.function != nullptr) {
      transform_.function(arena.data() + start, arena.data() + start, length);
    }
  }
  uint8_t code = static_cast<uint8_t>(length);
  if (length >= kLongLine) {
    // Rare: move the text on to make room for its length before it.
    arena.Grow(kPrefix);
    std::memmove(arena.data() + start + kPrefix, arena.data() + start, length);
    const auto length32 = static_cast<uint32_t>(length);
    std::memcpy(arena.data() + start, &length32, kPrefix);
    start += kPrefix;
    code = kLongLine;
  }
  if (built_.offsets_.size() >= static_cast<size_t>(INT_MAX)) throw CapacityError();
  built_.offsets_.PushBack(static_cast<uint32_t>(start));
  built_.lengths_.PushBack(code);
  line_start_ = arena.size();
}

void WorkingCopy::Loader::Finish() {
  try {
    // Bytes after the last break make one more line; a break at the very end
    // starts none.
    const bool line_open = built_.arena_.size() > line_start_;
    built_.ends_with_break_ = any_text_ && !line_open;
    if (line_open) EndLine();
    // The zero byte stands on the last line, or on the line a final break
    // opens (the first line of an empty text).
    const int lines = static_cast<int>(built_.offsets_.size());
    built_.zero_byte_line_ = !ended_ ? 0 : line_open ? lines : lines + 1;
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
  built_.gap_begin_ = built_.gap_end_ = built_.offsets_.size();
  built_.live_bytes_ = built_.arena_.size();
  target_ = std::move(built_);
  built_ = WorkingCopy(Empty{});
}

}  // namespace brimday
