#ifndef BRIMDAY_CALENDAR_ATOMIC_FILE_H_
#define BRIMDAY_CALENDAR_ATOMIC_FILE_H_

#include <string>
#include <string_view>

namespace brimday {

// A file written whole or not at all, in pieces: the text goes to a
// temporary file in the same folder, which Commit syncs and renames over
// path, so path holds either its old bytes or all that was written, never a
// part. A file already at path keeps its mode (a symbolic link there is
// followed); a new one is made readable by its owner alone. A writer
// destroyed before Commit (an error on the way) removes its temporary file
// and leaves path as it was. Errors throw Error (kCannotCreate,
// kNotRegularFile or kWriteError, with errno, concerning path).
class AtomicFileWriter {
 public:
  // Makes the temporary file.
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Adds text to what the file will hold.
  void Write(std::string_view text);
  // Puts what was written in path's place.
  void Commit();

 private:
  void Flush();
  void WriteOut(std::string_view text);

  std::string path_;    // as the caller named it, for errors
  std::string target_;  // path with its links resolved
  std::string temp_;
  unsigned mode_ = 0;
  int fd_ = -1;
  std::string buffer_;
};

// Writes text to path as one AtomicFileWriter does.
void WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_ATOMIC_FILE_H_
