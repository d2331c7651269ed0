#ifndef BRIMDAY_EVENTFILE_LARGE_PAGES_H_
#define BRIMDAY_EVENTFILE_LARGE_PAGES_H_

// Memory for the large arrays a program builds over a whole event file (its
// lines, one entry per event). Filling fresh memory costs a page fault per
// 4 KiB page, and on virtual machines a fault costs more than the copying
// itself; a block that starts and ends on 2 MiB boundaries and is marked
// for large pages takes one fault per 2 MiB instead. Address space is
// cheap: only the pages written are ever backed, so a caller may reserve
// for the most it could need.

#include <cstddef>
#include <new>

namespace brimday {

// The size from which a block is given large pages.
inline constexpr size_t kLargeBlock = size_t{256} << 10;

// A block of at least bytes. One of kLargeBlock or more is mapped afresh
// from the system (memory malloc has held before may lack large pages),
// starts on a large page and is marked for them, and bytes is rounded up
// to whole large pages; a smaller one comes from malloc. nullptr when there
// is no memory. Give it back with FreeLarge, or grow it with
// ReallocateLarge, with the bytes it was given.
void* AllocateLarge(size_t& bytes) noexcept;
// Grows (or keeps) a block of old_bytes from AllocateLarge to at least
// new_bytes, keeping its contents; a large block is moved by remapping its
// pages, never copied. nullptr, with the block left as it was, when there
// is no memory.
void* ReallocateLarge(void* block, size_t old_bytes, size_t& new_bytes) noexcept;
void FreeLarge(void* block, size_t bytes) noexcept;

// An allocator for standard containers whose arrays may be large
// (std::vector<T, LargePageAllocator<T>>).
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: converting, as allocators are
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    size_t bytes = n * sizeof(T);
    void* block = AllocateLarge(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const LargePageAllocator<U>&) const {
    return false;
  }
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_LARGE_PAGES_H_
