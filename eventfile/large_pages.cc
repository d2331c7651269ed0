#include "eventfile/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace brimday {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{256} << 10;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes < kLargeBlock) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  if (bytes > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
  const size_t length = RoundUp(bytes, kPage);
  // Map a large page more than needed, then give back what lies before the
  // first boundary and after the block.
  const size_t mapped = length + kLargePage;
  void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(map);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  if (aligned > start) ::munmap(map, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
  // Advice only: without large pages the block still works, page by page.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlock) {
    std::free(block);
    return;
  }
  ::munmap(block, RoundUp(bytes, kPage));
}

}  // namespace brimday
