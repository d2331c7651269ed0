#include "eventfile/event_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "eventfile/crypt32.h"
#include "eventfile/crypt32_internal.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/event_file_internal.h"

namespace brimday {
namespace internal {
namespace {

WriteFunction g_write = ::write;
size_t g_save_buffer_size = 256 << 10;

}  // namespace

WriteFunction SetWriteFunction(WriteFunction write) {
  return std::exchange(g_write, write == nullptr ? ::write : write);
}

size_t SetSaveBufferSize(size_t size) {
  return std::exchange(g_save_buffer_size, size < 16 ? size_t{16} : size);
}

}  // namespace internal

namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kCannotCreate[] = "Cannot create file %s";
constexpr char kStreamWriteError[] = "Stream write error";
constexpr char kCapacityError[] = "Text exceeds memo capacity";
constexpr uint64_t kMaxText = UINT32_MAX;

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

// Writes through the seam, buffering; a write that stores nothing (a full
// disk, an I/O error) raises "Stream write error".
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) { buffer_.resize(internal::g_save_buffer_size); }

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
      const ssize_t written = internal::g_write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw Error(kStreamWriteError);
      data += written;
      size -= static_cast<size_t>(written);
    }
  }

 private:
  int fd_;
  std::string buffer_;
  size_t used_ = 0;
};

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool LineCanBeStored(std::string_view plain) {
  return internal::FirstUnstorableScrambledByte(plain.data(), plain.size(), kCipherKey,
                                                kCipherMultiplier, kCipherAddend) == plain.size();
}

bool EventFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

EventFile::EventFile(std::string path, IfMissing if_missing) : path_(std::move(path)) {
  const std::string cannot_open = FormatMessage(kCannotOpen, path_);
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && if_missing == IfMissing::kCreate) {
    fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) throw Error(cannot_open);
  FdGuard guard(fd);

  struct stat held;
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) throw Error(cannot_open);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw Error(cannot_open);
  // Another run may have saved between our open and our lock: its rename put
  // a new file at path, and the one we locked is no longer the event file.
  struct stat now;
  if (::stat(path_.c_str(), &now) != 0 || now.st_dev != held.st_dev ||
      now.st_ino != held.st_ino) {
    throw Error(cannot_open);
  }
  fd_ = guard.release();
}

EventFile::~EventFile() {
  if (fd_ >= 0) ::close(fd_);
}

void EventFile::Load(WorkingCopy& copy) {
  const std::string cannot_open = FormatMessage(kCannotOpen, path_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw Error(cannot_open);
  if (static_cast<uint64_t>(st.st_size) > kMaxText) throw Error(kCapacityError);

  std::string text;
  try {
    // Read whole, from the start, until the end: the size is a hint, the end
    // is where a read gives nothing more.
    text.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
      if (have == text.size()) {
        char more[4096];
        const ssize_t got = ::pread(fd_, more, sizeof more, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error(cannot_open);
        if (got == 0) break;
        if (have + static_cast<size_t>(got) > kMaxText) throw Error(kCapacityError);
        text.append(more, static_cast<size_t>(got));
        have += static_cast<size_t>(got);
        continue;
      }
      const ssize_t got =
          ::pread(fd_, &text[have], text.size() - have, static_cast<off_t>(have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Error(cannot_open);
      if (got == 0) break;
      have += static_cast<size_t>(got);
    }
    text.resize(have);
    copy.TakeText(std::move(text));
  } catch (const std::bad_alloc&) {
    throw Error(kCapacityError);
  }

  // Unscramble every line where it lies.
  const size_t lines = static_cast<size_t>(copy.Count());
  for (size_t i = 0; i < lines; ++i) {
    const WorkingCopy::Span& span = copy.SpanAt(i);
    char* at = &copy.arena_[span.offset];
    internal::DecryptBytes(at, at, span.length, kCipherKey, kCipherMultiplier, kCipherAddend);
  }
}

void EventFile::Save(WorkingCopy& copy) {
  const int lines = copy.Count();
  // Every line must read back before anything is written.
  for (int i = 0; i < lines; ++i) {
    if (!LineCanBeStored(copy.Line(i))) {
      throw Error("Line " + std::to_string(i + 1) +
                  " cannot be stored in the event file: its scrambled form holds a line break "
                  "or a zero byte");
    }
  }

  const std::string cannot_create = FormatMessage(kCannotCreate, path_);
  // Replace the target of a symbolic link, so the link stays.
  char* resolved = ::realpath(path_.c_str(), nullptr);
  if (resolved == nullptr) throw Error(cannot_create);
  const std::string target(resolved);
  std::free(resolved);

  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) != 0) throw Error(cannot_create);
  // The rename below would replace a file the user may not write (one made
  // read-only to keep it as it is); refuse as writing it in place would.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw Error(cannot_create);

  std::string temp_name = DirectoryOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
  const int temp_fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (temp_fd < 0) throw Error(cannot_create);
  TempFile temp(temp_fd, temp_name);
  // Nobody else knows the new file yet; locked now, it stays locked by this
  // run once it has replaced the old one.
  ::flock(temp.fd(), LOCK_EX | LOCK_NB);

  Writer writer(temp.fd());
  for (int i = 0; i < lines; ++i) {
    const std::string_view line = copy.Line(i);
    if (i > 0) std::memcpy(writer.Reserve(2), "\r\n", 2);
    if (char* at = writer.Reserve(line.size())) {
      internal::EncryptBytes(line.data(), at, line.size(), kCipherKey, kCipherMultiplier,
                             kCipherAddend);
    } else {
      writer.Flush();
      const std::string scrambled =
          EncryptLine(line, kCipherKey, kCipherMultiplier, kCipherAddend);
      writer.WriteAll(scrambled.data(), scrambled.size());
    }
  }
  if (lines > 0 && copy.EndsWithBreak()) std::memcpy(writer.Reserve(2), "\r\n", 2);
  writer.Flush();
  if (::fsync(temp.fd()) != 0) throw Error(kStreamWriteError);

  if (::fchmod(temp.fd(), old_stat.st_mode & 07777) != 0) throw Error(cannot_create);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw Error(cannot_create);
  const int new_fd = temp.Keep();

  // Make the rename itself durable. Some file systems cannot sync a
  // directory; the new file is in place either way.
  const int dir_fd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }

  ::close(fd_);
  fd_ = new_fd;
}

}  // namespace brimday
