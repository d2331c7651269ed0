// A real sync process (sync_driver) killed with SIGKILL at random moments
// against Radicale, while two event files and a phone keep changing events:
// whatever the moment (starting, reading, saving the file, writing to the
// server, saving its state), the next syncs converge with nothing lost and
// nothing doubled, and no half-saved file is left behind.

#include <dirent.h>
#include <signal.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <set>

#include "eventfile/text_forms.h"
#include "sync/caldav_client.h"
#include "tests/common/child_process.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"
#include "tests/sync/radicale_server.h"
#include "tests/sync/sync_test_util.h"
#include "tests/sync/sync_world.h"

namespace brimday {
namespace {

using test::Machine;
using test::PlainRequest;
using test::RadicaleServer;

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

// The world's syncs as processes of their own; one to kill is sent SIGKILL
// at a moment chosen at random within about the time a whole sync takes.
class Processes {
 public:
  Processes(const RadicaleServer& server, std::string url, std::string folder)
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
    return s;
  }

  int landed() const { return landed_; }
  int missed() const { return missed_; }

 private:
  bool Sync(Machine& m, bool kill, std::mt19937& rng, std::vector<std::string>& conflicts) {
    test::Command command;
    command.argv = {BRIMDAY_SYNC_DRIVER, m.path(), m.state_dir(), url_, WriteIsoDate(*m.day())};
    command.env = std::vector<std::string>{"TZ=UTC0", "PATH=/usr/bin:/bin"};
    command.stdout_path = folder_ + "/out";
    command.stderr_path = folder_ + "/err";
    command.alarm_seconds = 120;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = test::StartCommand(command);
    EXPECT_GT(pid, 0);
    if (kill) {
      // Anywhere from before the program has started to after it has ended.
      const long micros =
          static_cast<long>(rng() % static_cast<unsigned>(typical_micros_ + 1));
      const timespec pause{micros / 1000000, (micros % 1000000) * 1000};
      ::nanosleep(&pause, nullptr);
      ::kill(pid, SIGKILL);
    }
    const int status = test::WaitForExit(pid);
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
    }
    const std::string out = test::ReadBytes(folder_ + "/out");
    for (size_t at = 0; (at = out.find("conflict: ", at)) != std::string::npos;) {
      const size_t end = out.find('\n', at);
      conflicts.push_back(out.substr(at + 10, end - at - 10));
      at = end;
    }
    return true;
  }

  const RadicaleServer& server_;
  std::string url_;
  std::string folder_;
  double typical_micros_ = 100000;
  int landed_ = 0;
  int missed_ = 0;
};

TEST(SyncKillTest, ARealSyncKilledAtRandomMomentsConvergesWithNothingLost) {
  test::TimeZoneGuard utc("UTC0");
  static const unsigned seeds[] = {7, 8};
  constexpr int kKillsEach = 110;
  int landed = 0, missed = 0, compared = 0, differences = 0, syncs = 0;
  for (const unsigned seed : seeds) {
    RadicaleServer server;
    const std::string url = server.MakeCalendar("calendar");
    test::TempDir dir;
    Processes processes(server, url, dir.path());
    test::World world(seed, processes.WorldServer());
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
  std::cout << "SIGKILLs: " << landed << " while a sync ran (and " << missed
            << " after it had ended), syncs: " << syncs << ", seeds: " << std::size(seeds)
            << ", events compared: " << compared << ", differences: " << differences << "\n";
  EXPECT_GE(landed, 200);
}

}  // namespace
}  // namespace brimday
