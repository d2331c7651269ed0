#include "eventfile/event_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"

namespace brimday {
namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kCannotCreate[] = "Cannot create file %s";
constexpr char kStreamWriteError[] = "Stream write error";
constexpr uint64_t kMaxText = UINT32_MAX;
// How much a load reads at once.
constexpr size_t kReadStep = 256 << 10;

Error CannotOpen(const std::string& path, Error::Kind kind = Error::Kind::kCannotOpen,
                 int error_number = errno) {
  return Error(FormatMessage(kCannotOpen, path), kind, error_number);
}

Error CannotCreate(const std::string& path, Error::Kind kind = Error::Kind::kCannotCreate,
                   int error_number = errno) {
  return Error(FormatMessage(kCannotCreate, path), kind, error_number);
}

// Closes a file descriptor on scope exit unless released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The temporary file of a save: removed on scope exit unless kept.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(path_.c_str());
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int Keep() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  std::string path_;
};

// Writes through the options' write function, buffering; a write that
// stores nothing (a full disk, an I/O error) raises "Stream write error".
class Writer {
 public:
  Writer(int fd, const EventFileOptions& options) : fd_(fd), write_(options.write) {
    buffer_.resize(options.save_buffer_size < 16 ? size_t{16} : options.save_buffer_size);
  }

  // Room for n bytes at the end of the buffer, flushing first if needed;
  // nullptr when n is larger than the buffer.
  char* Reserve(size_t n) {
    if (n > buffer_.size()) return nullptr;
    if (used_ + n > buffer_.size()) Flush();
    char* at = &buffer_[used_];
    used_ += n;
    return at;
  }

  void Flush() {
    WriteAll(buffer_.data(), used_);
    used_ = 0;
  }

  void WriteAll(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t written = write_ ? write_(fd_, data, size) : ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        throw Error(kStreamWriteError, Error::Kind::kWriteError, written < 0 ? errno : ENOSPC);
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
  }

 private:
  int fd_;
  const std::function<ssize_t(int, const void*, size_t)>& write_;
  std::string buffer_;
  size_t used_ = 0;
};

// How a load unscrambles each line. With the multiplier 0 the cipher is a
// fixed XOR of a line's first byte and another of the rest, which the load
// applies as it copies the bytes; otherwise it runs the cipher's loop.
WorkingCopy::Loader::LineTransform Unscrambling() {
  WorkingCopy::Loader::LineTransform transform;
  if (kCipherMultiplier == 0) {
    transform.first_xor = static_cast<unsigned char>(kCipherKey >> 8);
    transform.rest_xor = static_cast<unsigned char>(kCipherAddend >> 8);
  } else {
    transform.function = internal::UnscrambleBytes;
  }
  return transform;
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void EventFile::LoadFrom(int fd, const std::string& path, WorkingCopy& copy) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw CannotOpen(path);
  if (static_cast<uint64_t>(st.st_size) > kMaxText) throw CapacityError();

  try {
    // Read from the start until the end (the size is only a hint), a step at
    // a time, each split into lines and unscrambled as it comes: the file's
    // bytes are never held whole beside its lines, and never zero-filled.
    WorkingCopy::Loader loader(copy, Unscrambling(), static_cast<size_t>(st.st_size));
    const std::unique_ptr<char[]> step(new char[kReadStep]);
    uint64_t have = 0;
    for (;;) {
      const ssize_t got = ::pread(fd, step.get(), kReadStep, static_cast<off_t>(have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw CannotOpen(path);
      if (got == 0) break;
      have += static_cast<uint64_t>(got);
      if (have > kMaxText) throw CapacityError();
      // The text ends at a zero byte.
      if (!loader.Add(step.get(), static_cast<size_t>(got))) break;
    }
    loader.Finish();
  } catch (const std::bad_alloc&) {
    throw CapacityError();
  }
}

namespace {

// Opens path for reading; only a regular file (after symbolic links) is an
// event file.
int OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fd;
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const int error = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

bool EventFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void ReadEventFile(const std::string& path, WorkingCopy& copy) {
  const int fd = OpenRegular(path, O_RDONLY);
  if (fd < 0) throw CannotOpen(path);
  FdGuard guard(fd);
  EventFile::LoadFrom(fd, path, copy);
}

EventFile::EventFile(std::string path, IfMissing if_missing, EventFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.lock_wait_seconds);
  while (true) {
    try {
      fd_ = OpenAndLock(if_missing);
      return;
    } catch (const Error& e) {
      if (e.kind() != Error::Kind::kLockHeld || std::chrono::steady_clock::now() >= deadline) {
        throw;
      }
    }
    // Open afresh each time: the holder's save puts a new file in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int EventFile::OpenAndLock(IfMissing if_missing) {
  int fd = OpenRegular(path_, O_RDONLY);
  if (fd < 0 && errno == ENOENT && if_missing == IfMissing::kCreate) {
    fd = OpenRegular(path_, O_RDONLY | O_CREAT, 0600);
    if (fd < 0) throw CannotOpen(path_, Error::Kind::kCannotCreate);
  }
  if (fd < 0) throw CannotOpen(path_);
  FdGuard guard(fd);

  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    throw CannotOpen(path_,
                     errno == EWOULDBLOCK ? Error::Kind::kLockHeld : Error::Kind::kCannotOpen);
  }
  struct stat held;
  if (::fstat(fd, &held) != 0) throw CannotOpen(path_);
  // Another run may have saved between our open and our lock: its rename put
  // a new file at path, and the one we locked is no longer the event file.
  // That run held the lock a moment ago.
  struct stat now;
  if (::stat(path_.c_str(), &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    throw CannotOpen(path_, Error::Kind::kLockHeld, 0);
  }
  return guard.release();
}

EventFile::~EventFile() {
  if (fd_ >= 0) ::close(fd_);
}

void EventFile::Load(WorkingCopy& copy) { LoadFrom(fd_, path_, copy); }

void EventFile::Save(WorkingCopy& copy) {
  const int lines = copy.Count();
  // Every line must read back before anything is written.
  for (int i = 0; i < lines; ++i) {
    if (!LineCanBeStored(copy.Line(i))) {
      throw Error("Line " + std::to_string(i + 1) +
                      " cannot be stored in the event file: its scrambled form holds a line "
                      "break or a zero byte",
                  Error::Kind::kUnstorableLine, 0, i + 1);
    }
  }

  // Replace the target of a symbolic link, so the link stays.
  char* resolved = ::realpath(path_.c_str(), nullptr);
  if (resolved == nullptr) throw CannotCreate(path_, Error::Kind::kCannotOpen);
  const std::string target(resolved);
  std::free(resolved);

  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) != 0) throw CannotCreate(path_, Error::Kind::kCannotOpen);
  // The rename below would replace a file the user may not write (one made
  // read-only to keep it as it is); refuse as writing it in place would.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    throw CannotCreate(path_, Error::Kind::kCannotOpen);
  }

  const std::string folder = DirectoryOf(target);
  std::string temp_name = folder + "/." + BaseNameOf(target) + ".XXXXXX";
  const int temp_fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (temp_fd < 0) throw CannotCreate(path_);
  TempFile temp(temp_fd, temp_name);
  // Nobody else knows the new file yet; locked now, it stays locked by this
  // run once it has replaced the old one.
  ::flock(temp.fd(), LOCK_EX | LOCK_NB);

  Writer writer(temp.fd(), options_);
  for (int i = 0; i < lines; ++i) {
    const std::string_view line = copy.Line(i);
    if (i > 0) std::memcpy(writer.Reserve(2), "\r\n", 2);
    if (char* at = writer.Reserve(line.size())) {
      internal::ScrambleBytes(line.data(), at, line.size());
    } else {
      writer.Flush();
      const std::string scrambled = ScrambleLine(line);
      writer.WriteAll(scrambled.data(), scrambled.size());
    }
  }
  if (lines > 0 && copy.EndsWithBreak()) std::memcpy(writer.Reserve(2), "\r\n", 2);
  writer.Flush();
  if (::fsync(temp.fd()) != 0) throw Error(kStreamWriteError, Error::Kind::kWriteError, errno);

  if (::fchmod(temp.fd(), old_stat.st_mode & 07777) != 0) throw CannotCreate(path_);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw CannotCreate(path_);
  const int new_fd = temp.Keep();

  // Make the rename itself durable. Some file systems cannot sync a
  // directory; the new file is in place either way.
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }

  ::close(fd_);
  fd_ = new_fd;
}

}  // namespace brimday
