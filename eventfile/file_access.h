#ifndef BRIMDAY_EVENTFILE_FILE_ACCESS_H_
#define BRIMDAY_EVENTFILE_FILE_ACCESS_H_

// How the event file reaches the file system without being led astray:
// symbolic links followed under the rule for shared folders, opens that
// never block and take only regular files, folder descriptors for the save,
// and the temporary files of saves. For the event file's own sources only
// (event_file.cc, event_file_load.cc, event_file_save.cc).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "eventfile/error.h"

namespace brimday {
namespace internal {

// Error("Cannot open file <path>") and Error("Cannot create file <path>"),
// concerning path.
Error CannotOpen(const std::string& path, Error::Kind kind = Error::Kind::kCannotOpen,
                 int error_number = errno);
Error CannotCreate(const std::string& path, Error::Kind kind = Error::Kind::kCannotCreate,
                   int error_number = errno);

// A file descriptor, closed when the object goes unless released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where an event file lies once every symbolic link naming it is followed:
// its folder, held open, and its name there (which may be missing).
struct Place {
  UniqueFd dir;
  std::string name;
  bool through_shared_link = false;  // a link in a shared folder led here
};

// Resolves path a part at a time, following each symbolic link met, in a
// folder on the way or at the file's own name, to the file itself (or to the
// missing name a dangling link leads to). In a world-writable sticky folder
// a link is followed only when its owner is this user or the folder's owner
// (the kernel's protected_symlinks rule). Throws Error("Cannot open file
// <path>") (kCannotOpen) where a step fails: EACCES for a link the rule
// refuses, ELOOP after 40 links, ENOTDIR for a part on the way that is no
// folder, or the errno of the call that failed.
Place Locate(const std::string& path);

// Opens the file at place for reading, never blocking (a FIFO would) and
// never following a link that appeared since it was located; only a regular
// file is an event file. With create, a missing file is made with mode 0600.
// Returns -1 with errno set when the open fails; throws when the name holds
// something that is no regular file.
int OpenRegular(const Place& place, const std::string& path, bool create);

// A fresh name for the temporary file of a save of the file name:
// ".<name>.brimday-save-" and six random letters and digits.
std::string TempName(const std::string& name);

// Removes from the folder the temporary files that killed saves of the file
// name left behind, and nothing else: names of exactly TempName's form that
// are this user's regular files with no other name, last written over ten
// seconds ago, and held locked by no process (a save locks its temporary
// file as soon as it has made it, and holds it until it ends). Nothing here
// is needed for the save, so every failure is passed over.
void RemoveStaleTemporaries(int dir_fd, const std::string& name);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_FILE_ACCESS_H_
