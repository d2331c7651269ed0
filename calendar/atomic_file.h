#ifndef BRIMDAY_CALENDAR_ATOMIC_FILE_H_
#define BRIMDAY_CALENDAR_ATOMIC_FILE_H_

#include <string>
#include <string_view>

namespace brimday {

// Writes text to path through a temporary file in the same folder that is
// synced and renamed over path, so path holds either its old bytes or all
// of text, never a part. A file already at path keeps its mode (a symbolic
// link there is followed); a new one is made readable by its owner alone.
// Throws Error (kCannotCreate, kNotRegularFile or kWriteError, with errno,
// concerning path) and then leaves path as it was.
void WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_ATOMIC_FILE_H_
