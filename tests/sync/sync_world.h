#ifndef BRIMDAY_TESTS_SYNC_SYNC_WORLD_H_
#define BRIMDAY_TESTS_SYNC_SYNC_WORLD_H_

// Two event files, A and B, and a phone, on one collection, changed and
// synced in a random order a seed decides, then compared: both files and
// the server must hold the same events, and no version of an event may be
// lost. Every change gives an event a message never used before, so each
// version of an event is known by its message: one that no one changed or
// removed afterwards (a person, a check, the phone) must be somewhere at
// the end. Two equal events are allowed only where a sync named a conflict
// about that message (both versions kept, which a check may then move to
// the same date).

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/common/event_test_util.h"
#include "tests/sync/sync_test_util.h"

namespace brimday {
namespace test {

class World {
 public:
  // How the world reaches its collection.
  struct Server {
    // Every resource's text by its href.
    std::function<std::map<std::string, std::string>()> resources;
    // A phone's writes, unconditional.
    std::function<void(const std::string& href, const std::string& data)> write;
    std::function<void(const std::string& href)> erase;
    // The href of a new resource of that name.
    std::function<std::string(const std::string& name)> href_for;
    // One sync of the machine; killed at a moment rng chooses when kill.
    // Returns whether it finished, and the conflicts its result names.
    std::function<bool(Machine& machine, bool kill, std::mt19937& rng,
                       std::vector<std::string>& conflicts)>
        sync;
    // What the last sync told of itself (where a kill hit it, what it
    // asked and wrote), for the world's record; unset: nothing.
    std::function<std::string()> told;
  };

  World(unsigned seed, Server server);

  // One random step: a change in A or B, a check, a phone's change, a sync
  // (killed now and then), or a day or two passing.
  void Step();
  // Syncs both until they agree, then compares; returns the differences
  // found (each also reported as a test failure) and adds the events
  // compared. With a difference the failure holds the record's lines that
  // name what differs, and the whole record is written to a file whose
  // path it gives.
  int Finish(int& events_compared);
  // Every step so far and what each sync told, a line each.
  const std::string& record() const { return record_; }
  // The record's file and the failure's name the world by this.
  void set_name(std::string name) { name_ = std::move(name); }

  int syncs() const { return syncs_; }
  int kills() const { return kills_; }
  Machine& a() { return a_; }
  Machine& b() { return b_; }
  // Kills happen at one step in kill_one_in.
  void set_kill_one_in(int n) { kill_one_in_ = n; }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string NewMessage() { return "e" + std::to_string(++next_); }
  SyncFields RandomFields(DateValue from);
  std::vector<Event> Readable(Machine& m);
  void Add(Machine& m);
  void Edit(Machine& m);
  void RemoveOne(Machine& m);
  void CheckOn(Machine& m);
  void Phone();
  void Sync(Machine& m, bool kill);
  const char* NameOf(const Machine& m) const { return &m == &a_ ? "A" : "B"; }
  void Note(const std::string& line);
  // The record's lines that hold any of words, and where the whole is.
  std::string Told(const std::set<std::string>& words) const;

  std::mt19937 rng_;
  Server server_;
  TempDir dir_;
  DateValue day_ = FirstDay();
  Machine a_, b_;
  int next_ = 0;
  int syncs_ = 0;
  int kills_ = 0;
  int kill_one_in_ = 5;
  std::set<std::string> created_, superseded_, conflicts_;
  int step_ = 0;
  std::string record_;
  std::string name_ = "world";
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_SYNC_WORLD_H_
