#include "calendar/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"

namespace brimday {

namespace {

// What is gathered before one write(2): an export of many small events
// costs few system calls, and no more memory than this.
constexpr size_t kBufferBytes = size_t{64} << 10;

Error CannotWrite(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage("Cannot create file %s", path), kind, error_number).AtPath(path);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path), target_(path) {
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target_ = resolved;
    std::free(resolved);
  }
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw CannotWrite(path_, Error::Kind::kNotRegularFile, 0);
    mode = st.st_mode & 07777;
  }
  mode_ = mode;
  // The temporary file lies beside the target, so the rename stays on one
  // file system: ".<name>.XXXXXX".
  const size_t slash = target_.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  temp_ = target_.substr(0, name_at) + "." + target_.substr(name_at) + ".XXXXXX";
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) throw CannotWrite(path_, Error::Kind::kCannotCreate, errno);
  buffer_.reserve(kBufferBytes);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void AtomicFileWriter::Write(std::string_view text) {
  if (buffer_.size() + text.size() > kBufferBytes) Flush();
  if (text.size() >= kBufferBytes) {
    WriteOut(text);
  } else {
    buffer_.append(text);
  }
}

void AtomicFileWriter::Flush() {
  WriteOut(buffer_);
  buffer_.clear();
}

void AtomicFileWriter::WriteOut(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw CannotWrite(path_, Error::Kind::kWriteError, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
}

void AtomicFileWriter::Commit() {
  Flush();
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fsync(fd_) != 0) {
    throw CannotWrite(path_, Error::Kind::kWriteError, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error_number = errno;
    ::unlink(temp_.c_str());
    throw CannotWrite(path_, Error::Kind::kWriteError, error_number);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temp_.c_str());
    throw CannotWrite(path_, Error::Kind::kCannotCreate, error_number);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
  AtomicFileWriter writer(path);
  writer.Write(text);
  writer.Commit();
}

}  // namespace brimday
