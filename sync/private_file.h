#ifndef BRIMDAY_SYNC_PRIVATE_FILE_H_
#define BRIMDAY_SYNC_PRIVATE_FILE_H_

// Files only their user may read: the sync setup and, without a desktop
// secret store, the sync password. Each lies in a folder of mode 0700 and
// has mode 0600, is written whole or not at all, and is read only while it
// is still this user's alone.

#include <optional>
#include <string>

namespace brimday {

// Makes folder (and any missing parent) with mode 0700. A folder already
// there that belongs to this user is given mode 0700 when others may enter
// it; one that belongs to someone else is refused. Throws Error.
void MakePrivateFolder(const std::string& folder);

// Writes text to folder/name through a temporary file in folder that is
// synced and renamed over it, so the file holds its old bytes or all of
// text, never a part; the new file has mode 0600 whatever the umask, and
// a symbolic link at its name is replaced, never followed. Makes folder as
// MakePrivateFolder does. Throws Error and leaves the old file as it was.
void WritePrivateFile(const std::string& folder, const std::string& name,
                      const std::string& text);

// What a file read with ReadPrivateFile must be kept from.
enum class Privacy {
  kNoOneElseWrites,  // others may read it, but not change it (the setup)
  kNoOneElseReads,   // others may neither read nor change it (a password)
};

// The bytes of the file at path; std::nullopt when there is none. Refuses
// (Error kCannotOpen, naming the fault and what mends it) a symbolic link,
// anything but a regular file, a file that is not this user's, and one whose
// mode gives others more than privacy allows: what it holds may have been
// read, or put there, by someone else.
std::optional<std::string> ReadPrivateFile(const std::string& path, Privacy privacy);

// Removes the file at path; true when it was there. Throws Error when it is
// there and cannot be removed.
bool RemovePrivateFile(const std::string& path);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_PRIVATE_FILE_H_
