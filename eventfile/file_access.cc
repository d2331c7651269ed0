#include "eventfile/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>

#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

namespace brimday {
namespace internal {
namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kCannotCreate[] = "Cannot create file %s";

// Whether a folder is world-writable with the sticky bit, where others may
// plant names but not remove this user's.
bool SharedFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The kernel's limit on links followed for one name.
constexpr int kMaxLinks = 40;

// The target of the symbolic link fd (opened with O_PATH | O_NOFOLLOW), read
// from the link that fd holds, whatever happens to its name meanwhile.
bool ReadLink(int fd, std::string& target) {
  target.assign(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(fd, "", &target[0], target.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return true;
    }
    target.resize(target.size() * 2);
  }
}

// The parts of path between its slashes, last first, so that the next part
// to resolve is at the back; an empty last part stands for a final slash.
void PushParts(const std::string& path, std::vector<std::string>& parts) {
  size_t end = path.size();
  bool last = true;
  for (;;) {
    const size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    // Repeated slashes, and a final one when more parts were already
    // waiting, name nothing.
    if (begin < end || (last && parts.empty())) {
      parts.push_back(path.substr(begin, end - begin));
    }
    last = false;
    if (slash == std::string::npos) return;
    end = slash;
  }
}

UniqueFd OpenRoot() { return UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

Error CannotOpen(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage(kCannotOpen, path), kind, error_number).AtPath(path);
}

Error CannotCreate(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage(kCannotCreate, path), kind, error_number).AtPath(path);
}

// Walks path a part at a time from a folder held open, never letting the
// kernel follow a link: each link met, whether it names the file or a folder
// on the way, is judged by the rule for shared folders before its target is
// read from the link itself. A name swapped meanwhile is met as what it is
// now, and judged as that.
Place Locate(const std::string& path) {
  std::vector<std::string> parts;
  PushParts(path, parts);
  Place place;
  place.dir = !path.empty() && path[0] == '/'
                  ? OpenRoot()
                  : UniqueFd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (place.dir.get() < 0) throw CannotOpen(path);
  int links = 0;
  while (!parts.empty()) {
    std::string name = std::move(parts.back());
    parts.pop_back();
    const bool last = parts.empty();
    UniqueFd next;
    if (!last) {
      // A folder on the way; O_DIRECTORY also has an automounted one
      // mounted. O_NOFOLLOW leaves a link unfollowed: the open fails, and
      // the link is looked at below.
      next = UniqueFd(
          ::openat(place.dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() >= 0) {
        place.dir = std::move(next);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) throw CannotOpen(path);
    }
    next = UniqueFd(::openat(place.dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (errno == ENOENT && last) {
        place.name = std::move(name);
        return place;
      }
      throw CannotOpen(path);
    }
    struct stat st;
    if (::fstat(next.get(), &st) != 0) throw CannotOpen(path);
    if (!S_ISLNK(st.st_mode)) {
      if (!last) throw CannotOpen(path, Error::Kind::kCannotOpen, ENOTDIR);
      place.name = std::move(name);
      return place;
    }
    if (++links > kMaxLinks) throw CannotOpen(path, Error::Kind::kCannotOpen, ELOOP);
    struct stat folder;
    if (::fstat(place.dir.get(), &folder) != 0) throw CannotOpen(path);
    if (SharedFolder(folder)) {
      // Anyone may plant a link here: follow only the user's own or the
      // folder owner's, as the kernel's protected_symlinks does.
      if (st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) {
        throw CannotOpen(path, Error::Kind::kCannotOpen, EACCES);
      }
      // A missing file is not made at the end of such a link (see
      // OpenRegular); a folder's link only leads to where the walk goes on.
      if (last) place.through_shared_link = true;
    }
    std::string target;
    if (!ReadLink(next.get(), target) || target.empty()) throw CannotOpen(path);
    PushParts(target, parts);
    if (target[0] == '/') {
      place.dir = OpenRoot();
      if (place.dir.get() < 0) throw CannotOpen(path);
    }
  }
  throw CannotOpen(path, Error::Kind::kCannotOpen, ENOENT);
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

namespace {

// A save's temporary file is named "." + the file's name + "." + this marker
// + six characters of kTempChars, so that nobody's own file beside the event
// file (".Events.Dat.backup", ".Events.Dat.2026-1") is ever taken for one.
constexpr char kTempMarker[] = "brimday-save-";
constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempRandom = 6;

// How old a temporary file must be before it is taken for a killed save's:
// the moment between a save's making its file and locking it is far shorter.
constexpr time_t kStaleSeconds = 10;

std::string TempPrefix(const std::string& name) { return "." + name + "." + kTempMarker; }

// Whether entry has exactly the form of the names TempName gives for name.
bool IsTempName(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTempRandom || entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    if (std::string_view(kTempChars).find(entry[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Whether st may be a killed save's temporary file: a regular file of this
// user's with no other name, last written at least kStaleSeconds ago.
bool MayBeLeftOver(const struct stat& st, time_t now) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
         st.st_mtime <= now - kStaleSeconds;
}

}  // namespace

std::string TempName(const std::string& name) {
  uint8_t random[kTempRandom];
  if (::getentropy(random, sizeof random) != 0) {
    const uint64_t mix =
        static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(std::time(nullptr));
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<uint8_t>(mix >> (8 * i));
  }
  std::string temp = TempPrefix(name);
  for (uint8_t r : random) temp += kTempChars[r % (sizeof kTempChars - 1)];
  return temp;
}

void RemoveStaleTemporaries(int dir_fd, const std::string& name) {
  const std::string prefix = TempPrefix(name);
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTempName(entry->d_name, prefix)) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  const time_t now = std::time(nullptr);
  for (const std::string& temp : names) {
    // Looked at before it is opened, so that nothing else is ever opened.
    struct stat seen;
    if (::fstatat(dir_fd, temp.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !MayBeLeftOver(seen, now)) {
      continue;
    }
    const UniqueFd fd(
        ::openat(dir_fd, temp.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // A save locks its temporary file just after making it and holds the
    // lock until the file is renamed or removed: one that another process
    // holds locked is a live save's. The lock taken here is kept until the
    // file is gone.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !SameFile(st, seen) ||
        !MayBeLeftOver(st, now) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    struct stat at_name;
    if (::fstatat(dir_fd, temp.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(at_name, st)) {
      ::unlinkat(dir_fd, temp.c_str(), 0);
    }
  }
}

}  // namespace internal
}  // namespace brimday
