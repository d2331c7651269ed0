// One sync as a process of its own, for the tests that kill it with SIGKILL:
//
//   sync_driver EVENT-FILE STATE-FOLDER CALENDAR-URL YYYY-MM-DD
//
// syncs the file with the calendar (no login) on that day (its clock at noon
// UTC), prints each conflict the sync names on a line of its own
// ("conflict: ...") and exits 0; prints the error and exits 1.
//
// Two variables of the environment make a kill replayable and tell where it
// hit:
//   BRIMDAY_SYNC_TRACE=FILE   each call to the collection (its number, what
//       it asked, what came back) and each of the engine's named moments is
//       appended to FILE as a line of its own, written before the next step,
//       so that a kill from outside leaves the last step it passed there;
//   BRIMDAY_SYNC_KILL=POINT   the driver sends itself SIGKILL at POINT:
//       "request N" (before the Nth call reaches the server), "answer N"
//       (once the server has done the Nth call, before the sync hears its
//       answer) or "moment NAME" (at the engine's moment of that name).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/event_store.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"

namespace brimday {
namespace {

// Where a kill point says to die, and the trace.
class KillPoint {
 public:
  KillPoint() {
    if (const char* trace = std::getenv("BRIMDAY_SYNC_TRACE")) {
      fd_ = ::open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    if (const char* point = std::getenv("BRIMDAY_SYNC_KILL")) {
      const std::string text = point;
      const size_t space = text.find(' ');
      if (space != std::string::npos) {
        kind_ = text.substr(0, space);
        what_ = text.substr(space + 1);
      }
    }
  }
  KillPoint(const KillPoint&) = delete;
  KillPoint& operator=(const KillPoint&) = delete;
  ~KillPoint() {
    if (fd_ >= 0) ::close(fd_);
  }

  void Trace(const std::string& line) {
    if (fd_ < 0) return;
    const std::string whole = line + "\n";
    // One write: a line is whole in the trace or not there.
    if (::write(fd_, whole.data(), whole.size()) < 0) {
      // The trace only tells; the sync goes on without it.
    }
  }
  void At(const std::string& kind, const std::string& what) {
    if (kind == kind_ && what == what_) {
      Trace("killed at " + kind + " " + what);
      ::raise(SIGKILL);
    }
  }

 private:
  int fd_ = -1;
  std::string kind_, what_;
};

std::string Etags(const std::vector<RemoteItem>& items) {
  std::string text;
  for (const RemoteItem& item : items) {
    text += " " + item.href + "=" + item.etag;
    if (!item.problem.empty()) text += "(" + item.problem + ")";
  }
  return text;
}

const char* ResultName(WriteResult result) {
  switch (result) {
    case WriteResult::kDone:
      return "done";
    case WriteResult::kPreconditionFailed:
      return "412";
    case WriteResult::kGone:
      return "gone";
  }
  return "?";
}

// The calendar's client, its calls numbered, traced and killed at.
class KilledCollection : public Collection {
 public:
  KilledCollection(Collection& inner, KillPoint& point) : inner_(inner), point_(point) {}

  CollectionInfo Probe() override {
    const std::string n = Begin("Probe");
    const CollectionInfo info = inner_.Probe();
    End(n, info.sync_collection ? "sync-collection" : "no sync-collection");
    return info;
  }
  std::vector<RemoteItem> List() override {
    const std::string n = Begin("List");
    std::vector<RemoteItem> items = inner_.List();
    End(n, Etags(items));
    return items;
  }
  std::optional<CollectionChanges> Changes(const std::string& token) override {
    const std::string n = Begin("Changes since " + token);
    std::optional<CollectionChanges> changes = inner_.Changes(token);
    std::string told = "token unknown";
    if (changes) {
      told = changes->token + Etags(changes->changed) + " removed:";
      for (const std::string& href : changes->removed) told += " " + href;
    }
    End(n, told);
    return changes;
  }
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override {
    std::string asked;
    for (const std::string& href : hrefs) asked += " " + href;
    const std::string n = Begin("Get" + asked);
    std::vector<RemoteItem> items = inner_.Get(hrefs);
    End(n, Etags(items));
    return items;
  }
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override {
    const std::string summary = SummaryOf(data);
    const std::string n = Begin("Put " + href + " (" + summary + ") if-match " +
                                (if_match.empty() ? "none" : if_match));
    const PutOutcome out = inner_.Put(href, data, if_match);
    End(n, std::string(ResultName(out.result)) + " " + out.etag);
    return out;
  }
  WriteResult Remove(const std::string& href, const std::string& if_match) override {
    const std::string n = Begin("Remove " + href + " if-match " + if_match);
    const WriteResult result = inner_.Remove(href, if_match);
    End(n, ResultName(result));
    return result;
  }
  std::string HrefFor(const std::string& name) const override { return inner_.HrefFor(name); }
  int requests() const override { return inner_.requests(); }

 private:
  static std::string SummaryOf(const std::string& data) {
    const size_t at = data.find("\nSUMMARY:");
    if (at == std::string::npos) return "";
    const size_t end = data.find_first_of("\r\n", at + 9);
    return data.substr(at + 9, end - at - 9);
  }
  std::string Begin(const std::string& what) {
    const std::string n = std::to_string(++calls_);
    point_.At("request", n);
    point_.Trace("request " + n + ": " + what);
    return n;
  }
  void End(const std::string& n, const std::string& told) {
    point_.At("answer", n);
    point_.Trace("answer " + n + ":" + (told.empty() || told[0] == ' ' ? "" : " ") + told);
  }

  Collection& inner_;
  KillPoint& point_;
  int calls_ = 0;
};

}  // namespace
}  // namespace brimday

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
  KillPoint point;
  try {
    EventStore store(argv[1], DateSettings(), [today] { return DecodeDate(today); });
    CalDavClient client(argv[3], "", "");
    KilledCollection collection(client, point);
    SyncEngine engine(store, collection, argv[2], [noon] { return noon; });
    engine.AtMoment([&point](const char* moment) {
      point.At("moment", moment);
      point.Trace(std::string("moment ") + moment);
    });
    const SyncResult result = engine.Run();
    point.Trace("finished");
    for (const SyncNote& conflict : result.conflicts) {
      std::printf("conflict: %s\n", NoteText(conflict, DateSettings()).c_str());
    }
    return 0;
  } catch (const Error& e) {
    point.Trace(std::string("failed: ") + e.what());
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
