#include "eventfile/explain_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "eventfile/event_file.h"

namespace brimday {

namespace {

std::string Cause(const Error& e, const std::string& cause) {
  return std::string(e.what()) + ": " + cause;
}

// What a file of this mode is, as a person names it.
const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "another file";
}

// The folder a new file beside path (beside the file a symbolic link at
// path names) would be made in, as the user knows it.
std::string FolderOf(const std::string& path) {
  std::string folder = DirectoryOf(path);
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    folder = DirectoryOf(resolved);
    std::free(resolved);
  }
  if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
    folder = resolved;
    std::free(resolved);
  }
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why the folder part of path cannot be followed: the outermost of its
// folders that is missing, or the part of it that is no folder.
std::string WhyNoFolder(const std::string& path) {
  std::string folder = DirectoryOf(path);
  std::string above = DirectoryOf(folder);
  struct stat st;
  while (above != folder && ::stat(above.c_str(), &st) != 0) {
    folder = above;
    above = DirectoryOf(folder);
  }
  if (above != folder && !IsFolder(above)) return above + " is not a folder";
  if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return folder + " is not a folder";
  }
  return "there is no folder " + folder;
}

// What became of the file at path, which no longer names the file that was
// open, in the words of "the file was ... while it was open".
std::string WhatBecameOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "moved or removed";
  return std::string("replaced by ") + KindOfFile(st.st_mode);
}

std::string ExplainCannotOpen(const Error& e) {
  const std::string& path = e.path();
  switch (e.error_number()) {
    case 0:
    case EINVAL:
      return e.what();
    case ENOENT:
      if (IsFolder(DirectoryOf(path))) return path + " does not exist";
      return path + " does not exist: " + WhyNoFolder(path);
    case ENOTDIR:
      return Cause(e, WhyNoFolder(path));
    case EISDIR:
      return path + " is a directory, not an event file";
    default:
      return Cause(e, std::strerror(e.error_number()));
  }
}

}  // namespace

bool MissingFromItsFolder(const Error& e) {
  return e.kind() == Error::Kind::kCannotOpen && e.error_number() == ENOENT && !e.path().empty() &&
         IsFolder(DirectoryOf(e.path()));
}

std::string ExplainError(const Error& e) {
  if (!e.cause().empty()) return Cause(e, e.cause());
  switch (e.kind()) {
    case Error::Kind::kLockHeld:
      // Whoever holds it: another companion or window saving, or a check
      // whose notices are open; the wait was long enough for the first two.
      return Cause(e, "another program holds its lock; try again when it has finished");
    case Error::Kind::kWriteError:
      return e.error_number() == 0 ? e.what() : Cause(e, std::strerror(e.error_number()));
    default:
      break;
  }
  if (e.path().empty()) return e.what();
  const std::string& path = e.path();
  switch (e.kind()) {
    case Error::Kind::kCannotOpen:
      return ExplainCannotOpen(e);
    case Error::Kind::kCannotCreate:
      if (e.error_number() == ESTALE) {
        return Cause(
            e, "the file was " + WhatBecameOf(path) + " while it was open; nothing was written");
      }
      if (e.error_number() == 0) return e.what();
      return Cause(e, "cannot write in the folder " + FolderOf(path) + " (" +
                          std::strerror(e.error_number()) + ")");
    case Error::Kind::kReadOnly:
      return Cause(e, "the file is read-only");
    case Error::Kind::kNotRegularFile: {
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return Cause(e, std::string("it is ") + KindOfFile(st.st_mode) + ", not a regular file");
      }
      return Cause(e, "it is not a regular file");
    }
    default:
      return e.error_number() == 0 ? e.what() : Cause(e, std::strerror(e.error_number()));
  }
}

}  // namespace brimday
