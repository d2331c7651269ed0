// Feeds arbitrary text to the sidecar's reader. It must never crash or hang,
// refuse only with its own Error (naming a line), read the same records
// whether it reads the entries alone or the whole file, and what it reads
// must come back unchanged once written; each series' next occurrence is
// found in bounded time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_occurrence.h"
#include "eventfile/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<RuleSeries> series;
  try {
    series = ParseSidecar(text, "fuzz.ics");
  } catch (const Error& e) {
    if (e.line() < 1) std::abort();
    return 0;
  }
  const std::vector<SidecarEntry> entries = SidecarEntries(text, "fuzz.ics");
  if (entries.size() != series.size()) std::abort();
  for (size_t i = 0; i < series.size(); ++i) {
    if (entries[i].record != series[i].record) std::abort();
    NextOccurrence(series[i], EncodeDate(2025, 6, 15));
  }
  const std::vector<RuleSeries> again = ParseSidecar(SidecarText(series), "again.ics");
  if (again.size() != series.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    if (again[i].record != series[i].record || again[i].Uid() != series[i].Uid() ||
        again[i].overrides.size() != series[i].overrides.size()) {
      std::abort();
    }
  }
  return 0;
}
