// Saving the event file: every line scrambled into a temporary file beside
// it, which then replaces it atomically.
#include "eventfile/event_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "eventfile/crypt32_internal.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/file_access.h"
#include "eventfile/scramble.h"

namespace brimday {
namespace {

using internal::CannotCreate;
using internal::RemoveStaleTemporaries;
using internal::SameFile;
using internal::TempName;

constexpr char kStreamWriteError[] = "Stream write error";

Error StreamWriteError(int error_number = errno) {
  return Error(kStreamWriteError, Error::Kind::kWriteError, error_number);
}

// The temporary file of a save, in the event file's folder: removed on
// scope exit unless kept.
class TempFile {
 public:
  TempFile(int dir_fd, int fd, std::string name)
      : dir_fd_(dir_fd), fd_(fd), name_(std::move(name)) {}
  ~TempFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlinkat(dir_fd_, name_.c_str(), 0);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int Keep() { return std::exchange(fd_, -1); }

 private:
  int dir_fd_;
  int fd_;
  std::string name_;
};

// Writes through the options' write function, buffering; a write that
// stores nothing (a full disk, an I/O error) raises "Stream write error".
class Writer {
 public:
  static constexpr size_t kSlack = 16;
  static constexpr uint64_t kWritebackStep = 1 << 20;

  Writer(int fd, const EventFileOptions& options)
      : fd_(fd),
        write_(options.write),
        size_(std::max(options.save_buffer_size, size_t{16})),
        buffer_(new char[size_ + kSlack]) {}

  // The unused part of the buffer, to be filled directly and then counted
  // by Commit. The kSlack bytes after it may be written too: what is stored
  // there is overwritten or never written out.
  char* Free() { return buffer_.get() + used_; }
  size_t FreeSize() const { return size_ - used_; }
  void Commit(size_t n) { used_ += n; }

  void Flush() {
    WriteAll(buffer_.get(), used_);
    used_ = 0;
    // Have the disk start on what is stored so far while the rest is made,
    // so the sync at the end waits for less. Only a request: the sync still
    // decides, and reports any failure.
    if (total_ - started_ >= kWritebackStep) {
      ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(total_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = total_;
    }
  }

  void WriteAll(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t written = write_ ? write_(fd_, data, size) : ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw StreamWriteError(written < 0 ? errno : ENOSPC);
      data += written;
      size -= static_cast<size_t>(written);
      total_ += static_cast<uint64_t>(written);
    }
  }

  // Leaves a hole of n bytes, which reads as zeros: the file then ends with
  // it until more is written (Finish gives a final hole its length).
  void Skip(off_t n) {
    Flush();
    if (::lseek(fd_, n, SEEK_CUR) < 0) throw StreamWriteError();
    total_ += static_cast<uint64_t>(n);
  }

  // Flushes the buffer and makes the file as long as what was written.
  void Finish() {
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(total_)) != 0) throw StreamWriteError();
  }

  // Bytes stored so far, and those still in the buffer.
  uint64_t Position() const { return total_ + used_; }

 private:
  int fd_;
  const std::function<ssize_t(int, const void*, size_t)>& write_;
  size_t size_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t total_ = 0;
  uint64_t started_ = 0;  // bytes the disk has been asked to write
};

// Bytes copied per step from a file's first zero byte on.
constexpr size_t kTailStep = size_t{64} << 10;

// Writes the bytes of fd from offset at to its end, keeping its holes: a
// sparse file stays sparse.
void CopyTail(int fd, off_t at, Writer& writer) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw StreamWriteError();
  const off_t end = st.st_size;
  std::string buffer;
  while (at < end) {
    off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) data = errno == ENXIO ? end : at;  // ENXIO: a hole up to the end
    if (data > at) {
      writer.Skip(std::min(data, end) - at);
      at = data;
      continue;
    }
    off_t hole = ::lseek(fd, at, SEEK_HOLE);
    if (hole <= at) hole = end;
    if (buffer.empty()) buffer.resize(kTailStep);
    const size_t want = static_cast<size_t>(std::min<off_t>(hole - at, kTailStep));
    const ssize_t got = ::pread(fd, &buffer[0], want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw StreamWriteError();
    if (got == 0) break;
    writer.WriteAll(buffer.data(), static_cast<size_t>(got));
    at += got;
  }
}

}  // namespace

void EventFile::Save(WorkingCopy& copy) {
  const int lines = copy.Count();
  // With the multiplier 0 the cipher is two fixed XORs, done a word at a
  // time; a word may reach past a line's end into the copy's storage.
  const bool xor_form = kCipherMultiplier == 0;
  const char* const storage_end = copy.StorageEnd();
  // Every line must read back before anything is written. In the XOR form
  // a storage free of the bytes that could scramble to a break or a zero
  // byte answers for all lines at once.
  const std::string_view storage = copy.Storage();
  const bool check_lines =
      !xor_form ||
      internal::AnyByteMayXorToBreakOrZero(storage.data(), storage.size(), kCipherKey, kCipherAddend);
  for (int i = 0; check_lines && i < lines; ++i) {
    const std::string_view line = copy.Line(i);
    if (xor_form ? internal::XorFormHoldsBreakOrZero(line.data(), line.size(), storage_end,
                                                     kCipherKey, kCipherAddend)
                 : !LineCanBeStored(line)) {
      throw Error("Line " + std::to_string(i + 1) +
                      " cannot be stored in the event file: its scrambled form holds a line "
                      "break or a zero byte",
                  Error::Kind::kUnstorableLine, 0, i + 1);
    }
  }

  struct stat held;
  if (::fstat(fd_, &held) != 0) throw CannotCreate(path_, Error::Kind::kCannotOpen);
  // Whoever moved or replaced the file without its lock meant something
  // else by the name now: it is not ours to replace. Asked before the
  // permission too, which would be that of whatever holds the name now.
  auto name_holds_file = [&] {
    struct stat at_name;
    struct stat at_path;
    return ::fstatat(dir_fd_, name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(at_name, held) && ::stat(path_.c_str(), &at_path) == 0 &&
           SameFile(at_path, held);
  };
  if (!name_holds_file()) throw CannotCreate(path_, Error::Kind::kCannotCreate, ESTALE);
  // The rename below would replace a file the user may not write (one made
  // read-only to keep it as it is); refuse as writing it in place would.
  if (::faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    throw CannotCreate(path_, errno == EACCES || errno == EPERM || errno == EROFS
                                  ? Error::Kind::kReadOnly
                                  : Error::Kind::kCannotOpen);
  }

  RemoveStaleTemporaries(dir_fd_, name_);
  int temp_fd = -1;
  std::string temp_name;
  for (int attempt = 0; temp_fd < 0; ++attempt) {
    temp_name = TempName(name_);
    temp_fd = ::openat(dir_fd_, temp_name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (temp_fd < 0 && (errno != EEXIST || attempt == 100)) throw CannotCreate(path_);
  }
  TempFile temp(dir_fd_, temp_fd, temp_name);
  // Locked at once, so no later save takes it for a killed one's; it stays
  // locked by this run once it has replaced the old file.
  ::flock(temp.fd(), LOCK_EX | LOCK_NB);

  Writer writer(temp.fd(), options_);
  // Each line goes with a line break after it into the writer's buffer,
  // where things stand held in locals; a line too long for the buffer is
  // written on its own.
  const uint16_t key = kCipherKey;
  const uint16_t addend = kCipherAddend;
  char* start = writer.Free();
  char* out = start;
  char* limit = start + writer.FreeSize();
  copy.ForEachLine([&](std::string_view line) {
    if (static_cast<size_t>(limit - out) < line.size() + 2) {
      writer.Commit(static_cast<size_t>(out - start));
      writer.Flush();
      start = out = writer.Free();
      limit = start + writer.FreeSize();
      if (static_cast<size_t>(limit - out) < line.size() + 2) {
        const std::string scrambled = ScrambleLine(line);
        writer.WriteAll(scrambled.data(), scrambled.size());
        std::memcpy(out, "\r\n", 2);
        out += 2;
        return;
      }
    }
    if (xor_form) {
      // Its stores may run into the break and the slack after it.
      internal::XorAfterFirstWords(line.data(), line.size(), storage_end, out, key, addend);
    } else {
      internal::ScrambleBytes(line.data(), out, line.size());
    }
    std::memcpy(out + line.size(), "\r\n", 2);
    out += line.size() + 2;
  });
  // The last line's break, when the text has none at its end, is dropped:
  // it is still in the buffer, right after that line.
  if (lines > 0 && !copy.EndsWithBreak()) out -= 2;
  writer.Commit(static_cast<size_t>(out - start));
  // The bytes from the old file's first zero byte on, which its text ended
  // at, go back as they were.
  const off_t text_end = static_cast<off_t>(writer.Position());
  if (tail_at_ >= 0) {
    writer.Flush();
    CopyTail(fd_, tail_at_, writer);
  }
  writer.Finish();
  if (::fsync(temp.fd()) != 0) throw StreamWriteError();

  if (::fchmod(temp.fd(), held.st_mode & 07777) != 0) throw CannotCreate(path_);
  // Asked again: the name may have changed hands while the copy was written.
  if (!name_holds_file()) throw CannotCreate(path_, Error::Kind::kCannotCreate, ESTALE);
  if (::renameat(dir_fd_, temp.name().c_str(), dir_fd_, name_.c_str()) != 0) {
    throw CannotCreate(path_);
  }
  const int new_fd = temp.Keep();

  // Make the rename itself durable. Some file systems cannot sync a
  // directory; the new file is in place either way.
  const int sync_fd = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync_fd >= 0) {
    ::fsync(sync_fd);
    ::close(sync_fd);
  }

  ::close(fd_);
  fd_ = new_fd;
  if (tail_at_ >= 0) tail_at_ = text_end;
}

}  // namespace brimday
