// Loads arbitrary bytes as an event file, edits the copy as the input says
// and saves it, now and then through a disk that fills up: a save that goes
// through stores exactly the copy's scrambled text followed by the file's
// bytes from its first zero byte on; one that fails leaves the old file byte
// for byte and no temporary file.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/scramble.h"
#include "eventfile/working_copy.h"

namespace {

const std::string& Folder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& folder = *new std::string([] {
    // A folder in memory where there is one: every save syncs.
    const bool shm = ::access("/dev/shm", W_OK) == 0;
    std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/brimday_fuzz_save.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }());
  static const bool cleaned_at_exit = std::atexit([] {
    ::unlink((Folder() + "/Events.Dat").c_str());
    ::rmdir(Folder().c_str());
  }) == 0;
  (void)cleaned_at_exit;
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder besides the event file.
int OtherNames() {
  int n = 0;
  DIR* dir = ::opendir(Folder().c_str());
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && name != "Events.Dat") ++n;
  }
  ::closedir(dir);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = Folder() + "/Events.Dat";
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

  EventFileOptions options;
  options.save_buffer_size = 16 + (mode >> 4) * 8;
  if (mode & 1) {
    // A disk with room for budget bytes.
    size_t budget = bytes.size() % 97;
    options.write = [budget](int fd, const void* buffer, size_t n) mutable -> ssize_t {
      if (budget == 0) {
        errno = ENOSPC;
        return -1;
      }
      const ssize_t written = ::write(fd, buffer, n < budget ? n : budget);
      if (written > 0) budget -= static_cast<size_t>(written);
      return written;
    };
  }

  WorkingCopy copy;
  try {
    EventFile file(path, EventFile::IfMissing::kFail, options);
    file.Load(copy);
    // Edits driven by the input, with texts taken from it (some will not be
    // storable).
    for (size_t i = 0; i + 2 < bytes.size() && i < 48; i += 3) {
      const int at = static_cast<uint8_t>(bytes[i + 1]) % (copy.Count() + 2);
      const std::string text = bytes.substr(i, static_cast<uint8_t>(bytes[i + 2]) % 6);
      if (bytes[i] & 1) {
        copy.Delete(at);
      } else if (bytes[i] & 2) {
        copy.AppendLines({text, text.substr(std::min<size_t>(at % 3, text.size()))});
      } else {
        copy.Put(at, text);
      }
    }
    file.Save(copy);
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kUnstorableLine && e.kind() != Error::Kind::kWriteError) {
      std::abort();
    }
    if (ReadAll(path) != bytes || OtherNames() != 0) std::abort();
    return 0;
  }

  std::string expected;
  for (int i = 0; i < copy.Count(); ++i) {
    if (i > 0) expected += "\r\n";
    expected += ScrambleLine(copy.Get(i));
  }
  if (copy.Count() > 0 && copy.EndsWithBreak()) expected += "\r\n";
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) expected += bytes.substr(zero);
  if (ReadAll(path) != expected || OtherNames() != 0) std::abort();
  return 0;
}
