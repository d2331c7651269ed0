#ifndef BRIMDAY_EVENTFILE_EVENT_FILE_INTERNAL_H_
#define BRIMDAY_EVENTFILE_EVENT_FILE_INTERNAL_H_

// Seams for the event file's tests. Not part of the library's API.

#include <sys/types.h>

#include <cstddef>

namespace brimday {
namespace internal {

// The function Save writes the temporary file through; ::write unless a test
// puts another in its place (to store fewer bytes than asked, or to stop).
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
WriteFunction SetWriteFunction(WriteFunction write);  // returns the previous one

// The size of the buffer Save streams through (tests make it small to
// exercise the flushing).
size_t SetSaveBufferSize(size_t size);  // returns the previous size

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_EVENT_FILE_INTERNAL_H_
