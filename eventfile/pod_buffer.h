#ifndef BRIMDAY_EVENTFILE_POD_BUFFER_H_
#define BRIMDAY_EVENTFILE_POD_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "eventfile/large_pages.h"

namespace brimday {
namespace internal {

// A growable array of plain values for the working copy's large buffers.
// Unlike std::vector or std::string it leaves new elements uninitialised
// (a load fills them at once, so zero-filling would only cost time and page
// faults), and its blocks come from large_pages.h: a large one has large
// pages throughout and grows by remapping its pages instead of copying
// them, so growing never holds two copies at once.
template <typename T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  ~PodBuffer() { FreeLarge(data_, bytes_); }
  PodBuffer(const PodBuffer& other) { Append(other.data_, other.size_); }
  PodBuffer& operator=(const PodBuffer& other) {
    if (this != &other) {
      PodBuffer copy(other);
      Swap(copy);
    }
    return *this;
  }
  PodBuffer(PodBuffer&& other) noexcept { Swap(other); }
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    PodBuffer gone(std::move(other));
    Swap(gone);
    return *this;
  }
  void Swap(PodBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(bytes_, other.bytes_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  // Room for n elements in all, without initialising them. Throws
  // std::bad_alloc when there is no memory for them.
  void Reserve(size_t n) {
    if (n <= capacity_) return;
    if (n > SIZE_MAX / 2 / sizeof(T)) throw std::bad_alloc();
    size_t bytes = n * sizeof(T);
    void* grown = ReallocateLarge(data_, bytes_, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    bytes_ = bytes;
    capacity_ = bytes / sizeof(T);
  }
  // Adds n uninitialised elements at the end and returns the first of them.
  T* Grow(size_t n) {
    if (n > capacity_ - size_) {
      if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
      Reserve(std::max(size_ + n, capacity_ + capacity_ / 2 + 16));
    }
    T* at = data_ + size_;
    size_ += n;
    return at;
  }
  void Append(const T* values, size_t n) {
    if (n > 0) std::memcpy(Grow(n), values, n * sizeof(T));
  }
  void PushBack(T value) { *Grow(1) = value; }
  // Makes the buffer n elements long; elements it gains are uninitialised.
  void Resize(size_t n) {
    Reserve(n);
    size_ = n;
  }
  // Drops every element and gives the memory back.
  void Release() {
    FreeLarge(data_, bytes_);
    data_ = nullptr;
    size_ = capacity_ = bytes_ = 0;
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t bytes_ = 0;  // the block's size, as large_pages.h gave it
};

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_POD_BUFFER_H_
