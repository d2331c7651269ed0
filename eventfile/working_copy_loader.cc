// Loading a working copy: a text's pieces split into lines, 16 bytes at a
// time, straight into the copy's storage.
#include "eventfile/working_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "eventfile/error.h"

namespace brimday {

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
