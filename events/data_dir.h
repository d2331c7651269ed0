#ifndef BRIMDAY_EVENTS_DATA_DIR_H_
#define BRIMDAY_EVENTS_DATA_DIR_H_

// The user's Brimday folder, where the launcher starts the program at login:
// $XDG_DATA_HOME/brimday, or ~/.local/share/brimday when XDG_DATA_HOME is
// unset, empty or not an absolute path (the XDG base directory rules).

#include <string>
#include <vector>

namespace brimday {

// The folder for the given values of XDG_DATA_HOME and HOME (either may be
// null). Throws Error when neither gives an absolute path.
std::string DataDirectory(const char* xdg_data_home, const char* home);

// The folder for this process's environment.
std::string DataDirectory();

// Creates the folder and any missing parent with mode 0700, as the XDG rules
// ask; a folder already there keeps its mode. Unless Keep() is called, the
// folders it created are taken back when it goes, each only while still
// empty, so a failed first add leaves nothing behind.
class DataDirectoryCreation {
 public:
  explicit DataDirectoryCreation(const std::string& folder);
  ~DataDirectoryCreation();
  DataDirectoryCreation(const DataDirectoryCreation&) = delete;
  DataDirectoryCreation& operator=(const DataDirectoryCreation&) = delete;
  void Keep() { created_.clear(); }

 private:
  std::vector<std::string> created_;  // outermost first
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_DATA_DIR_H_
