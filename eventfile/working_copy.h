#ifndef BRIMDAY_EVENTFILE_WORKING_COPY_H_
#define BRIMDAY_EVENTFILE_WORKING_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/pod_buffer.h"

namespace brimday {

// The length of the line break that starts at text[pos]: 2 for CR LF, 1 for a
// lone CR or a lone LF, 0 for any other byte. The file's one rule for where a
// line ends.
inline size_t LineBreakLength(std::string_view text, size_t pos) {
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Error("Text exceeds memo capacity"): a text beyond what a working copy holds.
Error CapacityError();

// The event file's lines as a check holds them, indexed from 0. Each line is
// one entry, whatever its length; Put stores its text as one line whatever
// bytes it holds, but only lines free of CR, LF and zero bytes come back
// unchanged through Text() and SetText(). Besides its lines the copy remembers
// whether its text ends with a line break, which decides whether a save ends
// with CR LF.
//
// Deleting lines one after another while walking forward costs time linear in
// the number of lines. The copy holds its lines' bytes, without line breaks,
// in one buffer of at most 4 GiB, plus five bytes a line (four for a line of
// 255 bytes or more); beyond that an operation throws Error("Text exceeds memo
// capacity") and leaves the copy as it was.
class WorkingCopy {
 public:
  class Loader;

  // Holds the single line "Memo1", as before any load: the copy a check
  // loads the event file into (a load replaces every line).
  WorkingCopy();
  // Holds no lines at all: the copy of no file.
  static WorkingCopy NoLines() { return WorkingCopy(Empty{}); }

  // The number of lines; a line break at the end of the text is no further line.
  int Count() const { return static_cast<int>(offsets_.size() - GapLength()); }
  // The text of line i; the empty text for any index past the last line.
  std::string Get(int i) const { return std::string(Line(i)); }
  // Like Get, without a copy: valid until the copy next changes.
  std::string_view Line(int i) const {
    if (i < 0 || i >= Count()) return {};
    const size_t p = Physical(static_cast<size_t>(i));
    return std::string_view(arena_.data() + offsets_[p], LengthAt(p));
  }
  // Replaces line i. Past the last line it does nothing, except that when the
  // text ends with a line break, Put(Count(), text) fills the empty line after
  // it (the text then no longer ends with a line break).
  void Put(int i, std::string_view text);
  // Removes line i with its line break. Removing the last of several lines
  // leaves the text ending with a line break; removing the only line leaves an
  // empty text. Past the last line it does nothing.
  void Delete(int i);
  // Does what count calls of Delete(first) would do (lines past the last one
  // are not there to remove).
  void DeleteRange(int first, int count);

  // Makes raw the text of the copy: CR LF, lone CR and lone LF each end a
  // line, the text ends at its first zero byte, and a break at the very end
  // starts no further line.
  void SetText(std::string_view raw);
  // Makes lines the copy's lines, each kept byte for byte, with a final line
  // break when ends_with_break (and lines is not empty).
  void SetLines(const std::vector<std::string>& lines, bool ends_with_break);
  // Adds lines after the copy's last line, each kept byte for byte, the
  // first on a line of its own; the text then ends with a line break (unless
  // lines is empty, which changes nothing). Costs the new lines, not the
  // copy's.
  void AppendLines(const std::vector<std::string>& lines);
  // The lines joined by CR LF, with a final CR LF exactly when the text ends
  // with a line break.
  std::string Text() const;
  bool EndsWithBreak() const { return ends_with_break_; }
  // Calls f(line) with the view Line(i) gives for every line in order, a
  // loop the compiler can keep in registers. f must not change the copy.
  template <typename F>
  void ForEachLine(F&& f) const {
    const char* const arena = arena_.data();
    const uint32_t* const offsets = offsets_.data();
    const uint8_t* const lengths = lengths_.data();
    const size_t runs[2][2] = {{0, gap_begin_}, {gap_end_, offsets_.size()}};
    for (const auto& run : runs) {
      for (size_t p = run[0]; p < run[1]; ++p) {
        size_t length = lengths[p];
        if (length == kLongLine) {
          uint32_t long_length;
          std::memcpy(&long_length, arena + offsets[p] - kPrefix, kPrefix);
          length = long_length;
        }
        f(std::string_view(arena + offsets[p], length));
      }
    }
  }
  // The bytes every Line view lies in, along with bytes of no line (replaced
  // texts, long lines' lengths). Valid until the copy next changes.
  std::string_view Storage() const { return std::string_view(arena_.data(), arena_.size()); }
  // Where the storage may be read up to: beyond Storage(), for code that
  // reads a word at a time past a line's end.
  const char* StorageEnd() const { return arena_.data() + arena_.capacity(); }
  // The 1-based line on which the text last given (SetText, a Loader) ended
  // at a zero byte: the line the zero byte stood on; 0 when the text held
  // none or the copy's lines were set since.
  int ZeroByteLine() const { return zero_byte_line_; }

 private:
  // The length code of a line of this many bytes or more: its length then
  // stands in the four bytes before its text.
  static constexpr uint8_t kLongLine = 255;
  static constexpr size_t kPrefix = sizeof(uint32_t);
  // The most bytes the arena holds.
  static constexpr uint64_t kMaxArena = UINT32_MAX;

  struct Empty {};
  explicit WorkingCopy(Empty) {}

  size_t GapLength() const { return gap_end_ - gap_begin_; }
  size_t Physical(size_t i) const { return i < gap_begin_ ? i : i + GapLength(); }
  size_t LengthAt(size_t p) const {
    if (lengths_[p] != kLongLine) return lengths_[p];
    uint32_t length;
    std::memcpy(&length, arena_.data() + offsets_[p] - kPrefix, kPrefix);
    return length;
  }
  // The bytes of arena_ the line at physical index p takes, prefix included.
  size_t StoredSize(size_t p) const {
    return LengthAt(p) + (lengths_[p] == kLongLine ? kPrefix : 0);
  }
  // Adds n bytes at data to the end of arena_ as a line's text, after its
  // length when it is long; returns the text's offset and sets code to its
  // length code. The caller has checked the arena's limit.
  uint32_t Store(const char* data, size_t n, uint8_t& code);
  void MoveGap(size_t pos);
  void Append(uint32_t offset, uint8_t code);
  void Compact();

  // Every line's bytes, plus bytes no line uses any more (replaced texts)
  // until the next compaction.
  internal::PodBuffer<char> arena_;
  // The line table as a gap buffer of two arrays, each line's text offset
  // in arena_ and its length code (the length itself below kLongLine):
  // entries [gap_begin_, gap_end_) are unused. The gap follows deletions, so
  // deleting while walking forward moves each entry at most once.
  internal::PodBuffer<uint32_t> offsets_;
  internal::PodBuffer<uint8_t> lengths_;
  size_t gap_begin_ = 0;
  size_t gap_end_ = 0;
  uint64_t live_bytes_ = 0;  // bytes of arena_ that lines use
  bool ends_with_break_ = false;
  int zero_byte_line_ = 0;
};

// Whether a and b hold the same lines, compared without copying any.
bool SameLines(const WorkingCopy& a, const WorkingCopy& b);

// Builds a copy's text from consecutive pieces, as SetText would from their
// concatenation, without ever holding the text itself: each line's bytes go
// straight to the copy's arena, so loading a file costs its lines, not the
// file twice. Each line can be transformed on the way (unscrambled). The copy
// keeps its old lines until Finish.
class WorkingCopy::Loader {
 public:
  // What happens to each line's bytes: either each byte is XORed with
  // first_xor when it is the line's first and with rest_xor otherwise (done
  // as the bytes are copied), or, when function is set, function is applied
  // to the whole line in place once it is complete (in and out are the same
  // n bytes). The default changes nothing.
  struct LineTransform {
    void (*function)(const char* in, char* out, size_t n) = nullptr;
    unsigned char first_xor = 0;
    unsigned char rest_xor = 0;
  };

  // expected_size: the text's likely length, to allocate once (a hint).
  Loader(WorkingCopy& copy, LineTransform transform, size_t expected_size = 0);
  explicit Loader(WorkingCopy& copy) : Loader(copy, LineTransform()) {}

  // Adds the next size bytes of the text. Returns false once the text has
  // ended at a zero byte: the bytes from it on are not part of the text.
  // Throws CapacityError() when the lines no longer fit.
  bool Add(const char* data, size_t size);
  // Makes the text added so far the copy's text.
  void Finish();
  // Whether the text has ended at a zero byte, and how many bytes came
  // before it (all bytes added so far when it has not).
  bool Ended() const { return ended_; }
  uint64_t TextSize() const { return text_size_; }

 private:
  // Room for n more bytes in the arena, within its limit, and 16 more for
  // the copy loop's whole-block stores.
  void Room(size_t n);
  void EndLine();

  WorkingCopy& target_;
  WorkingCopy built_{Empty{}};
  LineTransform transform_;
  size_t line_start_ = 0;  // where the open line's bytes start in the arena
  bool pending_cr_ = false;  // the last piece ended with CR: skip an LF next
  bool any_text_ = false;
  bool ended_ = false;  // a zero byte was seen
  uint64_t text_size_ = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_WORKING_COPY_H_
