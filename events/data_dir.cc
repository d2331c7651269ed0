#include "events/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "eventfile/error.h"

namespace brimday {

namespace {

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string DataDirectory(const char* xdg_data_home, const char* home) {
  const char* base = Absolute(xdg_data_home) ? xdg_data_home : Absolute(home) ? home : nullptr;
  if (base != nullptr) {
    std::string folder = WithoutTrailingSlashes(base);
    if (folder == "/") folder.clear();
    return folder + (base == home ? "/.local/share/brimday" : "/brimday");
  }
  throw Error("cannot find your data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
}

std::string DataDirectory() {
  return DataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

DataDirectoryCreation::DataDirectoryCreation(const std::string& folder) {
  // Each prefix ending before a '/', then the folder itself.
  std::vector<std::string> steps;
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
    if (folder[at - 1] != '/') steps.push_back(folder.substr(0, at));
  }
  steps.push_back(folder);
  for (const std::string& step : steps) {
    if (::mkdir(step.c_str(), 0700) == 0) {
      created_.push_back(step);
      continue;
    }
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(step.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    const std::string reason =
        error == EEXIST ? "a file of that name is in the way" : std::strerror(error);
    // Take back what this call made before failing.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
    created_.clear();
    throw Error("cannot create the folder " + step + ": " + reason, Error::Kind::kCannotCreate,
                error);
  }
}

DataDirectoryCreation::~DataDirectoryCreation() {
  // rmdir removes only an empty folder: whatever was put there stays.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
}

}  // namespace brimday
