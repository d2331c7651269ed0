#ifndef BRIMDAY_EVENTFILE_EVENT_FILE_H_
#define BRIMDAY_EVENTFILE_EVENT_FILE_H_

#include <string>
#include <string_view>

#include "eventfile/working_copy.h"

namespace brimday {

// True when path names an existing file (following symbolic links); false
// for a missing name or a directory.
bool EventFileExists(const std::string& path);

// True when the scrambled form of the plain line holds no zero byte, CR or
// LF, so that it reads back from the file as it was written.
bool LineCanBeStored(std::string_view plain);

// An event file held under an exclusive advisory lock, from load to save, so
// two runs at once cannot overwrite each other's changes.
class EventFile {
 public:
  enum class IfMissing { kFail, kCreate };

  // Opens path and takes its lock at once. Throws Error("Cannot open file
  // <path>") when it cannot be opened or another process holds the lock.
  // With kCreate a missing file is first created empty with mode 0600.
  explicit EventFile(std::string path, IfMissing if_missing = IfMissing::kFail);
  ~EventFile();  // releases the lock
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;

  // Reads the file whole into copy and unscrambles every line. Throws
  // Error("Cannot open file <path>") when it cannot be read and
  // Error("Text exceeds memo capacity") when it does not fit (over 4 GiB).
  void Load(WorkingCopy& copy);

  // Scrambles every line of copy and writes it over the file atomically:
  // a temporary file beside it (beside the target of a symbolic link), named
  // ".<name>.XXXXXX", flushed, synced, with the old permission bits, renamed
  // over it. The copy itself keeps its plain lines. Before any byte is
  // written, every scrambled line is checked to read back; one that would not
  // raises Error("Line <n> cannot be stored in the event file: its scrambled
  // form holds a line break or a zero byte"), n counting from 1, and nothing is
  // written. A file this process may not write is not replaced ("Cannot
  // create file <path>"). On any failure the old file is left byte for byte
  // and the temporary file removed ("Cannot create file <path>", "Stream write
  // error"). The lock passes to the new file, so it is held until destruction.
  void Save(WorkingCopy& copy);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_EVENT_FILE_H_
