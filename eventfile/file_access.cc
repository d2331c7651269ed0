#include "eventfile/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "eventfile/event_file.h"

namespace brimday {
namespace internal {
namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kCannotCreate[] = "Cannot create file %s";

// Whether fd is a world-writable folder with the sticky bit, where others may
// plant names but not remove this user's.
bool SharedFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The kernel's limit on links followed for one name.
constexpr int kMaxLinks = 40;

std::string ReadLinkAt(int dir_fd, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir_fd, name.c_str(), &target[0], target.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

UniqueFd OpenFolder(int at, const std::string& folder) {
  return UniqueFd(::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

Error CannotOpen(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage(kCannotOpen, path), kind, error_number);
}

Error CannotCreate(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage(kCannotCreate, path), kind, error_number);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the links that name path, under the rule for shared folders.
// Throws "Cannot open file <path>" where a step fails.
Place Locate(const std::string& path) {
  Place place;
  place.dir = OpenFolder(AT_FDCWD, DirectoryOf(path));
  if (place.dir.get() < 0) throw CannotOpen(path);
  place.name = BaseNameOf(path);
  for (int links = 0;; ++links) {
    struct stat st;
    if (::fstatat(place.dir.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return place;
      throw CannotOpen(path);
    }
    if (!S_ISLNK(st.st_mode)) return place;
    if (links == kMaxLinks) throw CannotOpen(path, Error::Kind::kCannotOpen, ELOOP);
    struct stat folder;
    if (::fstat(place.dir.get(), &folder) != 0) throw CannotOpen(path);
    if (SharedFolder(folder)) {
      // Anyone may plant a link here: follow only the user's own or the
      // folder owner's, as the kernel's protected_symlinks does.
      if (st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) {
        throw CannotOpen(path, Error::Kind::kCannotOpen, EACCES);
      }
      place.through_shared_link = true;
    }
    const std::string target = ReadLinkAt(place.dir.get(), place.name);
    if (target.empty()) throw CannotOpen(path);
    UniqueFd next = OpenFolder(target[0] == '/' ? AT_FDCWD : place.dir.get(), DirectoryOf(target));
    if (next.get() < 0) throw CannotOpen(path);
    place.dir = std::move(next);
    place.name = BaseNameOf(target);
  }
}

int OpenRegular(const Place& place, const std::string& path, bool create) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(place.dir.get(), place.name.c_str(), flags);
  if (fd < 0 && errno == ENOENT && create) {
    // Creating through a link someone else may have planted would make a
    // file of their choosing.
    if (place.through_shared_link) throw CannotOpen(path, Error::Kind::kCannotCreate, EACCES);
    fd = ::openat(place.dir.get(), place.name.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) fd = ::openat(place.dir.get(), place.name.c_str(), flags);
    if (fd < 0) throw CannotOpen(path, Error::Kind::kCannotCreate);
  }
  if (fd < 0) return fd;
  UniqueFd guard(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw CannotOpen(path);
  if (S_ISDIR(st.st_mode)) throw CannotOpen(path, Error::Kind::kCannotOpen, EISDIR);
  if (!S_ISREG(st.st_mode)) throw CannotOpen(path, Error::Kind::kNotRegularFile, 0);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) throw CannotOpen(path);
  return guard.release();
}

std::string TempName(const std::string& prefix) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t random[6];
  if (::getentropy(random, sizeof random) != 0) {
    const uint64_t mix =
        static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(std::time(nullptr));
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<uint8_t>(mix >> (8 * i));
  }
  std::string name = prefix;
  for (uint8_t r : random) name += kChars[r % (sizeof kChars - 1)];
  return name;
}

void RemoveStaleTemporaries(int dir_fd, const std::string& prefix) {
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const UniqueFd fd(
        ::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    struct stat now;
    if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st)) {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

}  // namespace internal
}  // namespace brimday
