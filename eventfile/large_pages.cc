/*
 * Hands out blocks from two sources, chosen by size alone: malloc below kLargeBlock, anonymous
 * mappings from there up. Nothing stored with a block tells its source, so growing and freeing
 * work it out again from the byte count the caller passes back.
 */
#include "eventfile/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace brimday {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

bool IsLarge(size_t bytes) { return bytes >= kLargeBlock; }

size_t RoundToLargePages(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

// Marks the whole large pages inside a block. Advice only: without large
// pages the block still works, page by page.
void Advise(void* block, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void* AllocateLarge(size_t& bytes) noexcept {
  if (!IsLarge(bytes)) return std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes > SIZE_MAX / 2) return nullptr;
  const size_t length = RoundToLargePages(bytes);
  // Map a large page more than needed, then give back what lies before the
  // first boundary and after the block.
  const size_t mapped = length + kLargePage;
  void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(map);
  // A 2 MiB request maps 4 MiB; if that starts at 3 MiB, aligned is 4 MiB and 1 MiB is given back
  // at each end.
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  if (aligned > start) ::munmap(map, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
  Advise(reinterpret_cast<void*>(aligned), length);
  bytes = length;
  return reinterpret_cast<void*>(aligned);
}

void* ReallocateLarge(void* block, size_t old_bytes, size_t& new_bytes) noexcept {
  if (block == nullptr) return AllocateLarge(new_bytes);
  // Never shrinks; reporting old_bytes keeps the caller's count on the side of kLargeBlock that
  // matches the block's source.
  if (new_bytes <= old_bytes) {
    new_bytes = old_bytes;
    return block;
  }
  if (!IsLarge(new_bytes)) return std::realloc(block, new_bytes);
  // A malloc block cannot be remapped, so it is copied once into a mapping, and freed only after
  // that mapping exists.
  if (!IsLarge(old_bytes)) {
    void* grown = AllocateLarge(new_bytes);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, old_bytes);
    std::free(block);
    return grown;
  }
  if (new_bytes > SIZE_MAX / 2) return nullptr;
  const size_t length = RoundToLargePages(new_bytes);
  void* grown = ::mremap(block, RoundToLargePages(old_bytes), length, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) return nullptr;
  Advise(grown, length);
  new_bytes = length;
  return grown;
}

// Rounding again finds the mapped length whether bytes is the rounded size or the one first asked
// for: 3 MiB and 4 MiB both unmap 4 MiB.
void FreeLarge(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (IsLarge(bytes)) {
    ::munmap(block, RoundToLargePages(bytes));
  } else {
    std::free(block);
  }
}

}  // namespace brimday
