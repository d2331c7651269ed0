// Feeds arbitrary text to the reader of WebDAV answers, as any server may
// send it, and to the normal form of hrefs. The reader must never crash or
// hang and refuse only with its own Error; an href's normal form must be
// its own normal form, and a segment's must hold no '/'.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"
#include "sync/webdav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const Multistatus status = ReadMultistatus(text);
    for (const DavResponse& response : status.responses) {
      const std::string normal = NormalPath(response.href);
      if (NormalPath(normal) != normal) std::abort();
    }
  } catch (const Error&) {
  }
  IsInvalidSyncTokenError(text);
  const std::string normal = NormalPath(text);
  if (NormalPath(normal) != normal) std::abort();
  if (PathSegment(text).find('/') != std::string::npos) std::abort();
  try {
    ParseCollectionUrl(text);
  } catch (const Error&) {
  }
  return 0;
}
