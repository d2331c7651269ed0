// Feeds arbitrary text to the vCard reader. It must never crash or hang,
// refuse only with its own Error, and what it would add must be a yearly
// event the file can hold, on or after today (a date still to come stays
// where it is).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/vcard.h"
#include "eventfile/error.h"
#include "events/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ImportOptions options;
  options.today = EncodeDate(2025, 6, 15);
  std::vector<ImportItem> items;
  try {
    items = ReadVcf(text, "fuzz.vcf", options);
  } catch (const Error&) {
    return 0;
  }
  for (const ImportItem& item : items) {
    if (item.outcome != ImportItem::Outcome::kAdd) continue;
    try {
      CheckMessage(item.message);
    } catch (const Error&) {
      std::abort();
    }
    if (!item.due_date || *item.due_date < options.today || item.kind != EventKind::kYearly) {
      std::abort();
    }
  }
  return 0;
}
