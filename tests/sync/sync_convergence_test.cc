// Convergence of the sync against a collection in memory: a sync killed at
// every request (before the server does it, and after it has done it but
// before the answer arrives) and then run again ends where an uninterrupted
// one ends; and two event files syncing through one collection, with
// random changes, checks, phone edits, syncs and kills, end up holding the
// same events with nothing lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "eventfile/error.h"
#include "sync/sync_engine.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"
#include "tests/sync/memory_collection.h"
#include "tests/sync/sync_test_util.h"
#include "tests/sync/sync_world.h"

namespace brimday {
namespace {

using test::Describe;
using test::Fields;
using test::Text;
using test::Texts;
using test::Killed;
using test::Lines;
using test::Machine;
using test::PhoneEvent;

std::vector<std::string> ServerOf(const test::MemoryCollection& server) {
  std::map<std::string, std::string> data;
  for (const auto& [href, r] : server.resources()) data[href] = r.data;
  return test::ServerEvents(data);
}

std::string HrefOf(const test::MemoryCollection& server, const std::string& summary) {
  for (const auto& [href, r] : server.resources()) {
    if (r.data.find("SUMMARY:" + summary + "\r\n") != std::string::npos) return href;
  }
  return "";
}

// A file and a server paired by a first sync, then changed on both sides in
// every way a sync must carry: each sync of it makes many requests.
struct Scene {
  Scene() {
    const DateValue d = test::FirstDay();
    for (int i = 1; i <= 5; ++i) {
      machine.Add(Fields(d + 3 * i, i, EventKind::kOnce, "A" + std::to_string(i)));
    }
    server.Write("/cal/p1.ics", PhoneEvent(Fields(d + 30, 2, EventKind::kYearly, "P1"), "p1"));
    server.Write("/cal/p2.ics", PhoneEvent(Fields(d + 31, 2, EventKind::kMonthly, "P2"), "p2"));
    machine.Sync();
    // Here: a change, a removal, two new events, one side of a conflict, one
    // new event the server gets as well.
    machine.Edit(1, Fields(d + 50, 1, EventKind::kOnce, "A1"));
    machine.Edit(6, Fields(d + 30, 9, EventKind::kYearly, "P1"));
    machine.Remove(2);
    machine.Add(Fields(d + 7, 0, EventKind::kWeekly, "N1"));
    machine.Add(Fields(d + 8, 0, EventKind::kOnce, "N2"));
    const SyncFields both = Fields(d + 9, 4, EventKind::kOnce, "Both");
    machine.Add(both);
    // There: a change, a removal, the other side of the conflict, a new
    // event, the same new event, one it cannot hold.
    server.Write(HrefOf(server, "A3"),
                 PhoneEvent(Fields(d + 9, 3, EventKind::kMonthly, "A3 changed"), "a3"));
    server.Erase(HrefOf(server, "A4"));
    server.Write("/cal/p1.ics", PhoneEvent(Fields(d + 33, 2, EventKind::kYearly, "P1"), "p1"));
    server.Write("/cal/p3.ics", PhoneEvent(Fields(d + 40, 1, EventKind::kOnce, "P3"), "p3"));
    server.Write("/cal/both.ics", PhoneEvent(both, "both"));
    std::string odd = PhoneEvent(Fields(d + 2, 0, EventKind::kWeekly, "Bins"), "bins");
    odd.insert(odd.find("SUMMARY"), "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n");
    odd.erase(odd.find("RRULE:FREQ=WEEKLY\r\n"), 19);
    server.Write("/cal/bins.ics", odd);
  }

  test::TimeZoneGuard utc{"UTC0"};
  test::TempDir dir;
  test::MemoryCollection server;
  DateValue day = test::FirstDay();
  Machine machine{dir.path(), server, &day};
};

TEST(SyncConvergenceTest, ASyncKilledAtAnyRequestThenRunAgainEndsAsAnUninterruptedOne) {
  Scene reference;
  const int start = reference.server.requests();
  const SyncResult done = reference.machine.Sync();
  const int calls = reference.server.requests() - start;
  ASSERT_EQ(1u, done.conflicts.size());
  ASSERT_GE(calls, 8);
  const std::vector<std::string> events = reference.machine.Events();
  const std::vector<std::string> server = ServerOf(reference.server);
  // The phone's series every 2 weeks is in the file as its next
  // occurrence; the server keeps it by its rule.
  std::vector<std::string> plain = events;
  const auto bins = std::find(plain.begin(), plain.end(), "2026-03-12 0 once no Bins");
  ASSERT_NE(plain.end(), bins) << Lines(events);
  plain.erase(bins);
  ASSERT_EQ(Lines(plain) + "skipped: every 2 weeks\n", Lines(server));

  int kills = 0, compared = 0, differences = 0;
  for (int n = 1; n <= calls; ++n) {
    for (const bool after : {false, true}) {
      // Killed once, and killed again while the next sync mends the first.
      for (int again = 0; again <= calls; ++again) {
        const std::string what = "killed " + std::string(after ? "after" : "before") + " request " +
                                 std::to_string(n) +
                                 (again ? ", then before request " + std::to_string(again) : "");
        Scene s;
        const int base = s.server.requests();
        auto kill = [&s, after](int at) {
          return [at, after](int call, const std::string&) {
            if (call == at) throw Killed();
          };
        };
        (after ? s.server.after : s.server.before) = kill(base + n);
        EXPECT_THROW(s.machine.Sync(), Killed) << what;
        ++kills;
        s.server.before = s.server.after = nullptr;
        if (again > 0) {
          s.server.before = kill(s.server.requests() + again);
          try {
            s.machine.Sync();
          } catch (const Killed&) {
            ++kills;
          }
          s.server.before = nullptr;
        }
        s.machine.Sync();
        const SyncResult quiet = s.machine.Sync();
        EXPECT_EQ(1, quiet.requests) << what;
        const std::vector<std::string> here = s.machine.Events();
        const std::vector<std::string> there = ServerOf(s.server);
        EXPECT_EQ(Lines(events), Lines(here)) << what;
        EXPECT_EQ(Lines(server), Lines(there)) << what;
        compared += static_cast<int>(here.size() + there.size());
        differences += (here != events) + (there != server);
      }
    }
  }
  std::cout << "kills: " << kills << " at " << calls << " requests, events compared: " << compared
            << ", differences: " << differences << "\n";
  EXPECT_EQ(0, differences);
}

// The world of sync_world.h on a collection in memory: kills before or
// after a request the seed chooses.
test::World::Server MemoryServer(test::MemoryCollection& server) {
  test::World::Server s;
  s.resources = [&server] {
    std::map<std::string, std::string> data;
    for (const auto& [href, r] : server.resources()) data[href] = r.data;
    return data;
  };
  s.write = [&server](const std::string& href, const std::string& data) {
    server.Write(href, data);
  };
  s.erase = [&server](const std::string& href) { server.Erase(href); };
  s.href_for = [&server](const std::string& name) { return server.HrefFor(name); };
  s.sync = [&server](Machine& m, bool kill, std::mt19937& rng,
                     std::vector<std::string>& conflicts) {
    test::HookedCollection hooked(server);
    if (kill) {
      const int at = 1 + static_cast<int>(rng() % 8);
      auto hook = [at](int call, const std::string&) {
        if (call == at) throw Killed();
      };
      (rng() % 2 == 0 ? hooked.before : hooked.after) = hook;
    }
    try {
      conflicts = Texts(m.Sync(hooked).conflicts);
      return true;
    } catch (const Killed&) {
      return false;
    }
  };
  return s;
}

TEST(SyncConvergenceTest, TwoFilesThroughOneCollectionConvergeWithNothingLost) {
  test::TimeZoneGuard utc("UTC0");
  static const unsigned seeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  int total_kills = 0, total_compared = 0, total_differences = 0, total_syncs = 0;
  for (const unsigned seed : seeds) {
    test::MemoryCollection server;
    test::World world(seed, MemoryServer(server));
    for (int step = 0; step < 200; ++step) world.Step();
    int compared = 0;
    const int differences = world.Finish(compared);
    EXPECT_EQ(0, differences) << "seed " << seed;
    total_kills += world.kills();
    total_syncs += world.syncs();
    total_compared += compared;
    total_differences += differences;
  }
  std::cout << "seeds: " << std::size(seeds) << ", syncs: " << total_syncs
            << ", kills: " << total_kills << ", events compared: " << total_compared
            << ", differences: " << total_differences << "\n";
}

}  // namespace
}  // namespace brimday
