/*
 * Creates private folders and replaces, reads and removes files in them with plain POSIX calls,
 * turning each reported failure into an Error that names the path. Writing first makes the folder
 * ready, then fills a temporary file beside the target and renames it into place. Reading opens
 * the file once and checks the open descriptor before taking any bytes; it does not look at the
 * folder's mode. The functions share no state, so what one call leaves for the next is only on
 * disk.
 */
#include "sync/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eventfile/error.h"

namespace brimday {

namespace {

// What mends every refused file: the setup writes both files anew.
constexpr char kRemedy[] = "; run brimday-events sync setup again to write it anew";

// The mask drops the file type bits, so st_mode 0100644 gives "0644".
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Takes the error number as a parameter because callers close and unlink in between, which may
// overwrite errno. The message names the final path, not the temporary one.
Error CannotCreate(const std::string& path, int error_number, Error::Kind kind) {
  return Error("cannot write " + path + ": " + std::strerror(error_number), kind, error_number)
      .AtPath(path);
}

Error Refused(const std::string& path, const std::string& why) {
  return Error(path + " is not used: " + why + kRemedy, Error::Kind::kCannotOpen).AtPath(path);
}

// A file descriptor closed when it goes.
struct Fd {
  // Negative when open failed; then there is nothing to close.
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// The search starts at index 1 to skip the root slash: "/a/b/c" makes "/a", then "/a/b", and the
// mkdir after the loop makes "/a/b/c". Parents that already exist keep their mode and owner
// unchecked; only the last folder is examined.
void MakePrivateFolder(const std::string& folder) {
  // Each missing folder on the way is made 0700, as the XDG rules ask for
  // the folders under the home.
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
    // A doubled slash, as in "/a//b", would only repeat the step before it.
    if (folder[at - 1] == '/') continue;
    const std::string step = folder.substr(0, at);
    if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error("cannot create the folder " + step + ": " + std::strerror(errno),
                  Error::Kind::kCannotCreate, errno);
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw Error("cannot create the folder " + folder + ": " + std::strerror(errno),
                Error::Kind::kCannotCreate, errno);
  }
  // EEXIST from mkdir also comes for a plain file, so what stands there is looked up. stat follows
  // a symbolic link, so a link to a folder counts as that folder.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    throw Error("cannot create the folder " + folder + ": " + std::strerror(errno),
                Error::Kind::kCannotCreate, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    throw Error("cannot create the folder " + folder + ": a file of that name is in the way",
                Error::Kind::kCannotCreate, EEXIST);
  }
  if (st.st_uid != ::geteuid()) {
    throw Error("the folder " + folder + " belongs to another user; it is not used",
                Error::Kind::kCannotCreate, EPERM);
  }
  // The folder is Brimday's own: what it holds is for this user alone.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    throw Error("cannot make the folder " + folder + " private: " + std::strerror(errno),
                Error::Kind::kCannotCreate, errno);
  }
}

void WritePrivateFile(const std::string& folder, const std::string& name,
                      const std::string& text) {
  MakePrivateFolder(folder);
  const std::string path = folder + "/" + name;
  std::string temp = folder + "/." + name + ".XXXXXX";
  // mkstemp makes the file 0600 whatever the umask.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw CannotCreate(path, errno, Error::Kind::kCannotCreate);
  // Usable only while fd is open. The caller's errno is copied into the parameter before close and
  // unlink run.
  const auto fail = [&](int error_number) {
    ::close(fd);
    ::unlink(temp.c_str());
    return CannotCreate(path, error_number, Error::Kind::kWriteError);
  };
  if (::fchmod(fd, 0600) != 0) throw fail(errno);
  // One write may take only part: of 10000 bytes, if 4096 go, the next starts at 4096 with 5904
  // left. Empty text skips the loop and gives an empty file.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write returning 0 sets no errno, so ENOSPC stands in for it.
    if (n <= 0) throw fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  // Must come before the rename, or a crash could leave the new name on a file whose bytes never
  // reached the disk.
  if (::fsync(fd) != 0) throw fail(errno);
  // Some file systems report a failed write only here. fail is not used, since it would close fd a
  // second time.
  if (::close(fd) != 0) {
    const int error_number = errno;
    ::unlink(temp.c_str());
    throw CannotCreate(path, error_number, Error::Kind::kWriteError);
  }
  // rename replaces whatever stands at the name, a symbolic link too,
  // without following it.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temp.c_str());
    throw CannotCreate(path, error_number, Error::Kind::kCannotCreate);
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::optional<std::string> ReadPrivateFile(const std::string& path, Privacy privacy) {
  // O_NONBLOCK keeps the open from waiting for a writer when a FIFO lies at path.
  Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    // O_NOFOLLOW gives ELOOP for a link at the last name; links among the folders before it are
    // still followed.
    if (errno == ELOOP) throw Refused(path, "it is a symbolic link");
    throw Error("cannot read " + path + ": " + std::strerror(errno), Error::Kind::kCannotOpen,
                errno)
        .AtPath(path);
  }
  struct stat st;
  // Asks the descriptor, not the path, so the file checked is the one read even if the name is
  // replaced meanwhile.
  if (::fstat(file.fd, &st) != 0) {
    throw Error("cannot read " + path + ": " + std::strerror(errno), Error::Kind::kCannotOpen,
                errno)
        .AtPath(path);
  }
  if (!S_ISREG(st.st_mode)) throw Refused(path, "it is not a regular file");
  if (st.st_uid != ::geteuid()) throw Refused(path, "it belongs to another user");
  // Mode 0664 & 022 is 020 and is refused. Mode 0644 passes here, but leaves 044 under the 077
  // mask below, so it is refused for a password.
  if ((st.st_mode & 022) != 0) {
    throw Refused(path, "others may change it (mode " + ModeText(st.st_mode) + ")");
  }
  if (privacy == Privacy::kNoOneElseReads && (st.st_mode & 077) != 0) {
    throw Refused(path, "others may read it (mode " + ModeText(st.st_mode) +
                            "), and it must be readable by you alone");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw Error("cannot read " + path + ": " + std::strerror(errno), Error::Kind::kCannotOpen,
                  errno)
          .AtPath(path);
    }
    // End of file; an empty file thus returns an empty string, not std::nullopt.
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// A missing file is no error, so it can be called without checking first. unlink removes a
// symbolic link itself, not its target.
bool RemovePrivateFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  throw Error("cannot remove " + path + ": " + std::strerror(errno), Error::Kind::kCannotCreate,
              errno)
      .AtPath(path);
}

}  // namespace brimday
