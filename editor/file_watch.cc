#include "editor/file_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "eventfile/event_file.h"

namespace brimday::editor {

namespace {

// In the file's folder: whatever can change what a read of the file gives.
// A save's temporary file and the lock have names of their own, and a read
// (open, close without writing) is none of these, so the window's own reads
// never wake it.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                 IN_DELETE | IN_ATTRIB;
// In a folder above one that does not exist yet: the next folder down
// appearing.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO;
// The watched folder itself going or moving away.
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// Links followed before giving up, as the system does (ELOOP).
constexpr int kMaxLinks = 40;

// path without the slashes at its end (but "/" stays).
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWatch::FileWatch(std::string path) : path_(WithoutTrailingSlashes(std::move(path))) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) Arm();
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FileWatch::LinkTarget() const {
  // Followed link by link rather than resolved, so that a link to a file
  // not made yet leads somewhere too.
  std::string at = path_;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return links == 0 ? "" : at;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(at.c_str(), target, sizeof target - 1);
    if (size <= 0) return "";
    const std::string next(target, static_cast<size_t>(size));
    at = next[0] == '/' ? next : DirectoryOf(at) + "/" + next;
  }
  return "";  // a loop of links leads nowhere
}

void FileWatch::Disarm() {
  for (const Watch& watch : watches_) ::inotify_rm_watch(fd_, watch.wd);
  watches_.clear();
}

void FileWatch::Arm() {
  Disarm();
  link_target_ = LinkTarget();
  WatchFor(DirectoryOf(path_), NameOf(path_));
  if (!link_target_.empty()) WatchFor(DirectoryOf(link_target_), NameOf(link_target_));
}

void FileWatch::WatchFor(const std::string& folder, const std::string& name) {
  std::string dir = WithoutTrailingSlashes(folder);
  std::string awaited = name;
  bool is_file = true;
  for (;;) {
    // The same folder may be watched for two names (a link beside the file
    // it names): IN_MASK_ADD keeps what the first asked for.
    const uint32_t events = (is_file ? kFileEvents : kFolderEvents) | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), events);
    if (wd >= 0) {
      watches_.push_back({wd, awaited, is_file});
      return;
    }
    // A folder that cannot be read cannot be watched: nothing is reported.
    if (errno != ENOENT && errno != ENOTDIR) return;
    const std::string above = DirectoryOf(dir);
    if (above == dir) return;
    awaited = NameOf(dir);
    dir = above;
    is_file = false;
  }
}

bool FileWatch::Changed() {
  if (fd_ < 0) return false;
  bool changed = false;
  bool rearm = false;
  alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: all has been read
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        changed = rearm = true;
        continue;
      }
      const std::string_view name =
          event->len > 0 ? std::string_view(event->name) : std::string_view();
      for (const Watch& watch : watches_) {
        if (watch.wd != event->wd) continue;
        if (event->mask & kSelfEvents) {
          changed = rearm = true;
        } else if (name == watch.name) {
          changed = true;
          // The folder on the way down appeared; or the link was replaced
          // and may lead elsewhere now.
          if (!watch.is_file || LinkTarget() != link_target_) rearm = true;
        }
      }
    }
  }
  if (rearm) Arm();
  return changed;
}

}  // namespace brimday::editor
