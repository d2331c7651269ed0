// Opening the event file and holding its lock from load to save.
#include "eventfile/event_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "eventfile/error.h"
#include "eventfile/file_access.h"

namespace brimday {
namespace {

using internal::CannotOpen;
using internal::Locate;
using internal::OpenRegular;
using internal::Place;
using internal::SameFile;
using internal::UniqueFd;

}  // namespace

bool EventFileExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISDIR(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void ReadEventFile(const std::string& path, WorkingCopy& copy) {
  const Place place = Locate(path);
  const UniqueFd fd(OpenRegular(place, path, false));
  if (fd.get() < 0) throw CannotOpen(path);
  EventFile::LoadFrom(fd.get(), path, copy);
}

EventFile::EventFile(std::string path, IfMissing if_missing, EventFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.lock_wait_seconds);
  while (true) {
    try {
      OpenAndLock(if_missing);
      return;
    } catch (const Error& e) {
      if (e.kind() != Error::Kind::kLockHeld || std::chrono::steady_clock::now() >= deadline) {
        throw;
      }
    }
    // Open afresh each time: the holder's save puts a new file in place.
    // A saving run holds the lock for milliseconds, so the wait between
    // attempts is short: a dozen runs started at once all get their turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void EventFile::OpenAndLock(IfMissing if_missing) {
  Place place = Locate(path_);
  UniqueFd fd(OpenRegular(place, path_, if_missing == IfMissing::kCreate));
  if (fd.get() < 0) throw CannotOpen(path_);

  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    throw CannotOpen(path_,
                     errno == EWOULDBLOCK ? Error::Kind::kLockHeld : Error::Kind::kCannotOpen);
  }
  struct stat held;
  if (::fstat(fd.get(), &held) != 0) throw CannotOpen(path_);
  // Another run may have saved between our open and our lock: its rename put
  // a new file in place, and the one we locked is no longer the event file.
  // That run held the lock a moment ago.
  struct stat now;
  if (::fstatat(place.dir.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(now, held)) {
    throw CannotOpen(path_, Error::Kind::kLockHeld, 0);
  }
  dir_fd_ = place.dir.release();
  name_ = std::move(place.name);
  fd_ = fd.release();
}

EventFile::~EventFile() {
  if (fd_ >= 0) ::close(fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

void EventFile::Load(WorkingCopy& copy) { tail_at_ = LoadFrom(fd_, path_, copy); }

}  // namespace brimday
