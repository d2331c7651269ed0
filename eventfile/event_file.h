#ifndef BRIMDAY_EVENTFILE_EVENT_FILE_H_
#define BRIMDAY_EVENTFILE_EVENT_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "eventfile/working_copy.h"

namespace brimday {

// True when path names something that is there and not a directory
// (following symbolic links): a missing name, a dangling link and a directory
// are no event file. Whatever else the name holds (a FIFO, a symbolic link
// loop, a name the user may not look up) counts as there, so that opening it
// reports why it is no event file instead of passing for a missing one.
bool EventFileExists(const std::string& path);

// The folder part of path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);

// Reads the file at path into copy and unscrambles every line, without
// taking its lock: a save replaces the file by rename, so a reader sees a
// whole old file or a whole new one. Opens it as EventFile's constructor does
// and throws as it and Load do (a missing file: kCannotOpen with errno
// ENOENT).
void ReadEventFile(const std::string& path, WorkingCopy& copy);

// How long a run that changes the event file waits for the lock another
// holds before it gives up: a companion or the event window saving holds it
// for a moment, a check for as long as its notices are open.
inline constexpr double kLockWaitSeconds = 2.0;

// What an event file does its work through. The defaults are the real
// system; tests put their own in place, each file having its own options.
struct EventFileOptions {
  // Writes size bytes at data to fd, as ::write does: returns how many it
  // stored, or -1 with errno set. Save writes the temporary file through it;
  // empty means ::write.
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  // The size of the buffer Save streams through (at least 16).
  size_t save_buffer_size = 256 << 10;
  // How long opening waits for a lock another process holds before it
  // gives up (kLockWaitSeconds for a run that changes the file); 0: not at
  // all.
  double lock_wait_seconds = 0;
};

// An event file held under an exclusive advisory lock, from load to save, so
// two runs at once cannot overwrite each other's changes.
//
// The path is resolved once, when the file is opened: every symbolic link
// on it, whether it names the file or a folder on the way, is followed to the
// file itself, whose folder is held open, and a save replaces the file in
// that folder whatever happens to the path meanwhile. In a world-writable
// sticky folder (such as /tmp) a link is followed only when its owner is this
// user or the folder's owner, as the kernel's protected_symlinks does, and no
// file is created through a dangling link there.
class EventFile {
 public:
  enum class IfMissing { kFail, kCreate };

  // Opens path and takes its lock at once. Throws Error("Cannot open file
  // <path>") when it cannot be opened (kind kCannotOpen, with the errno where
  // a call failed: EISDIR for a directory, ELOOP for a symbolic link loop,
  // EACCES for a link the rule above refuses), names something other than a
  // regular file (kNotRegularFile; the open never blocks on a FIFO), cannot
  // be created (kCannotCreate) or another process holds the lock (kLockHeld)
  // still after options.lock_wait_seconds. With kCreate a missing file is
  // first created empty with mode 0600.
  explicit EventFile(std::string path, IfMissing if_missing = IfMissing::kFail,
                     EventFileOptions options = {});
  ~EventFile();  // releases the lock
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;

  // Reads the file into copy and unscrambles every line. The text ends at
  // the file's first zero byte: reading stops there, and Save writes the
  // bytes from it on back as they are. Throws Error("Cannot open file
  // <path>") (kCannotOpen) when it cannot be read and Error("Text exceeds
  // memo capacity") (kCapacity) when the text does not fit (over 4 GiB).
  void Load(WorkingCopy& copy);

  // Scrambles every line of copy and writes it over the file atomically: a
  // temporary file in the file's folder, named ".<name>.brimday-save-XXXXXX"
  // and locked while it is written, flushed, synced, with the old permission
  // bits, renamed over it. Temporary files that killed saves left behind are
  // removed first, and only those (see internal::RemoveStaleTemporaries). After a Load that met a
  // zero byte, the file's bytes from that zero byte on follow the copy's text unchanged. The copy
  // itself keeps its plain lines. Before any byte is written, every scrambled
  // line is checked to read back; one that would not raises Error("Line <n>
  // cannot be stored in the event file: its scrambled form holds a line break
  // or a zero byte") (kUnstorableLine, line n, counting from 1), and nothing
  // is written. A file this process may not write is not replaced: "Cannot
  // create file <path>" of kind kReadOnly. A path that no longer names the
  // locked file (replaced or moved by someone who does not take the lock),
  // before anything is written or just before the rename, refuses with
  // "Cannot create file <path>" (kCannotCreate, ESTALE). On any other
  // failure the old file is left byte for byte and the temporary file
  // removed: "Cannot create file <path>" (kCannotCreate: no file could be
  // made or put in place beside it) or "Stream write error" (kWriteError),
  // each with its errno. The lock passes to the new file, so it is held
  // until destruction.
  void Save(WorkingCopy& copy);

  const std::string& path() const { return path_; }

 private:
  friend void ReadEventFile(const std::string& path, WorkingCopy& copy);
  // Reads the open file fd into copy, up to its first zero byte, and
  // unscrambles every line. Returns the offset of that zero byte, or -1.
  static off_t LoadFrom(int fd, const std::string& path, WorkingCopy& copy);
  // One attempt at opening and locking path: sets dir_fd_, name_ and fd_.
  void OpenAndLock(IfMissing if_missing);

  std::string path_;
  EventFileOptions options_;
  int dir_fd_ = -1;   // the folder the file lies in, once links are followed
  std::string name_;  // the file's name in that folder
  int fd_ = -1;
  // Where the file's first zero byte lies, as Load found it; -1 for none.
  off_t tail_at_ = -1;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_EVENT_FILE_H_
