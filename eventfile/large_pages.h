#ifndef BRIMDAY_EVENTFILE_LARGE_PAGES_H_
#define BRIMDAY_EVENTFILE_LARGE_PAGES_H_

// Memory for the few large arrays a program builds over a whole event file
// (one entry per event, say). Filling fresh memory costs a page fault per
// 4 KiB page, and on virtual machines a fault costs more than the copying
// itself; a block of a few MiB placed on 2 MiB boundaries and marked for
// large pages takes one fault per 2 MiB instead. Address space is cheap:
// only the pages written are ever backed, so a caller may reserve for the
// most it could need.

#include <cstddef>
#include <new>

namespace brimday {

// At least bytes of memory, on a large-page boundary when bytes is large
// (256 KiB or more), else from malloc. Throws std::bad_alloc. Give it back
// with FreeLarge and the same bytes.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block, size_t bytes) noexcept;

// An allocator for standard containers whose big arrays should be large
// blocks (std::vector<T, LargePageAllocator<T>>); small ones come from malloc.
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: converting, as allocators are
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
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
