#ifndef BRIMDAY_EDITOR_FILE_WATCH_H_
#define BRIMDAY_EDITOR_FILE_WATCH_H_

// Tells the event window when its file may have changed, without a window
// toolkit: Linux inotify on the file's folder, for the file's name only. A
// save that replaces the file by rename (as every Brimday program saves), a
// write in place, a removal and a change of permissions all count; the
// window's own reads do not. While the folder does not exist yet, the
// nearest folder above it that does is watched for it to appear. When the
// file is a symbolic link, the folder of the file it names is watched too.
//
// Changes made where inotify cannot see them (another machine writing to a
// network file system, a write through a hard link in another folder) are
// not reported.

#include <string>
#include <vector>

namespace brimday::editor {

class FileWatch {
 public:
  explicit FileWatch(std::string path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The descriptor to wait on for reading: readable when something happened
  // in a watched folder, which Changed() then reads. -1 when the system
  // gives no inotify (nothing is ever reported then).
  int fd() const { return fd_; }

  // Reads what has happened since the last call, without waiting. True when
  // it may concern the file: the file was written, replaced, created,
  // removed or its permissions changed; its folder appeared, went or moved;
  // or so much happened that the system dropped the details.
  bool Changed();

 private:
  // A name awaited in a watched folder: the file's own name in its folder,
  // or the next folder on the way down to it in the nearest existing folder
  // above.
  struct Watch {
    int wd = -1;
    std::string name;
    bool is_file = false;
  };

  // Sets the watches afresh for where the file is now.
  void Arm();
  void Disarm();
  // Watches folder for name, or the nearest existing folder above it for
  // the folder on the way.
  void WatchFor(const std::string& folder, const std::string& name);
  // The path the file's link leads to, link by link, whether or not there
  // is a file there yet; "" when it is no link (or a loop of links).
  std::string LinkTarget() const;

  std::string path_;
  std::string link_target_;
  int fd_ = -1;
  std::vector<Watch> watches_;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_FILE_WATCH_H_
