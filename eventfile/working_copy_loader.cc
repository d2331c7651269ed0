// Loading a working copy: a text's pieces split into lines, the breaks of 64
// bytes found at once, each line's bytes copied straight into the copy's
// storage.
#include "eventfile/working_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr size_t kBlock = 64;  // bytes whose breaks one BreakMasks finds

// Sets bit i of *cr where block[i] is a CR and of *lf where it is an LF, for
// the kBlock bytes at block. Finding a whole block's breaks at once, rather
// than the next break after a line's start, lets the breaks of later lines be
// found while earlier lines are still being copied.
inline void BreakMasks(const char* block, uint64_t* cr, uint64_t* lf) {
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  uint64_t c = 0, l = 0;
  for (size_t i = 0; i < kBlock; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    c |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs))))
         << i;
    l |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs))))
         << i;
  }
  *cr = c;
  *lf = l;
#else
  uint64_t c = 0, l = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    c |= static_cast<uint64_t>(block[i] == '\r') << i;
    l |= static_cast<uint64_t>(block[i] == '\n') << i;
  }
  *cr = c;
  *lf = l;
#endif
}

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// Copies n bytes from in to out, XORed: the first 16 with first's lanes and
// the rest with rest's (each of rest's lanes the same). Whole blocks of 16
// are stored, so up to 15 bytes past out + n are written; they are read past
// in + n too, but only when in_end leaves room for them.
inline void CopyXored(const char* in, const char* in_end, char* out, size_t n, Bytes16 first,
                      Bytes16 rest) {
  size_t k = 0;
  Bytes16 xs = first;
  for (; k < n && static_cast<size_t>(in_end - in) - k >= 16; k += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, in + k, 16);
    bytes ^= xs;
    std::memcpy(out + k, &bytes, 16);
    xs = rest;
  }
  for (; k < n; ++k) out[k] = static_cast<char>(in[k] ^ (k < 16 ? first[k] : rest[0]));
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
  const unsigned char rest_xor = transform_.rest_xor;
  // Each line's bytes are XORed as they are copied, its first byte as the
  // first of a copy that starts the line. Built once: building one costs as
  // much as a short line's copy.
  Bytes16 rest_xors;
  for (int i = 0; i < 16; ++i) rest_xors[i] = rest_xor;
  Bytes16 first_xors = rest_xors;
  first_xors[0] = transform_.first_xor;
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
    // Walk the breaks of each block of the piece in turn; at each one that
    // ends a line, copy the line's bytes since the last break to the arena,
    // XORed, and end the line. Locals, not the members, hold where things
    // stand, since a store through a char pointer could change any member as
    // far as the compiler knows.
    const char* const end = data + size;
    char* base = arena.data();
    size_t to = arena.size();
    size_t line_start = line_start_;
    size_t lines = offsets.size();
    uint32_t* line_offsets = offsets.data();
    uint8_t* line_lengths = lengths.data();
    const bool inline_end = transform_.function == nullptr && table_room;
    size_t next = in;        // the first byte not yet copied, or the break's end
    uint64_t cr_before = 0;  // the byte before this block is a CR: 1
    for (size_t block = in; block < size; block += kBlock) {
      uint64_t cr, lf;
      if (size - block >= kBlock) {
        BreakMasks(data + block, &cr, &lf);
      } else {
        // The piece's last bytes, padded with bytes that are no break.
        char last[kBlock] = {};
        std::memcpy(last, data + block, size - block);
        BreakMasks(last, &cr, &lf);
      }
      // An LF right after a CR ends no line: the CR before it did.
      uint64_t ends = cr | (lf & ~((cr << 1) | cr_before));
      cr_before = cr >> 63;
      while (ends != 0) {
        const size_t at = block + static_cast<size_t>(__builtin_ctzll(ends));
        ends &= ends - 1;
        const size_t n = at - next;
        CopyXored(data + next, end, base + to, n, to == line_start ? first_xors : rest_xors,
                  rest_xors);
        to += n;
        next = at + 1;
        if ((cr >> (at - block)) & 1) {
          if (next == size) {
            pending_cr_ = true;
          } else if (data[next] == '\n') {
            ++next;
          }
        }
        const size_t length = to - line_start;
        if (length < kLongLine && inline_end) {
          // EndLine's common case, inline: a short line, room in the table.
          line_offsets[lines] = static_cast<uint32_t>(line_start);
          line_lengths[lines] = static_cast<uint8_t>(length);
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
          line_offsets = offsets.data();
          line_lengths = lengths.data();
          if (arena.capacity() - to < size - next + 16) {
            Room(size - next);
            base = arena.data();
          }
        }
      }
    }
    // The bytes after the last break open a line the next piece goes on.
    if (next < size) {
      CopyXored(data + next, end, base + to, size - next, to == line_start ? first_xors : rest_xors,
                rest_xors);
      to += size - next;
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
  // The line's bytes were XORed as they were copied.
  if (length > 0 && transform_.function != nullptr) {
    transform_.function(arena.data() + start, arena.data() + start, length);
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
