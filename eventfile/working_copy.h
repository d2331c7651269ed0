#ifndef BRIMDAY_EVENTFILE_WORKING_COPY_H_
#define BRIMDAY_EVENTFILE_WORKING_COPY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/error.h"

namespace brimday {

class EventFile;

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
// the number of lines. The copy holds its text in one buffer of at most 4 GiB;
// beyond that an operation throws Error("Text exceeds memo capacity") and
// leaves the copy as it was.
class WorkingCopy {
 public:
  // Holds the single line "Memo1", as before any load.
  WorkingCopy();

  // The number of lines; a line break at the end of the text is no further line.
  int Count() const;
  // The text of line i; the empty text for any index past the last line.
  std::string Get(int i) const;
  // Like Get, without a copy: valid until the copy next changes.
  std::string_view Line(int i) const;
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
  // SetText without a second copy of the text: raw becomes the copy's buffer.
  void TakeText(std::string raw);
  // Makes lines the copy's lines, each kept byte for byte, with a final line
  // break when ends_with_break (and lines is not empty).
  void SetLines(const std::vector<std::string>& lines, bool ends_with_break);
  // The lines joined by CR LF, with a final CR LF exactly when the text ends
  // with a line break.
  std::string Text() const;
  bool EndsWithBreak() const;

 private:
  friend class EventFile;

  // Where a line's bytes lie in arena_.
  struct Span {
    uint32_t offset;
    uint32_t length;
  };

  size_t GapLength() const { return gap_end_ - gap_begin_; }
  size_t Physical(size_t i) const { return i < gap_begin_ ? i : i + GapLength(); }
  Span& SpanAt(size_t i) { return table_[Physical(i)]; }
  const Span& SpanAt(size_t i) const { return table_[Physical(i)]; }
  void MoveGap(size_t pos);
  void Append(Span span);
  void Compact();

  // Every line's bytes, plus bytes no line uses any more (line breaks of the
  // loaded text, replaced texts) until the next compaction.
  std::string arena_;
  // The line table as a gap buffer: entries [gap_begin_, gap_end_) are unused.
  // The gap follows deletions, so deleting while walking forward moves each
  // entry at most once.
  std::vector<Span> table_;
  size_t gap_begin_ = 0;
  size_t gap_end_ = 0;
  uint64_t live_bytes_ = 0;  // bytes of arena_ that lines use
  bool ends_with_break_ = false;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_WORKING_COPY_H_
