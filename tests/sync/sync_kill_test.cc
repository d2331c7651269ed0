// A real sync process (sync_driver) killed with SIGKILL at random moments
// against Radicale and Xandikos, while two event files and a phone keep
// changing events: whatever the moment (starting, reading, saving the file,
// writing to the server, saving its state), the next syncs converge with
// nothing lost and nothing doubled, and no half-saved file is left behind. And a sync killed
// between its writes and its state's save, the same events changed again
// before the next one: that one knows the killed one's writes for its own.

#include <dirent.h>
#include <signal.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "eventfile/text_forms.h"
#include "sync/caldav_client.h"
#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"
#include "tests/sync/caldav_server.h"
#include "tests/sync/sync_test_util.h"
#include "tests/sync/sync_world.h"

namespace brimday {
namespace {

using test::CalDavServer;
using test::Lines;
using test::Machine;
using test::PlainRequest;

std::map<std::string, std::string> ResourcesAt(const std::string& url) {
  CalDavClient client(url, "", "");
  std::vector<std::string> hrefs;
  for (const RemoteItem& item : client.List()) hrefs.push_back(item.href);
  std::map<std::string, std::string> data;
  if (hrefs.empty()) return data;
  for (RemoteItem& item : client.Get(hrefs)) data[item.href] = std::move(item.data);
  return data;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The engine's named moments (SyncEngine::AtMoment), where a kill may hit.
const char* const kMoments[] = {"next saved", "file saved", "state saved", "sending",
                                "round saved"};

// The world's syncs as processes of their own. One to kill is killed at a
// point chosen at random: before one of its requests reaches the server,
// once the server has done one and before the sync hears the answer, or at
// one of the engine's moments, which the seed alone decides; or, one in
// four, sent SIGKILL at a moment within about the time a whole sync takes
// (which catches it in the middle of a write too), unless
// BRIMDAY_KILL_AT_POINTS is set: then the seed replays every kill. Each
// sync's trace (sync_driver.cc) tells where the kill hit.
class Processes {
 public:
  Processes(const CalDavServer& server, std::string url, std::string folder)
      : server_(server), url_(std::move(url)), folder_(std::move(folder)) {}

  test::World::Server WorldServer() {
    test::World::Server s;
    s.resources = [this] { return ResourcesAt(url_); };
    s.write = [this](const std::string& href, const std::string& data) {
      PlainRequest("PUT", server_.base_url() + href, {"Content-Type: text/calendar; charset=utf-8"},
                   data);
    };
    s.erase = [this](const std::string& href) {
      PlainRequest("DELETE", server_.base_url() + href);
    };
    s.href_for = [this](const std::string& name) {
      return CalDavClient(url_, "", "").HrefFor(name);
    };
    s.sync = [this](Machine& m, bool kill, std::mt19937& rng, std::vector<std::string>& conflicts) {
      return Sync(m, kill, rng, conflicts);
    };
    s.told = [this] { return told_; };
    return s;
  }

  // One sync killed at point (sync_driver.cc's BRIMDAY_SYNC_KILL); returns
  // whether it was (else it finished). What it told is in told().
  bool KilledAt(Machine& m, const std::string& point) {
    forced_point_ = point;
    std::mt19937 unused;
    std::vector<std::string> conflicts;
    const bool finished = Sync(m, true, unused, conflicts);
    forced_point_.clear();
    return !finished;
  }
  const std::string& told() const { return told_; }

  int landed() const { return landed_; }
  int missed() const { return missed_; }

 private:
  bool Sync(Machine& m, bool kill, std::mt19937& rng, std::vector<std::string>& conflicts) {
    test::Command command;
    command.argv = {BRIMDAY_SYNC_DRIVER, m.path(), m.state_dir(), url_, WriteIsoDate(*m.day())};
    const std::string trace = folder_ + "/trace";
    command.env =
        std::vector<std::string>{"TZ=UTC0", "PATH=/usr/bin:/bin", "BRIMDAY_SYNC_TRACE=" + trace};
    command.stdout_path = folder_ + "/out";
    command.stderr_path = folder_ + "/err";
    command.alarm_seconds = 120;
    test::WriteBytes(trace, "");
    told_.clear();
    bool at_a_point = false;
    if (kill && !forced_point_.empty()) {
      at_a_point = true;
      command.env->push_back("BRIMDAY_SYNC_KILL=" + forced_point_);
      told_ = "to be killed at " + forced_point_ + "\n";
    } else if (kill) {
      at_a_point = points_only_ || rng() % 4 != 0;
      if (at_a_point) {
        const unsigned points = 2 * static_cast<unsigned>(typical_calls_) + std::size(kMoments);
        const unsigned k = static_cast<unsigned>(rng() % points);
        const std::string point =
            k < std::size(kMoments)
                ? std::string("moment ") + kMoments[k]
                : ((k - std::size(kMoments)) % 2 == 0 ? "request " : "answer ") +
                      std::to_string(1 + (k - std::size(kMoments)) / 2);
        command.env->push_back("BRIMDAY_SYNC_KILL=" + point);
        told_ = "to be killed at " + point + "\n";
      }
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = test::StartCommand(command);
    EXPECT_GT(pid, 0);
    if (kill && !at_a_point) {
      // Anywhere from before the program has started to after it has ended.
      const long micros = static_cast<long>(rng() % static_cast<unsigned>(typical_micros_ + 1));
      const timespec pause{micros / 1000000, (micros % 1000000) * 1000};
      ::nanosleep(&pause, nullptr);
      ::kill(pid, SIGKILL);
      told_ = "to be sent SIGKILL after " + std::to_string(micros) + " microseconds\n";
    }
    const int status = test::WaitForExit(pid);
    told_ += test::ReadBytes(trace);
    if (kill && status == -1) {
      ++landed_;
      return false;
    }
    if (kill) ++missed_;
    EXPECT_EQ(0, status) << test::ReadBytes(folder_ + "/err");
    if (!kill) {
      const double took =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
      typical_micros_ = (3 * typical_micros_ + took) / 4;
      int calls = 0;
      for (size_t at = 0; (at = told_.find("\nrequest ", at)) != std::string::npos; ++at) ++calls;
      if (told_.rfind("request ", 0) == 0) ++calls;
      typical_calls_ = std::max(2, calls);
    }
    const std::string out = test::ReadBytes(folder_ + "/out");
    for (size_t at = 0; (at = out.find("conflict: ", at)) != std::string::npos;) {
      const size_t end = out.find('\n', at);
      conflicts.push_back(out.substr(at + 10, end - at - 10));
      at = end;
    }
    return true;
  }

  const CalDavServer& server_;
  std::string url_;
  std::string folder_;
  double typical_micros_ = 100000;
  int typical_calls_ = 4;
  const bool points_only_ = std::getenv("BRIMDAY_KILL_AT_POINTS") != nullptr;
  std::string told_;
  std::string forced_point_;
  int landed_ = 0;
  int missed_ = 0;
};

// The parameter is the server's name.
class SyncKillTest : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Servers, SyncKillTest, ::testing::ValuesIn(test::CalDavServerNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_P(SyncKillTest, ARealSyncKilledAtRandomMomentsConvergesWithNothingLost) {
  test::TimeZoneGuard utc("UTC0");
  // BRIMDAY_KILL_SEEDS="1 2 3" runs those worlds instead, to look for a
  // kill timing that loses something.
  std::vector<unsigned> seeds = {7, 8};
  if (const char* wanted = std::getenv("BRIMDAY_KILL_SEEDS")) {
    seeds.clear();
    std::istringstream words(wanted);
    for (unsigned seed = 0; words >> seed;) seeds.push_back(seed);
  }
  constexpr int kKillsEach = 110;
  int landed = 0, missed = 0, compared = 0, differences = 0, syncs = 0;
  for (const unsigned seed : seeds) {
    const std::unique_ptr<CalDavServer> server = test::StartCalDavServer(GetParam());
    const std::string url = server->MakeCalendar("calendar");
    test::TempDir dir;
    Processes processes(*server, url, dir.path());
    test::World world(seed, processes.WorldServer());
    world.set_name(GetParam() + "-seed-" + std::to_string(seed));
    world.set_kill_one_in(2);
    for (int step = 0; step < 4000 && processes.landed() < kKillsEach; ++step) world.Step();
    EXPECT_GE(processes.landed(), kKillsEach) << "seed " << seed;
    const int found = world.Finish(compared);
    EXPECT_EQ(0, found) << "seed " << seed;
    differences += found;
    landed += processes.landed();
    missed += processes.missed();
    syncs += world.syncs();
    // Nothing half saved is left in the state's folder: a sync removes what
    // a killed one left there. (The event file's own save does the same
    // beside the file, at its next save.)
    for (Machine* m : {&world.a(), &world.b()}) {
      EXPECT_EQ("last-result\nlock\nstate\n", test::Lines(FilesIn(m->state_dir())))
          << "seed " << seed;
      for (const std::string& name : FilesIn(m->path().substr(0, m->path().rfind('/')))) {
        EXPECT_TRUE(name == "Events.Dat" || name == "sync" ||
                    name.rfind(".Events.Dat.brimday-save-", 0) == 0)
            << name;
      }
    }
  }
  std::cout << GetParam() << ", SIGKILLs: " << landed << " while a sync ran (and " << missed
            << " after it had ended), syncs: " << syncs << ", seeds: " << std::size(seeds)
            << ", events compared: " << compared << ", differences: " << differences << "\n";
  EXPECT_GE(landed, 100 * static_cast<int>(seeds.size()));
}

// A sync killed once its new resource is made and its state saved, before
// it has moved its token past its own write; the phone removes that
// resource, and the next sync removes its event from the file. (Xandikos
// tells the changes since a token by comparing the collection then and now:
// a resource made after the token and gone since is not among them.) And
// the syncs after it are quiet.
TEST_P(SyncKillTest, AResourceMadeByAKilledSyncAndRemovedThereIsRemovedHere) {
  test::TimeZoneGuard utc("UTC0");
  const std::unique_ptr<CalDavServer> server = test::StartCalDavServer(GetParam());
  const std::string url = server->MakeCalendar("calendar");
  test::TempDir dir;
  Processes processes(*server, url, dir.path());
  const test::World::Server world = processes.WorldServer();
  DateValue day = test::FirstDay();
  Machine a(dir.File("a"), nullptr, &day);
  const SyncFields rent = test::Fields(day + 11, 2, EventKind::kMonthly, "Rent");
  const SyncFields dentist = test::Fields(day + 5, 3, EventKind::kOnce, "Dentist");
  a.Add(rent);
  std::mt19937 rng(1);
  std::vector<std::string> conflicts;
  ASSERT_TRUE(world.sync(a, false, rng, conflicts));
  a.Add(dentist);
  ASSERT_TRUE(processes.KilledAt(a, "moment round saved")) << processes.told();
  std::string href;
  for (const auto& [h, data] : world.resources()) {
    if (test::IcsProperty(data, "SUMMARY") == "Dentist") href = h;
  }
  ASSERT_FALSE(href.empty()) << processes.told();
  world.erase(href);
  ASSERT_TRUE(world.sync(a, false, rng, conflicts)) << processes.told();
  EXPECT_EQ(test::Describe(rent) + "\n", Lines(a.Events())) << processes.told();
  EXPECT_EQ(Lines(a.Events()), Lines(test::ServerEvents(world.resources(), day)));
  EXPECT_EQ("", Lines(conflicts));
}

// One file whose events are each known by a number that stays through its
// versions ("e3 v2"), changed twice around each sync that is killed: first
// what the killed sync sends, then the same events again (changed again,
// removed, moved on once more by the check) before the next sync. Nothing
// else changes the calendar, so every conflict a sync names is a false one.
class Reminders {
 public:
  Reminders(Machine& machine, DateValue& day, std::mt19937& rng)
      : m_(machine), day_(day), rng_(rng) {}

  void AddOne(EventKind kind) {
    const int id = ++next_;
    version_[id] = 1;
    const DateValue due = kind == EventKind::kOnce ? day_ + 300 + Pick(30) : day_ + Pick(7);
    m_.Add(test::Fields(due, 1 + Pick(3), kind, Message(id)));
    touched_.push_back(id);
  }

  // The first change, which the killed sync carries.
  void Change() {
    touched_.clear();
    switch (Pick(5)) {
      case 0:
      case 1:
        AddOne(Pick(2) == 0 ? EventKind::kOnce : EventKind::kWeekly);
        break;
      case 2:
        MoveOn();
        break;
      default:
        for (int k = 1 + Pick(2); k > 0; --k) {
          if (const int id = AnyId()) Edit(id);
        }
        break;
    }
  }

  // The same events again.
  void ChangeAgain() {
    if (touched_.empty()) {
      MoveOn();
      return;
    }
    for (const int id : std::vector<int>(touched_)) {
      if (Pick(5) == 0) {
        Remove(id);
      } else {
        Edit(id);
      }
    }
  }

  // The events' numbers on a side (by their messages), each as often as it
  // is there.
  static std::multiset<int> Ids(const std::vector<std::string>& described) {
    std::multiset<int> ids;
    for (const std::string& d : described) {
      const size_t at = d.rfind(" e");
      if (at != std::string::npos) ids.insert(std::atoi(d.c_str() + at + 2));
    }
    return ids;
  }
  const std::set<int>& removed() const { return removed_; }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string Message(int id) {
    return "e" + std::to_string(id) + " v" + std::to_string(version_[id]);
  }

  // The number of the event of the file that holds id, or 0.
  int NumberOf(int id) {
    const std::string prefix = "e" + std::to_string(id) + " ";
    for (const Event& e : m_.List()) {
      if (e.message.compare(0, prefix.size(), prefix) == 0) return e.number;
    }
    return 0;
  }
  int AnyId() {
    const std::vector<Event> events = m_.List();
    if (events.empty()) return 0;
    const std::string& message =
        events[static_cast<size_t>(Pick(static_cast<int>(events.size())))].message;
    return std::atoi(message.c_str() + 1);
  }
  void Edit(int id) {
    const int number = NumberOf(id);
    if (number == 0) return;
    ++version_[id];
    EventChange change;
    change.message = Message(id);
    if (Pick(2) == 0) change.warn_days = 1 + Pick(5);
    m_.store().Edit(number, change);
    touched_.push_back(id);
  }
  void Remove(int id) {
    const int number = NumberOf(id);
    if (number == 0) return;
    m_.Remove(number);
    removed_.insert(id);
  }
  // A week passes and the check moves the weekly events on (the one-off
  // events lie far beyond the days the test lets pass).
  void MoveOn() {
    if (day_ < test::FirstDay() + 200) day_ += 7;
    m_.Check();
  }

  Machine& m_;
  DateValue& day_;
  std::mt19937& rng_;
  int next_ = 0;
  std::map<int, int> version_;
  std::vector<int> touched_;
  std::set<int> removed_;
};

TEST_P(SyncKillTest, EventsChangedAgainAfterAKilledSyncAreNeitherDoubledNorBroughtBack) {
  test::TimeZoneGuard utc("UTC0");
  const std::unique_ptr<CalDavServer> server = test::StartCalDavServer(GetParam());
  const std::string url = server->MakeCalendar("calendar");
  test::TempDir dir;
  Processes processes(*server, url, dir.path());
  const test::World::Server world = processes.WorldServer();
  DateValue day = test::FirstDay();
  Machine a(dir.File("a"), nullptr, &day);
  std::mt19937 rng(11);
  Reminders reminders(a, day, rng);
  for (int i = 0; i < 6; ++i) reminders.AddOne(EventKind::kWeekly);
  for (int i = 0; i < 6; ++i) reminders.AddOne(EventKind::kOnce);
  std::vector<std::string> conflicts;
  ASSERT_TRUE(world.sync(a, false, rng, conflicts));
  constexpr int kKills = 200;
  int rounds = 0, syncs = 1;
  for (; processes.landed() < kKills && rounds < 2000; ++rounds) {
    reminders.Change();
    world.sync(a, true, rng, conflicts);
    reminders.ChangeAgain();
    world.sync(a, rng() % 3 == 0, rng, conflicts);
    syncs += 2;
  }
  // A series the check moved on today keeps today's occurrence on the
  // server: with everything due today checked, both sides agree from
  // tomorrow on.
  a.Check();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(world.sync(a, false, rng, conflicts));
  syncs += 2;

  const std::vector<std::string> here = a.Events();
  const std::vector<std::string> there = test::ServerEvents(world.resources(), day + 1);
  EXPECT_EQ(Lines(here), Lines(there));
  int copies = 0, resurrections = 0;
  for (const std::vector<std::string>* side : {&here, &there}) {
    const std::multiset<int> ids = Reminders::Ids(*side);
    for (auto it = ids.begin(); it != ids.end(); it = ids.upper_bound(*it)) {
      copies += static_cast<int>(ids.count(*it)) - 1;
      resurrections += static_cast<int>(reminders.removed().count(*it));
    }
  }
  std::cout << GetParam() << ", SIGKILLs: " << processes.landed() << " while a sync ran (and "
            << processes.missed() << " after it had ended), rounds: " << rounds
            << ", syncs: " << syncs << ", events at the end: " << here.size()
            << ", copies: " << copies << ", resurrections: " << resurrections
            << ", false conflicts: " << conflicts.size() << "\n";
  EXPECT_GE(processes.landed(), kKills);
  EXPECT_EQ(0, copies);
  EXPECT_EQ(0, resurrections);
  EXPECT_EQ("", Lines(conflicts));
}

}  // namespace
}  // namespace brimday
