#ifndef BRIMDAY_TESTS_SYNC_SYNC_TEST_UTIL_H_
#define BRIMDAY_TESTS_SYNC_SYNC_TEST_UTIL_H_

// What the sync tests share: a "machine" (one event file, its sync state and
// the engine syncing it with a collection, on a day the test sets), events
// written as a phone writes them, and both sides' events as sorted text to
// compare.

#include <ostream>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/event_store.h"
#include "sync/collection.h"
#include "sync/sync_engine.h"
#include "sync/sync_state.h"

#include "sync/sync_result.h"

namespace brimday {
namespace test {

// The day the tests start on: 10 March 2026.
DateValue FirstDay();

// Noon (UTC) of day: the tests pin the time zone to UTC.
std::time_t NoonOf(DateValue day);

SyncFields Fields(DateValue due, int32_t warn, EventKind kind, const std::string& message,
                  bool acknowledged = false);

// "2026-03-20 7 once no Dentist": the fields in a line that sorts.
std::string Describe(const SyncFields& f);

// One event file with its own sync state, synced with collection (when
// given) on *day.
class Machine {
 public:
  Machine(const std::string& folder, Collection* collection, const DateValue* day);
  Machine(const std::string& folder, Collection& collection, const DateValue* day)
      : Machine(folder, &collection, day) {}

  SyncResult Sync() { return Sync(*collection_); }
  SyncResult Sync(Collection& collection);
  // The file's events, described and sorted.
  std::vector<std::string> Events() const;
  std::vector<Event> List() const { return store_.List(); }
  // The number of the first event whose message is message (0: none).
  int NumberOf(const std::string& message) const {
    for (const Event& e : store_.List()) {
      if (e.message == message) return e.number;
    }
    return 0;
  }

  // Changes as a person makes them through the event store.
  void Add(const SyncFields& f);
  void Edit(int number, const SyncFields& f);
  void Remove(int number) { store_.Remove(number); }
  // Runs the check on the file on *day; acknowledge: how each notice is
  // answered. Returns the notices shown.
  size_t Check(const std::vector<bool>& acknowledge = {});

  // Called at the engine's named moments (SyncEngine::AtMoment).
  std::function<void(const char* moment)> at_moment;

  EventStore& store() { return store_; }
  const std::string& path() const { return path_; }
  const std::string& state_dir() const { return state_dir_; }
  const DateValue* day() const { return day_; }

 private:
  std::string path_;
  std::string state_dir_;
  Collection* collection_;
  const DateValue* day_;
  EventStore store_;
};

// What a kill throws: no brimday::Error, so nothing in the sync catches it,
// as nothing runs after a SIGKILL.
struct Killed {};

// A collection that hands every call on to another, and runs code before
// each call reaches it and after it has answered (but before the answer
// goes back), with the call's number (from 1) and its method: another
// client's write between a sync's read and its write, or a kill.
class HookedCollection : public Collection {
 public:
  explicit HookedCollection(Collection& inner) : inner_(inner) {}

  CollectionInfo Probe() override;
  std::vector<RemoteItem> List() override;
  std::optional<CollectionChanges> Changes(const std::string& token) override;
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override;
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override;
  WriteResult Remove(const std::string& href, const std::string& if_match) override;
  std::string HrefFor(const std::string& name) const override { return inner_.HrefFor(name); }
  int requests() const override { return inner_.requests(); }

  std::function<void(int call, const std::string& method)> before;
  std::function<void(int call, const std::string& method)> after;
  int calls() const { return calls_; }

 private:
  template <typename F>
  auto Hooked(const char* method, F call) -> decltype(call()) {
    ++calls_;
    if (before) before(calls_, method);
    auto answer = call();
    if (after) after(calls_, method);
    return answer;
  }

  Collection& inner_;
  int calls_ = 0;
};

// A resource's text as a phone's calendar writes one event (its own PRODID
// and UID, the alarm a whole number of days before, ACKNOWLEDGED when
// acknowledged).
std::string PhoneEvent(const SyncFields& f, const std::string& uid);

// A phone's event as PhoneEvent, with what such an event holds besides
// what this program keeps of it: a DESCRIPTION, CATEGORIES, an ATTENDEE,
// the phone's own X- property, CREATED, SEQUENCE:2, and a second alarm half
// an hour before (ACTION:AUDIO). ExtrasMissing names those lines (and the
// LOCATION) that a resource's text lacks, each as the phone wrote it.
std::string RichPhoneEvent(const SyncFields& f, const std::string& uid);
std::string ExtrasMissing(const std::string& data);

// The value of the first property name in a resource's text, its TEXT
// escapes undone ("" when there is none); lines may end in CRLF or LF.
std::string IcsProperty(const std::string& data, const std::string& name);

// The events the resources hold, each read as of reading_day (unset: as of
// long ago, so exactly as written), described, or "skipped: <reason>" for
// one that is none; sorted.
std::vector<std::string> ServerEvents(const std::map<std::string, std::string>& data_by_href,
                                      std::optional<DateValue> reading_day = std::nullopt);

// Every element joined by "\n", for messages of failed comparisons.
std::string Lines(const std::vector<std::string>& lines);

// What a sync tells, as the tests' DateSettings() shows it (dd/mm/yyyy).
std::string Text(const SyncNote& note);
std::vector<std::string> Texts(const std::vector<SyncNote>& notes);

}  // namespace test

// A note in a failed comparison's message: its text and its date apart.
void PrintTo(const SyncNote& note, std::ostream* out);
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_SYNC_TEST_UTIL_H_
