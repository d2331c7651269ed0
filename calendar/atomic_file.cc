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

Error CannotWrite(const std::string& path, Error::Kind kind, int error_number) {
  return Error(FormatMessage("Cannot create file %s", path), kind, error_number).AtPath(path);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view text) {
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw CannotWrite(path, Error::Kind::kNotRegularFile, 0);
    mode = st.st_mode & 07777;
  }
  // The temporary file lies beside the target, so the rename stays on one
  // file system: ".<name>.XXXXXX".
  const size_t slash = target.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = target.substr(0, name_at) + "." + target.substr(name_at) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw CannotWrite(path, Error::Kind::kCannotCreate, errno);
  const auto fail = [&](Error::Kind kind, int error_number) {
    ::close(fd);
    ::unlink(temp.c_str());
    return CannotWrite(path, kind, error_number);
  };
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw fail(Error::Kind::kWriteError, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) throw fail(Error::Kind::kWriteError, errno);
  if (::close(fd) != 0) {
    const int error_number = errno;
    ::unlink(temp.c_str());
    throw CannotWrite(path, Error::Kind::kWriteError, error_number);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temp.c_str());
    throw CannotWrite(path, Error::Kind::kCannotCreate, error_number);
  }
}

}  // namespace brimday
