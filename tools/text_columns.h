#ifndef BRIMDAY_TOOLS_TEXT_COLUMNS_H_
#define BRIMDAY_TOOLS_TEXT_COLUMNS_H_

// Text laid out in terminal columns, written fast: what the list's table is
// made of. A table of many rows is made in small cells that never allocate
// and sent on in pieces, so it costs neither an allocation per cell nor the
// memory of the whole table.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace brimday {

// The number of terminal columns text takes in the current locale (a byte
// that is no character counts as one).
int DisplayWidth(std::string_view text);

namespace text {

// A short text made in place, without allocating: one cell of a row. The
// cells made here are short by construction (a number, a When text, kind
// words, a series' rule in words, which has room for every weekday, an end
// date and its left-out days); what would not fit is cut.
class Cell {
 public:
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  void append(const char* begin, const char* end) {
    const size_t n = std::min(static_cast<size_t>(end - begin), sizeof data_ - size_);
    std::memcpy(data_ + size_, begin, n);
    size_ += n;
  }
  Cell& operator+=(std::string_view text) {
    append(text.data(), text.data() + text.size());
    return *this;
  }
  std::string_view view() const { return std::string_view(data_, size_); }
  // All kCapacity bytes may be read (those past size() are old text).
  const char* data() const { return data_; }
  static constexpr size_t kCapacity = 112;

 private:
  char data_[kCapacity] = {};
  size_t size_ = 0;
};

// Text sent to out in pieces of about kPiece bytes, so a table of any
// length takes this much memory. Flush() sends what is left.
class Output {
 public:
  static constexpr size_t kPiece = size_t{64} << 10;

  explicit Output(std::ostream& out)
      : out_(out), buffer_(new char[2 * kPiece]), capacity_(2 * kPiece) {}
  ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text) { std::memcpy(Room(text.size()), text.data(), text.size()); }
  void Spaces(size_t n) { std::memset(Room(n), ' ', n); }
  // Writes cell (printable ASCII, a column a byte) padded to width columns,
  // then the two spaces between columns. Copies of a fixed length, past
  // what is needed and overwritten by what follows, make this cost the same
  // for every cell.
  void WriteCell(const Cell& cell, int width, bool right) {
    constexpr size_t kMaxPad = 32;
    const size_t size = cell.size();
    const size_t pad = static_cast<size_t>(std::max(0, width - static_cast<int>(size)));
    if (pad > kMaxPad) {
      if (!right) Write(cell.view());
      Spaces(pad);
      if (right) Write(cell.view());
      Spaces(2);
      return;
    }
    if (Cell::kCapacity + kMaxPad + 2 > capacity_ - size_) Grow(Cell::kCapacity + kMaxPad + 2);
    char* at = buffer_.get() + size_;
    if (right) {
      std::memset(at, ' ', kMaxPad);
      std::memcpy(at + pad, cell.data(), Cell::kCapacity);
      at[pad + size] = ' ';
      at[pad + size + 1] = ' ';
    } else {
      std::memcpy(at, cell.data(), Cell::kCapacity);
      std::memset(at + size, ' ', kMaxPad + 2);
    }
    size_ += size + pad + 2;
  }
  // Ends a line: sends the text on once there is a piece of it.
  void EndLine() {
    *Room(1) = '\n';
    if (size_ >= kPiece) Flush();
  }
  void Flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }

 private:
  char* Room(size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* at = buffer_.get() + size_;
    size_ += n;
    return at;
  }
  // A line longer than a piece (a long message) makes the buffer longer.
  void Grow(size_t n) {
    const size_t capacity = std::max(capacity_ * 2, size_ + n);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t size_ = 0;
};

// Writes text cut so that it and an ellipsis take at most width columns.
void WriteFitted(Output& out, std::string_view text, int width);
// Writes text, of text_width columns, padded to width columns: the spaces
// before it when right, else after it.
void WritePadded(Output& out, std::string_view text, int text_width, int width, bool right);

}  // namespace text
}  // namespace brimday

#endif  // BRIMDAY_TOOLS_TEXT_COLUMNS_H_
