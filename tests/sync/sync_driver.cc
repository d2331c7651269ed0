// One sync as a process of its own, for the tests that kill it at random
// moments with SIGKILL:
//
//   sync_driver EVENT-FILE STATE-FOLDER CALENDAR-URL YYYY-MM-DD
//
// syncs the file with the calendar (no login) on that day (its clock at noon
// UTC), prints each conflict the sync names on a line of its own
// ("conflict: ...") and exits 0; prints the error and exits 1.

#include <cstdio>
#include <ctime>
#include <optional>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/event_store.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"

int main(int argc, char** argv) {
  using namespace brimday;
  if (argc != 5) {
    std::fprintf(stderr, "usage: sync_driver EVENT-FILE STATE-FOLDER CALENDAR-URL YYYY-MM-DD\n");
    return 2;
  }
  const std::optional<DateValue> day = ReadIsoDate(argv[4]);
  if (!day) {
    std::fprintf(stderr, "not a day: %s\n", argv[4]);
    return 2;
  }
  const DateValue today = *day;
  // Day 0 is 30 December 1899; the Unix epoch is day 25569.
  const auto noon =
      static_cast<std::time_t>((static_cast<long long>(today) - 25569) * 86400 + 12 * 3600);
  try {
    EventStore store(argv[1], DateSettings(), [today] { return DecodeDate(today); });
    CalDavClient client(argv[3], "", "");
    SyncEngine engine(store, client, argv[2], [noon] { return noon; });
    const SyncResult result = engine.Run();
    for (const std::string& conflict : result.conflicts) {
      std::printf("conflict: %s\n", conflict.c_str());
    }
    return 0;
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
