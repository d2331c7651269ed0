#ifndef BRIMDAY_EVENTFILE_WORKING_COPY_H_
#define BRIMDAY_EVENTFILE_WORKING_COPY_H_

#include <string>
#include <string_view>

namespace brimday {

// The event file's lines as a check holds them, indexed from 0. Lines are
// byte strings of any length and content except CR, LF and zero bytes.
// Besides its lines the copy remembers whether its text ends with a line
// break, which decides whether a save ends with CR LF.
//
// Deleting lines one after another while walking forward costs time linear in
// the number of lines.
class WorkingCopy {
 public:
  // Holds the single line "Memo1", as before any load.
  WorkingCopy();

  // The number of lines; a line break at the end of the text is no further line.
  int Count() const;
  // The text of line i; the empty text for any index past the last line.
  std::string Get(int i) const;
  // Replaces line i. Past the last line it does nothing, except that when the
  // text ends with a line break, Put(Count(), text) fills the empty line after
  // it (the text then no longer ends with a line break).
  void Put(int i, std::string_view text);
  // Removes line i with its line break. Removing the last of several lines
  // leaves the text ending with a line break; removing the only line leaves an
  // empty text. Past the last line it does nothing.
  void Delete(int i);

  // Makes raw the text of the copy: CR LF, lone CR and lone LF each end a
  // line, the text ends at its first zero byte, and a break at the very end
  // starts no further line.
  void SetText(std::string_view raw);
  // The lines joined by CR LF, with a final CR LF exactly when the text ends
  // with a line break.
  std::string Text() const;
  bool EndsWithBreak() const;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_WORKING_COPY_H_
