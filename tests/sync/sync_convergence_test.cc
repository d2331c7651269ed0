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

namespace brimday {
namespace {

using test::Describe;
using test::Fields;
using test::Lines;
using test::Machine;
using test::PhoneEvent;

// What a kill throws: no brimday::Error, so nothing in the sync catches it,
// as nothing runs after a SIGKILL.
struct Killed {};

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
  ASSERT_EQ(Lines(events) + "skipped: every 2 weeks\n", Lines(server));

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

// Two event files, A and B, and a phone, on one collection. Every change
// gives an event a message never used before, so each version of an event
// is known by its message: a version no one changed or removed afterwards
// must be somewhere at the end.
class World {
 public:
  explicit World(unsigned seed)
      : rng_(seed), a_(dir_.File("a"), server_, &day_), b_(dir_.File("b"), server_, &day_) {}

  void Step() {
    Machine& m = Pick(2) == 0 ? a_ : b_;
    switch (Pick(12)) {
      case 0:
      case 1:
        Add(m);
        break;
      case 2:
      case 3:
        Edit(m);
        break;
      case 4:
        RemoveOne(m);
        break;
      case 5:
        CheckOn(m);
        break;
      case 6:
      case 7:
      case 8:
        Sync(m, Pick(5) == 0);
        break;
      case 9:
        Phone();
        break;
      case 10:
        if (day_ < test::FirstDay() + 40) day_ += Pick(3);
        break;
      default:
        Sync(m, false);
        break;
    }
  }

  // Syncs both until neither changes anything, then compares. Returns the
  // differences found.
  int Finish(int& events_compared) {
    for (int i = 0; i < 3; ++i) {
      Sync(a_, false);
      Sync(b_, false);
    }
    const std::vector<std::string> a = a_.Events();
    const std::vector<std::string> b = b_.Events();
    const std::vector<std::string> server = ServerOf(server_);
    events_compared += static_cast<int>(a.size() + b.size() + server.size());
    int differences = 0;
    if (a != b) {
      ++differences;
      ADD_FAILURE() << "A and B differ\nA:\n" << Lines(a) << "B:\n" << Lines(b);
    }
    if (a != server) {
      ++differences;
      ADD_FAILURE() << "A and the server differ\nA:\n" << Lines(a) << "server:\n" << Lines(server);
    }
    std::multiset<std::string> messages;
    for (const std::string& line : a) messages.insert(MessageOf(line));
    for (const std::string& version : created_) {
      if (superseded_.count(version) == 0 && messages.count(version) == 0) {
        ++differences;
        ADD_FAILURE() << "lost: " << version << "\n" << Lines(a);
      }
    }
    for (size_t i = 1; i < a.size(); ++i) {
      if (a[i] == a[i - 1] && conflicts_.count(MessageOf(a[i])) == 0) {
        ++differences;
        ADD_FAILURE() << "doubled: " << a[i];
      }
    }
    return differences;
  }

  int syncs() const { return syncs_; }
  int kills() const { return kills_; }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string NewMessage() { return "e" + std::to_string(++next_); }

  SyncFields RandomFields(DateValue from) {
    const EventKind kind = kEventKinds[Pick(4)];
    return Fields(from + Pick(40), Pick(6), kind, NewMessage(), false);
  }

  static std::string MessageOf(const std::string& described) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = described.find(' ', at) + 1;
    return described.substr(at);
  }

  // The readable events of m with their numbers.
  std::vector<Event> Readable(Machine& m) {
    std::vector<Event> out;
    try {
      for (const Event& e : m.List()) {
        if (!e.problem && OneKind(e.flags)) out.push_back(e);
      }
    } catch (const Error&) {
    }
    return out;
  }

  void Add(Machine& m) {
    const SyncFields f = RandomFields(day_);
    created_.insert(f.message);
    m.Add(f);
  }

  void Edit(Machine& m) {
    const std::vector<Event> events = Readable(m);
    if (events.empty()) return;
    const Event& e = events[static_cast<size_t>(Pick(static_cast<int>(events.size())))];
    SyncFields f =
        Fields(e.due_date, e.warn_days, *OneKind(e.flags), NewMessage(), e.flags.acknowledged);
    switch (Pick(5)) {
      case 0:
        f.due_date = day_ + Pick(40);
        break;
      case 1:
        f.warn_days = Pick(6);
        break;
      case 2:
        f.kind = kEventKinds[Pick(4)];
        break;
      case 3:
        f.acknowledged = !f.acknowledged;
        break;
      default:
        break;  // the message alone
    }
    superseded_.insert(e.message);
    created_.insert(f.message);
    m.Edit(e.number, f);
  }

  void RemoveOne(Machine& m) {
    const std::vector<Event> events = Readable(m);
    if (events.empty()) return;
    const Event& e = events[static_cast<size_t>(Pick(static_cast<int>(events.size())))];
    superseded_.insert(e.message);
    m.Remove(e.number);
  }

  void CheckOn(Machine& m) {
    if (!EventFileExists(m.path())) return;
    std::multiset<std::string> before, after;
    for (const Event& e : Readable(m)) before.insert(e.message);
    std::vector<bool> answers;
    for (int i = 0; i < 20; ++i) answers.push_back(Pick(2) == 0);
    m.Check(answers);
    for (const Event& e : Readable(m)) after.insert(e.message);
    for (const std::string& message : before) {
      if (after.count(message) < before.count(message)) superseded_.insert(message);
    }
  }

  void Phone() {
    const auto& resources = server_.resources();
    const int choice = Pick(3);
    if (choice == 0 || resources.empty()) {
      // Far enough ahead that no day of the run makes it past.
      const SyncFields f = RandomFields(day_ + 60);
      created_.insert(f.message);
      server_.Write("/cal/phone-" + std::to_string(next_) + ".ics",
                    PhoneEvent(f, "phone-" + std::to_string(next_)));
      return;
    }
    auto it = resources.begin();
    std::advance(it, Pick(static_cast<int>(resources.size())));
    const std::string href = it->first;
    const std::string data = it->second.data;
    const size_t at = data.find("SUMMARY:");
    if (at == std::string::npos) return;
    superseded_.insert(data.substr(at + 8, data.find("\r\n", at) - at - 8));
    if (choice == 1) {
      server_.Erase(href);
    } else {
      const SyncFields f = RandomFields(day_ + 60);
      created_.insert(f.message);
      server_.Write(href, PhoneEvent(f, "phone-edit-" + std::to_string(next_)));
    }
  }

  void Sync(Machine& m, bool kill) {
    ++syncs_;
    if (kill) {
      const int at = server_.requests() + 1 + Pick(8);
      auto hook = [at](int call, const std::string&) {
        if (call == at) throw Killed();
      };
      (Pick(2) == 0 ? server_.before : server_.after) = hook;
    }
    try {
      const SyncResult r = m.Sync();
      for (const std::string& c : r.conflicts) conflicts_.insert(c.substr(0, c.find(", ")));
    } catch (const Killed&) {
      ++kills_;
    }
    server_.before = server_.after = nullptr;
  }

  test::TimeZoneGuard utc_{"UTC0"};
  std::mt19937 rng_;
  test::TempDir dir_;
  test::MemoryCollection server_;
  DateValue day_ = test::FirstDay();
  Machine a_, b_;
  int next_ = 0;
  int syncs_ = 0;
  int kills_ = 0;
  std::set<std::string> created_, superseded_, conflicts_;
};

TEST(SyncConvergenceTest, TwoFilesThroughOneCollectionConvergeWithNothingLost) {
  static const unsigned seeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  int total_kills = 0, total_compared = 0, total_differences = 0, total_syncs = 0;
  for (const unsigned seed : seeds) {
    World world(seed);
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
