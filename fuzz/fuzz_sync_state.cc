// Feeds arbitrary text to the readers of the sync state and of the last
// sync's result, as a damaged or hand-edited file may hold them. A reader
// must never crash or hang and refuse only with its own Error; what it
// reads, written again, must read back as the same text; and every text
// must come back through a field's escape.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"
#include "sync/sync_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string written = WriteSyncState(ReadSyncState(text, "state"));
    if (WriteSyncState(ReadSyncState(written, "state")) != written) std::abort();
  } catch (const Error&) {
  }
  try {
    const std::string written = WriteSyncResult(ReadSyncResult(text, "last-result"));
    if (WriteSyncResult(ReadSyncResult(written, "last-result")) != written) std::abort();
  } catch (const Error&) {
  }
  std::string back;
  if (!UnescapeField(EscapeField(text), back) || back != text) std::abort();
  return 0;
}
