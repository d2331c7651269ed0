// Reading the event file: its lines from the first byte to the first zero
// byte, split and unscrambled a step at a time.
#include "eventfile/event_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/file_access.h"
#include "eventfile/pod_buffer.h"
#include "eventfile/scramble.h"

namespace brimday {
namespace {

using internal::CannotOpen;

constexpr uint64_t kMaxText = UINT32_MAX;

// How much a load reads at once.
constexpr size_t kReadStep = 256 << 10;

// How a load unscrambles each line. With the multiplier 0 the cipher is a
// fixed XOR of a line's first byte and another of the rest, which the load
// applies as it copies the bytes; otherwise it runs the cipher's loop.
WorkingCopy::Loader::LineTransform Unscrambling() {
  WorkingCopy::Loader::LineTransform transform;
  if (kCipherMultiplier == 0) {
    transform.first_xor = static_cast<unsigned char>(kCipherKey >> 8);
    transform.rest_xor = static_cast<unsigned char>(kCipherAddend >> 8);
  } else {
    transform.function = internal::UnscrambleBytes;
  }
  return transform;
}

// Whether fd holds a zero byte within its first limit bytes, read without
// keeping them; a hole in a sparse file reads as zeros.
bool ZeroWithin(int fd, uint64_t limit, const std::string& path) {
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  if (hole >= 0 && static_cast<uint64_t>(hole) < limit) return true;
  std::string buffer(kReadStep, '\0');
  for (uint64_t at = 0; at < limit;) {
    const ssize_t got = ::pread(fd, &buffer[0], buffer.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CannotOpen(path);
    if (got == 0) return false;
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(got), limit - at));
    if (std::memchr(buffer.data(), '\0', n) != nullptr) return true;
    at += static_cast<uint64_t>(got);
  }
  return false;
}

}  // namespace

off_t EventFile::LoadFrom(int fd, const std::string& path, WorkingCopy& copy) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw CannotOpen(path);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // A larger file still fits when its text ends at a zero byte in time.
  if (size > kMaxText && !ZeroWithin(fd, kMaxText, path)) throw CapacityError();

  try {
    // Read from the start until the end (the size is only a hint) or the
    // first zero byte, where the text ends: a file of zeros costs nothing
    // however large it is. A step at a time, each split into lines and
    // unscrambled as it comes: the file's bytes are never held whole beside
    // its lines, and never zero-filled.
    WorkingCopy::Loader loader(copy, Unscrambling(), static_cast<size_t>(std::min(size, kMaxText)));
    // No larger than the file (the size is only a hint, so a page more),
    // and a large one on large pages: a page fault or two instead of dozens.
    internal::PodBuffer<char> step;
    step.Resize(static_cast<size_t>(std::min<uint64_t>(kReadStep, size + 4096)));
    uint64_t have = 0;
    for (;;) {
      const ssize_t got = ::pread(fd, step.data(), step.size(), static_cast<off_t>(have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw CannotOpen(path);
      if (got == 0) break;
      have += static_cast<uint64_t>(got);
      if (!loader.Add(step.data(), static_cast<size_t>(got))) break;
      if (have > kMaxText) throw CapacityError();
    }
    loader.Finish();
    return loader.Ended() ? static_cast<off_t>(loader.TextSize()) : -1;
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
}

}  // namespace brimday
