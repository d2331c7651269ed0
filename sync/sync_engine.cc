#include "sync/sync_engine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/event_index.h"
#include "sync/shown_text.h"
#include "sync/sync_item.h"
#include "sync/sync_state.h"

namespace brimday {

namespace {

// Rounds of reading and merging one sync makes while other clients keep
// writing between its reads and its writes (a 412 each time).
constexpr int kMaxRounds = 4;
// Times the file's part is done again while another program keeps changing
// the file between the sync's read and its save.
constexpr int kMaxFileTries = 5;
// Resources fetched by one calendar-multiget.
constexpr size_t kGetBatch = 500;

// A key that equal fields, and only they, share.
std::string KeyOf(const SyncFields& f) {
  std::string key = WriteIsoDate(f.due_date);
  key += ' ';
  key += std::to_string(f.warn_days);
  key += ' ';
  key += static_cast<char>('0' + static_cast<int>(f.kind));
  key += f.acknowledged ? 'y' : 'n';
  key += ' ';
  key += f.message;
  return key;
}

// The kind and the due date alone.
std::string DayKey(const SyncFields& f) {
  return WriteIsoDate(f.due_date) + static_cast<char>('0' + static_cast<int>(f.kind));
}

std::string UidOf(const SyncFields& f) { return EventUid(f.kind, f.due_date, f.message); }

// An event as a person finds it in a list: "Dentist, 20/12/2026".
std::string Named(const std::string& message, std::optional<DateValue> due,
                  const DateSettings& settings) {
  std::string name = Utf8FromLegacy(message);
  if (due) name += ", " + ShortDateForm(*due, settings);
  return name;
}

// A resource as a person finds it named: what the server wrote in it shown
// on one line, cut short.
std::string NamedResource(const std::string& href, const std::string& summary,
                          const std::string& reason) {
  std::string name = ShownText(href, kShownNameChars);
  if (!summary.empty()) name += " (" + ShownText(summary, kShownNameChars) + ")";
  return name + ": " + ShownText(reason, kShownNameChars);
}

// A UID as the last part of an href: letters, digits, '-', '_' and '.'
// kept, anything else '_'.
std::string SafeName(const std::string& uid) {
  std::string name;
  for (const char c : uid) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  return name.empty() ? "event" : name;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string folder(4096, '\0');
  while (::getcwd(&folder[0], folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder + "/" + path;
}

DateValue LocalDay(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The nine lines of a record holding fields.
std::vector<std::string> RecordLines(const SyncFields& f, const DateSettings& settings) {
  std::vector<std::string> lines(kRecordLines);
  lines[0] = kSeparator;
  lines[kDueDateLine] = WriteDate(f.due_date, settings);
  lines[kWarnDaysLine] = std::to_string(f.warn_days);
  lines[kMessageLine] = f.message;
  lines[kSingleLine] = f.kind == EventKind::kOnce ? kYes : kNo;
  lines[kWeeklyLine] = f.kind == EventKind::kWeekly ? kYes : kNo;
  lines[kMonthlyLine] = f.kind == EventKind::kMonthly ? kYes : kNo;
  lines[kYearlyLine] = f.kind == EventKind::kYearly ? kYes : kNo;
  lines[kAckLine] = f.acknowledged ? kYes : kNo;
  return lines;
}

// The fingerprint of a file's lines and its last line break.
uint64_t CopyFingerprint(const WorkingCopy& copy) {
  uint64_t hash = Fingerprint(copy.EndsWithBreak() ? "1" : "0");
  for (int i = 0; i < copy.Count(); ++i) {
    hash = Fingerprint(copy.Line(i), hash);
    hash = Fingerprint("\n", hash);
  }
  return hash;
}

// Adds to the texts of from those that are not there yet, in their order.
void AddAbsent(std::vector<std::string>& to, const std::vector<std::string>& from) {
  for (const std::string& text : from) {
    if (std::find(to.begin(), to.end(), text) == to.end()) to.push_back(text);
  }
}

// How many of fields each of wanted finds, each found once.
size_t CountFound(const std::vector<SyncFields>& wanted, std::vector<const SyncFields*> fields) {
  size_t found = 0;
  for (const SyncFields& w : wanted) {
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&w](const SyncFields* f) { return f != nullptr && *f == w; });
    if (it == fields.end()) continue;
    *it = nullptr;
    ++found;
  }
  return found;
}

// A resource the listing showed new or changed, with its text.
struct Fetched {
  std::string href;
  std::string etag;
  std::string data;
  ResourceText text;
};

// What changed on the server since the state.
struct RemoteChanges {
  std::map<std::string, Fetched> changed;  // new or changed, by href
  std::set<std::string> gone;              // the state's hrefs no longer there
  // Listed new or changed but not given, or not readable: why, by href.
  // Never taken for removed; the next sync reads them again.
  std::map<std::string, std::string> unread;
  std::string token;  // the collection's token now
  bool full = false;  // everything there is was listed
};

// How the server holds one of the state's events now.
struct ServerSide {
  // kUnread: changed, but what into is not known this time.
  enum class Kind { kSame, kChanged, kCannotHold, kGone, kUnread } kind = Kind::kSame;
  std::string etag;             // kSame, kChanged, kCannotHold: the ETag now
  std::string uid;              // kChanged, kCannotHold: the resource's UID now
  SyncFields fields;            // kChanged
  std::string summary, reason;  // kCannotHold
};

// One event of the file as the sync sees it.
struct Local {
  Event event;
  std::optional<SyncFields> fields;  // when the server can be given it
  std::string why_not;               // else why not
  bool taken = false;                // matched to one of the state's events
};

}  // namespace

// One run of the sync, with what it needs at hand.
class SyncEngine::Sync {
 public:
  Sync(SyncEngine& engine, SyncStateFolder& folder, SyncResult& result)
      : store_(engine.store_),
        collection_(engine.collection_),
        folder_(folder),
        result_(result),
        settings_(engine.store_.settings()),
        now_(engine.now_ ? engine.now_ : [] { return std::time(nullptr); }),
        at_moment_(engine.at_moment_),
        today_(LocalDay(now_())) {}

  void Run();
  // Once the result that tells the conflicts is recorded: they are told.
  void Told();

 private:
  // What one round does in the file and then on the server.
  struct Plan {
    std::map<int, std::optional<SyncFields>> edits;  // by event number; nullopt: removed
    std::vector<SyncFields> adds;
    // The state as the file's save leaves it, before anything is sent.
    std::vector<PairedEvent> events;
    std::vector<SkippedResource> skipped;
    struct Change {
      PairedEvent entry;
      SyncFields fields;
      // The resource's text as the server holds it, when this round read
      // it (else Send fetches it).
      std::string data;
    };
    std::vector<Change> changes;
    std::vector<PairedEvent> removals;
    std::vector<SyncFields> news;
    // The UID and href each of news gets, chosen before anything is sent.
    std::vector<std::pair<std::string, std::string>> new_names;
    int added_here = 0, changed_here = 0, removed_here = 0;
    std::vector<std::string> conflicts, not_representable, not_sent;
  };

  // Whether the server and the file are as the last sync left them, on the
  // same day, told from the state's head alone: then there is nothing to do.
  bool NothingChanged(const std::string& file, const std::string& collection);
  // Whether the event file is as seen.
  bool FileAsSeen(const FileSeen& seen) const;
  // Makes state what a save of the event file that a killed sync left
  // unfinished made it: the state it kept beside, when the save landed.
  void SettleFileSave(SyncState& state);
  // Sorts out the writes a killed sync left in flight, from what the server
  // holds now: a change that landed becomes what both sides agree on, a new
  // resource that landed one of the state's events.
  void SettleSending(SyncState& state, const RemoteChanges& remote);
  // One round: read the server's changes and the file's, merge, save the
  // file, send. True when a write met a 412 and the round must be redone.
  bool Round(SyncState& state);
  RemoteChanges ReadRemote(const SyncState& state);
  std::vector<ServerSide> ServerSides(const SyncState& state, const RemoteChanges& remote);
  Plan MakePlan(const SyncState& state, const RemoteChanges& remote,
                const std::vector<ServerSide>& server, std::vector<Local>& locals);
  std::vector<Local> ReadLocals(WorkingCopy& as_read, bool& missing, std::string* stamp = nullptr);
  WorkingCopy Applied(const WorkingCopy& as_read, const Plan& plan) const;
  // The token the state keeps once a round that read remote is done.
  std::string TokenAfter(const SyncState& state, const RemoteChanges& remote) const;
  // The state once plan's file save is done, before anything is sent.
  SyncState StateAfterSave(const SyncState& state, const RemoteChanges& remote,
                           const Plan& plan) const;
  bool Send(Plan& plan);
  // A UID and an href no resource has, for a new resource of fields.
  std::pair<std::string, std::string> NewName(const SyncFields& fields);
  void AdvanceToken(SyncState& state);
  // The fields a fetched resource gives, read for an event due on due.
  std::optional<SyncFields> FieldsOf(const Fetched& r, DateValue due, std::string* reason) const {
    return EventOfResource(r.data, ReadingDay(r.text, due, today_), settings_, reason);
  }

  std::optional<SyncFields> Form(const SyncFields& f, std::string* reason) const {
    return ServerForm(f, today_, settings_, reason);
  }

  EventStore& store_;
  Collection& collection_;
  SyncStateFolder& folder_;
  SyncResult& result_;
  const DateSettings settings_;
  std::function<std::time_t()> now_;
  std::function<void(const char*)> at_moment_;
  const DateValue today_;

  SyncState state_;
  bool sync_collection_ = false;
  bool probed_ = false;
  bool sent_ = false;  // something was written to the server
  // The next read lists everything there is: after a 412, a resource the
  // server dropped without telling is found gone only so.
  bool list_all_ = false;
  // What NothingChanged asked the server, for the first round to use.
  std::optional<std::optional<CollectionChanges>> asked_changes_;
  std::optional<std::vector<RemoteItem>> asked_listing_;
  std::string asked_token_;
  // Hrefs and UIDs no new resource may take: the server's as far as known.
  std::set<std::string> hrefs_;
  std::set<std::string> uids_;
};

void SyncEngine::Sync::Run() {
  SyncState& state = state_;
  const std::string file = AbsolutePath(store_.path());
  const std::string collection = collection_.HrefFor("");
  if (NothingChanged(file, collection)) return;
  state = folder_.Load();
  if (!state.Empty() && (state.event_file != file || state.collection != collection)) {
    throw Error("the sync state in " + folder_.folder() + " belongs to " + state.event_file +
                " with the collection " + state.collection + "; to sync " + file + " with " +
                collection + ", run brimday-events sync forget first");
  }
  state.event_file = file;
  state.collection = collection;
  SettleFileSave(state);
  // A server that gave a token offers sync-collection: no need to ask.
  if (!probed_) sync_collection_ = !state.token.empty() || collection_.Probe().sync_collection;

  // Conflicts an earlier sync found but could not tell.
  result_.conflicts = state.conflicts;
  for (int round = 1;; ++round) {
    const bool raced = Round(state);
    folder_.Save(state);
    if (!raced) break;
    if (round == kMaxRounds) {
      throw Error(
          "other clients kept changing the same events during the sync; what was done "
          "is kept, and the next sync goes on");
    }
    list_all_ = true;
  }
  if (sent_ && sync_collection_ && !state.token.empty() && result_.unread.empty()) {
    AdvanceToken(state);
    folder_.Save(state);
  }
}

bool SyncEngine::Sync::NothingChanged(const std::string& file, const std::string& collection) {
  const std::optional<SyncStateHead> head = folder_.LoadHead();
  if (!head || !head->settled || head->event_file != file || head->collection != collection ||
      head->seen.day != today_ || folder_.HasNext() || !FileAsSeen(head->seen)) {
    return false;
  }
  SyncResult last;
  try {
    last = LastSyncResult(folder_.folder());
  } catch (const Error&) {
    return false;  // a damaged record: the whole sync writes it anew
  }
  if (!last.ok || !last.unread.empty()) return false;
  bool quiet = false;
  if (!head->token.empty()) {
    sync_collection_ = probed_ = true;
    std::optional<CollectionChanges> changes = collection_.Changes(head->token);
    quiet = changes && changes->changed.empty() && changes->removed.empty();
    asked_changes_ = std::move(changes);
    asked_token_ = head->token;
  } else {
    sync_collection_ = collection_.Probe().sync_collection;
    probed_ = true;
    if (sync_collection_) return false;
    std::vector<RemoteItem> listing = collection_.List();
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(listing.size());
    for (const RemoteItem& item : listing) pairs.emplace_back(item.href, item.etag);
    quiet = ListingFingerprint(std::move(pairs)) == head->listing;
    asked_listing_ = std::move(listing);
  }
  if (!quiet) return false;
  // What the last sync found to tell still holds: nothing has changed.
  result_.not_representable = last.not_representable;
  result_.not_sent = last.not_sent;
  return true;
}

bool SyncEngine::Sync::FileAsSeen(const FileSeen& seen) const {
  if (seen.day == 0) return false;
  if (!seen.stamp.empty() && FileStamp(store_.path()) == seen.stamp) return true;
  try {
    return CopyFingerprint(store_.Read()) == seen.fingerprint;
  } catch (const Error&) {
    return false;  // the full sync says what is wrong with the file
  }
}

void SyncEngine::Sync::SettleFileSave(SyncState& state) {
  std::optional<SyncState> next = folder_.LoadNext();
  if (!next) return;
  if (next->file_save && next->event_file == state.event_file &&
      next->collection == state.collection) {
    const FileSave& save = *next->file_save;
    WorkingCopy now = WorkingCopy::NoLines();
    bool missing = false;
    const std::vector<Local> locals = ReadLocals(now, missing);
    const uint64_t print = CopyFingerprint(now);
    bool landed = print == save.after;
    if (!landed && print != save.before) {
      // The file changed since: the save put in or took out whole events,
      // and the file holds more of one side than of the other. Should it
      // hold as many of each, the save is taken to have landed unless it
      // put in more than it took out: events taken for removed here would
      // go from the server.
      std::vector<const SyncFields*> fields;
      for (const Local& l : locals) fields.push_back(l.fields ? &*l.fields : nullptr);
      const size_t in = CountFound(save.put_in, fields);
      const size_t out = CountFound(save.taken_out, fields);
      landed = in > out || (in == out && save.put_in.size() <= save.taken_out.size());
    }
    if (landed) {
      next->file_save.reset();
      state = std::move(*next);
      folder_.Save(state);
    }
  }
  folder_.RemoveNext();
}

void SyncEngine::Sync::Told() {
  if (state_.conflicts.empty()) return;
  state_.conflicts.clear();
  folder_.Save(state_);
}

RemoteChanges SyncEngine::Sync::ReadRemote(const SyncState& state) {
  RemoteChanges remote;
  std::vector<RemoteItem> listed;
  std::vector<std::string> removed;
  bool full = true;  // everything there is, not just what changed
  std::optional<CollectionChanges> changes;
  // What the check for nothing changed asked already, when it still fits.
  std::optional<std::optional<CollectionChanges>> asked = std::move(asked_changes_);
  asked_changes_.reset();
  std::optional<std::vector<RemoteItem>> asked_listing = std::move(asked_listing_);
  asked_listing_.reset();
  if (sync_collection_) {
    const std::string token = list_all_ ? std::string() : state.token;
    if (asked && asked_token_ == token) {
      changes = std::move(*asked);
    } else {
      changes = collection_.Changes(token);
    }
    full = token.empty();
    if (!changes && !full) {
      // The server no longer knows the token: everything there is, anew.
      changes = collection_.Changes("");
      full = true;
    }
  }
  if (changes) {
    listed = std::move(changes->changed);
    removed = std::move(changes->removed);
    remote.token = std::move(changes->token);
  } else {
    listed = asked_listing ? std::move(*asked_listing) : collection_.List();
    full = true;
  }
  remote.full = full;

  // The ETag each of the state's hrefs had.
  std::map<std::string, const std::string*> known;
  for (const PairedEvent& e : state.events) known.emplace(e.href, &e.etag);
  for (const SkippedResource& s : state.skipped) known.emplace(s.href, &s.etag);

  std::vector<std::string> wanted;
  std::map<std::string, std::string> listed_etags;
  std::set<std::string> seen;
  for (const RemoteItem& item : listed) {
    seen.insert(item.href);
    hrefs_.insert(item.href);
    const auto it = known.find(item.href);
    if (it != known.end() && !it->second->empty() && *it->second == item.etag) continue;
    if (listed_etags.emplace(item.href, item.etag).second) wanted.push_back(item.href);
  }
  for (const auto& [href, etag] : known) {
    hrefs_.insert(href);
    if (full && seen.count(href) == 0) remote.gone.insert(href);
  }
  if (!full) {
    for (const std::string& href : removed) {
      if (known.count(href) != 0 && listed_etags.count(href) == 0) remote.gone.insert(href);
    }
  }
  for (size_t at = 0; at < wanted.size(); at += kGetBatch) {
    const std::vector<std::string> batch(
        wanted.begin() + static_cast<std::ptrdiff_t>(at),
        wanted.begin() + static_cast<std::ptrdiff_t>(std::min(wanted.size(), at + kGetBatch)));
    for (RemoteItem& item : collection_.Get(batch)) {
      const auto listed_etag = listed_etags.find(item.href);
      if (listed_etag == listed_etags.end()) continue;  // not asked for
      if (!item.problem.empty()) {
        remote.unread[item.href] = item.problem;
        continue;
      }
      Fetched fetched;
      fetched.href = item.href;
      fetched.etag = item.etag.empty() ? listed_etag->second : item.etag;
      fetched.data = std::move(item.data);
      fetched.text = ReadResourceText(fetched.data);
      if (!fetched.text.uid.empty()) uids_.insert(fetched.text.uid);
      remote.changed[fetched.href] = std::move(fetched);
    }
  }
  // Listed, but not given: gone by the time it was asked for, or a server
  // that withholds it. Only a listing tells a removal.
  for (const std::string& href : wanted) {
    if (remote.changed.count(href) == 0 && remote.unread.count(href) == 0) {
      remote.unread[href] = "the server did not give it";
    }
  }
  return remote;
}

std::vector<ServerSide> SyncEngine::Sync::ServerSides(const SyncState& state,
                                                      const RemoteChanges& remote) {
  std::vector<ServerSide> sides(state.events.size());
  for (size_t i = 0; i < state.events.size(); ++i) {
    const PairedEvent& e = state.events[i];
    ServerSide& side = sides[i];
    side.etag = e.etag;
    if (remote.gone.count(e.href) != 0) {
      side.kind = ServerSide::Kind::kGone;
      continue;
    }
    if (remote.unread.count(e.href) != 0) {
      side.kind = ServerSide::Kind::kUnread;
      continue;
    }
    const auto it = remote.changed.find(e.href);
    if (it == remote.changed.end()) continue;
    const Fetched& r = it->second;
    side.etag = r.etag;
    side.uid = r.text.uid.empty() ? e.uid : r.text.uid;
    // Kept only to name it by: no more than is shown.
    side.summary = ShownText(r.text.summary, kShownNameChars);
    if (!r.text.problem.empty()) {
      side.kind = ServerSide::Kind::kCannotHold;
      side.reason = r.text.problem;
      continue;
    }
    std::string reason;
    const std::optional<SyncFields> now = FieldsOf(r, e.fields.due_date, &reason);
    if (!now) {
      side.kind = ServerSide::Kind::kCannotHold;
      side.reason = reason;
      continue;
    }
    std::string unused;
    const std::optional<SyncFields> agreed = Form(e.fields, &unused);
    if (agreed && *agreed == *now) continue;  // only its ETag changed
    side.kind = ServerSide::Kind::kChanged;
    side.fields = *now;
  }
  return sides;
}

std::vector<Local> SyncEngine::Sync::ReadLocals(WorkingCopy& as_read, bool& missing,
                                                std::string* stamp) {
  missing = false;
  // The stamp holds for what was read only when the file was not replaced
  // while it was read.
  const std::string before = stamp != nullptr ? FileStamp(store_.path()) : std::string();
  try {
    as_read = store_.Read();
    if (stamp != nullptr) *stamp = FileStamp(store_.path()) == before ? before : std::string();
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kCannotOpen || e.error_number() != ENOENT) throw;
    missing = true;
    as_read = WorkingCopy::NoLines();
  }
  std::vector<Local> locals;
  for (Event& event : ReadEvents(as_read, settings_, DecodeDate(today_).year)) {
    Local local;
    const std::optional<EventKind> kind = OneKind(event.flags);
    if (event.problem) {
      local.why_not = event.problem->message;
    } else if (!kind) {
      local.why_not = "marked as more than one kind, or as none";
    } else if (DecodeDate(event.due_date).year > kLastIcalYear) {
      local.why_not = "due after the year " + std::to_string(kLastIcalYear);
    } else {
      SyncFields f;
      f.due_date = event.due_date;
      f.warn_days = event.warn_days;
      f.kind = *kind;
      f.acknowledged = event.flags.acknowledged;
      f.message = event.message;
      local.fields = std::move(f);
    }
    local.event = std::move(event);
    locals.push_back(std::move(local));
  }
  return locals;
}

SyncEngine::Sync::Plan SyncEngine::Sync::MakePlan(const SyncState& state,
                                                  const RemoteChanges& remote,
                                                  const std::vector<ServerSide>& server,
                                                  std::vector<Local>& locals) {
  Plan plan;
  const size_t n = state.events.size();
  std::vector<int> match(n, -1);
  std::vector<bool> held(n, false);

  // Finds each of the state's events in the file: first an event of the
  // file that already is what the server changed it to (a sync killed after
  // its save), then the same fields, the same UID, the same message, the
  // same kind and day. An event changed beyond all of these is taken for
  // one removed and one added, which the other side gets as such.
  std::unordered_map<std::string, std::vector<int>> by_fields, by_uid, by_message, by_day;
  for (int i = static_cast<int>(locals.size()) - 1; i >= 0; --i) {
    const Local& l = locals[static_cast<size_t>(i)];
    if (!l.fields) continue;
    by_fields[KeyOf(*l.fields)].push_back(i);
    by_uid[UidOf(*l.fields)].push_back(i);
    by_message[l.fields->message].push_back(i);
    by_day[DayKey(*l.fields)].push_back(i);
  }
  const auto take = [&locals](std::unordered_map<std::string, std::vector<int>>& index,
                              const std::string& key) {
    const auto it = index.find(key);
    if (it == index.end()) return -1;
    std::vector<int>& list = it->second;
    while (!list.empty()) {
      const int i = list.back();
      list.pop_back();
      if (!locals[static_cast<size_t>(i)].taken) {
        locals[static_cast<size_t>(i)].taken = true;
        return i;
      }
    }
    return -1;
  };
  for (size_t i = 0; i < n; ++i) {
    if (server[i].kind == ServerSide::Kind::kChanged) {
      match[i] = take(by_fields, KeyOf(server[i].fields));
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_fields, KeyOf(state.events[i].fields));
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_uid, UidOf(state.events[i].fields));
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_message, state.events[i].fields.message);
  }
  // A one-off event whose message changed keeps its day.
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_day, DayKey(state.events[i].fields));
  }
  // An event the file still holds in a form the server cannot be given
  // (a bad date typed into the file, two kinds): left alone on both sides
  // until it is mended.
  for (size_t i = 0; i < n; ++i) {
    if (match[i] >= 0) continue;
    for (Local& l : locals) {
      if (!l.fields && !l.taken && l.event.message == state.events[i].fields.message) {
        l.taken = true;
        held[i] = true;
        plan.not_sent.push_back(Named(l.event.message, std::nullopt, settings_) + ": " + l.why_not +
                                "; not synced until mended");
        break;
      }
    }
  }

  // The file's events that go to the server as new resources.
  std::vector<const SyncFields*> pool;
  for (size_t i = 0; i < n; ++i) {
    const PairedEvent& e = state.events[i];
    const ServerSide& side = server[i];
    if (held[i]) {
      // The file's version is kept as it is; the server's, when it changed,
      // arrives beside it.
      switch (side.kind) {
        case ServerSide::Kind::kSame:
          plan.events.push_back({e.href, side.etag, e.uid, e.fields});
          break;
        case ServerSide::Kind::kChanged:
          plan.adds.push_back(side.fields);
          plan.events.push_back({e.href, side.etag, side.uid, side.fields});
          ++plan.added_here;
          break;
        case ServerSide::Kind::kCannotHold:
          plan.skipped.push_back({e.href, side.etag, side.uid, side.summary, side.reason});
          break;
        case ServerSide::Kind::kGone:
          break;
        case ServerSide::Kind::kUnread:
          plan.events.push_back(e);
          break;
      }
      continue;
    }
    const SyncFields* local =
        match[i] >= 0 ? &*locals[static_cast<size_t>(match[i])].fields : nullptr;
    const int number = match[i] >= 0 ? locals[static_cast<size_t>(match[i])].event.number : 0;
    const bool changed_here = local != nullptr && *local != e.fields;
    switch (side.kind) {
      case ServerSide::Kind::kSame: {
        PairedEvent now = e;
        now.etag = side.etag;
        if (local == nullptr) {
          plan.removals.push_back(now);
        } else if (!changed_here) {
          plan.events.push_back(now);
        } else {
          std::string reason;
          if (Form(*local, &reason)) {
            const auto read = remote.changed.find(e.href);
            plan.changes.push_back(
                {now, *local, read != remote.changed.end() ? read->second.data : std::string()});
          } else {
            // Kept as agreed until the file's event can be sent.
            plan.events.push_back(now);
            plan.not_sent.push_back(Named(local->message, local->due_date, settings_) + ": " +
                                    reason);
          }
        }
        break;
      }
      case ServerSide::Kind::kChanged: {
        const PairedEvent now{e.href, side.etag, side.uid, side.fields};
        if (local == nullptr) {
          // Removed here, changed there: the change stays.
          plan.adds.push_back(side.fields);
          plan.events.push_back(now);
          ++plan.added_here;
        } else if (!changed_here) {
          plan.edits[number] = side.fields;
          plan.events.push_back(now);
          ++plan.changed_here;
        } else {
          std::string reason;
          const std::optional<SyncFields> form = Form(*local, &reason);
          if (*local == side.fields || (form && *form == side.fields)) {
            // The same change on both sides.
            plan.events.push_back({e.href, side.etag, side.uid, *local});
          } else {
            plan.adds.push_back(side.fields);
            plan.events.push_back(now);
            ++plan.added_here;
            pool.push_back(local);
            plan.conflicts.push_back(Named(local->message, local->due_date, settings_) +
                                     ": changed on both sides; both versions kept");
          }
        }
        break;
      }
      case ServerSide::Kind::kCannotHold:
        plan.skipped.push_back({e.href, side.etag, side.uid, side.summary, side.reason});
        if (local != nullptr) {
          pool.push_back(local);
          plan.conflicts.push_back(Named(local->message, local->due_date, settings_) +
                                   ": changed on the server into what Brimday cannot hold (" +
                                   side.reason + "); both versions kept");
        }
        break;
      case ServerSide::Kind::kGone:
        if (local != nullptr && !changed_here) {
          plan.edits[number] = std::nullopt;
          ++plan.removed_here;
        } else if (local != nullptr) {
          // Changed here, removed there: the change stays.
          pool.push_back(local);
        }
        break;
      case ServerSide::Kind::kUnread:
        // Left as both sides last agreed until the server gives it: the
        // file's change, or removal, waits for the next sync.
        plan.events.push_back(e);
        break;
    }
  }
  for (Local& l : locals) {
    if (l.taken) continue;
    if (l.fields) {
      pool.push_back(&*l.fields);
    } else {
      const Event& ev = l.event;
      plan.not_sent.push_back(
          Named(ev.message, ev.problem ? std::nullopt : std::optional<DateValue>(ev.due_date),
                settings_) +
          ": " + l.why_not);
    }
  }

  // The file's new events as the server would hold them, by their fields:
  // a new resource with the same fields is the same event (added on both
  // sides, or by a sync killed before it saved its state).
  std::unordered_map<std::string, std::vector<size_t>> pool_by_form;
  std::vector<bool> paired(pool.size(), false);
  for (size_t k = pool.size(); k-- > 0;) {
    std::string reason;
    const std::optional<SyncFields> form = Form(*pool[k], &reason);
    if (!form) {
      paired[k] = true;  // never sent
      plan.not_sent.push_back(Named(pool[k]->message, pool[k]->due_date, settings_) + ": " +
                              reason);
      continue;
    }
    pool_by_form[KeyOf(*form)].push_back(k);
    if (*form != *pool[k]) pool_by_form[KeyOf(*pool[k])].push_back(k);
  }

  // The server's resources the state does not know, and those it skipped
  // that have changed.
  std::set<std::string> in_state;
  for (const PairedEvent& e : state.events) in_state.insert(e.href);
  for (const SkippedResource& s : state.skipped) {
    if (remote.gone.count(s.href) != 0) continue;
    if (remote.changed.count(s.href) != 0) continue;  // read again below
    plan.skipped.push_back(s);
  }
  for (const auto& [href, r] : remote.changed) {
    if (in_state.count(href) != 0) continue;
    std::string reason = r.text.problem;
    std::optional<SyncFields> fields;
    if (reason.empty()) {
      // What this program wrote is an event of a file as it is; anything
      // else is read as an import reads it, from today on.
      const DateValue day = r.text.ours && r.text.start ? std::min(today_, *r.text.start) : today_;
      fields = EventOfResource(r.data, day, settings_, &reason);
    }
    if (!fields) {
      plan.skipped.push_back(
          {href, r.etag, r.text.uid, ShownText(r.text.summary, kShownNameChars), reason});
      continue;
    }
    bool done = false;
    const auto it = pool_by_form.find(KeyOf(*fields));
    if (it != pool_by_form.end()) {
      for (const size_t k : it->second) {
        if (paired[k]) continue;
        paired[k] = true;
        plan.events.push_back({href, r.etag, r.text.uid, *pool[k]});
        done = true;
        break;
      }
    }
    if (done) continue;
    plan.adds.push_back(*fields);
    plan.events.push_back({href, r.etag, r.text.uid, *fields});
    ++plan.added_here;
  }
  for (size_t k = 0; k < pool.size(); ++k) {
    if (!paired[k]) plan.news.push_back(*pool[k]);
  }
  for (const SkippedResource& s : plan.skipped) {
    plan.not_representable.push_back(NamedResource(s.href, s.summary, s.reason));
  }
  return plan;
}

WorkingCopy SyncEngine::Sync::Applied(const WorkingCopy& as_read, const Plan& plan) const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(as_read.Count()) + kRecordLines * plan.adds.size());
  int at = 0;
  int number = 0;
  for (const RecordSpan& span : FindRecords(as_read)) {
    ++number;
    for (; at < span.start; ++at) lines.push_back(as_read.Get(at));
    const auto edit = plan.edits.find(number);
    if (edit == plan.edits.end()) {
      for (; at < span.end; ++at) lines.push_back(as_read.Get(at));
      continue;
    }
    if (edit->second) {
      for (std::string& line : RecordLines(*edit->second, settings_)) {
        lines.push_back(std::move(line));
      }
    }
    at = span.end;
  }
  for (; at < as_read.Count(); ++at) lines.push_back(as_read.Get(at));
  bool ends_with_break = as_read.EndsWithBreak();
  for (const SyncFields& f : plan.adds) {
    for (std::string& line : RecordLines(f, settings_)) lines.push_back(std::move(line));
    ends_with_break = true;
  }
  WorkingCopy copy = WorkingCopy::NoLines();
  copy.SetLines(lines, ends_with_break && !lines.empty());
  return copy;
}

std::pair<std::string, std::string> SyncEngine::Sync::NewName(const SyncFields& fields) {
  const std::string base = UidOf(fields);
  for (int n = 1;; ++n) {
    const std::string uid = n == 1 ? base : base + "-" + std::to_string(n);
    if (uids_.count(uid) != 0) continue;
    const std::string href = collection_.HrefFor(SafeName(uid) + ".ics");
    if (hrefs_.count(href) != 0) continue;
    return {uid, href};
  }
}

bool SyncEngine::Sync::Send(Plan& plan) {
  bool raced = false;
  for (const PairedEvent& e : plan.removals) {
    const WriteResult done = collection_.Remove(e.href, e.etag);
    sent_ = true;
    if (done == WriteResult::kPreconditionFailed) {
      plan.events.push_back(e);
      raced = true;
    } else if (done == WriteResult::kDone) {
      ++result_.removed_there;
    }
  }
  // A change is made to the resource as the server holds it, which may be
  // another program's with more in it than the event: the resources this
  // round did not read are fetched first, in as few requests as can be.
  std::vector<std::string> unread;
  for (const Plan::Change& c : plan.changes) {
    if (c.data.empty()) unread.push_back(c.entry.href);
  }
  std::map<std::string, std::string> fetched;
  for (size_t at = 0; at < unread.size(); at += kGetBatch) {
    const std::vector<std::string> batch(
        unread.begin() + static_cast<std::ptrdiff_t>(at),
        unread.begin() + static_cast<std::ptrdiff_t>(std::min(unread.size(), at + kGetBatch)));
    for (RemoteItem& item : collection_.Get(batch)) fetched[item.href] = std::move(item.data);
  }
  for (const Plan::Change& c : plan.changes) {
    const std::string* data = &c.data;
    if (data->empty()) {
      const auto it = fetched.find(c.entry.href);
      if (it == fetched.end()) {
        // Removed meanwhile: the next round reads what happened.
        plan.events.push_back(c.entry);
        raced = true;
        continue;
      }
      data = &it->second;
    }
    // The resource keeps its UID: to its other clients it stays one event.
    // Should it have changed since it was read, the If-Match makes the
    // write a 412, and the next round merges.
    const std::string uid = c.entry.uid.empty() ? UidOf(c.fields) : c.entry.uid;
    const std::optional<std::string> changed =
        ChangedResource(*data, c.entry.fields, c.fields, uid, today_, settings_, now_());
    const PutOutcome out = collection_.Put(
        c.entry.href, changed ? *changed : ResourceOf(c.fields, uid, now_()), c.entry.etag);
    sent_ = true;
    if (out.result == WriteResult::kDone) {
      plan.events.push_back({c.entry.href, out.etag, uid, c.fields});
      ++result_.changed_there;
    } else {
      plan.events.push_back(c.entry);
      raced = true;
    }
  }
  for (size_t k = 0; k < plan.news.size(); ++k) {
    const SyncFields& f = plan.news[k];
    const auto& [uid, href] = plan.new_names[k];
    const PutOutcome out = collection_.Put(href, ResourceOf(f, uid, now_()), "");
    sent_ = true;
    if (out.result == WriteResult::kDone) {
      plan.events.push_back({href, out.etag, uid, f});
      ++result_.added_there;
    } else {
      raced = true;  // someone made it meanwhile: read it next round
    }
  }
  return raced;
}

void SyncEngine::Sync::SettleSending(SyncState& state, const RemoteChanges& remote) {
  std::vector<SentWrite> unsettled;
  std::map<std::string, PairedEvent*> by_href;
  for (PairedEvent& e : state.events) by_href.emplace(e.href, &e);
  for (SentWrite& w : state.sending) {
    const auto fetched = remote.changed.find(w.href);
    if (w.create) {
      // Made, or not: only the server can tell, and it has told when it
      // lists the resource (a new one always differs from the token's).
      if (fetched != remote.changed.end()) {
        state.events.push_back({w.href, std::string(), w.uid, w.fields});
      } else if (remote.unread.count(w.href) != 0) {
        // There, but what it holds is not known yet: read next time.
        state.events.push_back({w.href, std::string(), w.uid, w.fields});
      }
      continue;
    }
    const auto entry = by_href.find(w.href);
    if (entry == by_href.end()) continue;
    if (remote.unread.count(w.href) != 0) {
      unsettled.push_back(std::move(w));
      continue;
    }
    if (fetched == remote.changed.end()) continue;  // it never reached the server
    std::string reason, unused;
    const std::optional<SyncFields> now = FieldsOf(fetched->second, w.fields.due_date, &reason);
    const std::optional<SyncFields> sent = Form(w.fields, &unused);
    // What the server holds is what was sent: both sides agree on it. Any
    // other change is someone else's, merged as such.
    if (now && sent && *now == *sent) entry->second->fields = w.fields;
  }
  state.sending = std::move(unsettled);
}

std::string SyncEngine::Sync::TokenAfter(const SyncState& state,
                                         const RemoteChanges& remote) const {
  if (!sync_collection_) return {};
  // With resources left unread the token stays where it was (or none, after
  // a listing of everything), so that the next sync asks for them again.
  if (!remote.unread.empty()) return remote.full ? std::string() : state.token;
  return remote.token;
}

SyncState SyncEngine::Sync::StateAfterSave(const SyncState& state, const RemoteChanges& remote,
                                           const Plan& plan) const {
  SyncState after;
  after.event_file = state.event_file;
  after.collection = state.collection;
  after.token = TokenAfter(state, remote);
  after.events = plan.events;
  for (const Plan::Change& c : plan.changes) after.events.push_back(c.entry);
  for (const PairedEvent& e : plan.removals) after.events.push_back(e);
  after.skipped = plan.skipped;
  after.conflicts = result_.conflicts;
  AddAbsent(after.conflicts, plan.conflicts);
  after.sending = state.sending;
  return after;
}

bool SyncEngine::Sync::Round(SyncState& state) {
  const RemoteChanges remote = ReadRemote(state);
  SettleSending(state, remote);
  for (const PairedEvent& e : state.events) uids_.insert(e.uid);
  for (const SkippedResource& s : state.skipped) uids_.insert(s.uid);
  const std::vector<ServerSide> server = ServerSides(state, remote);

  Plan plan;
  FileSeen seen;
  seen.day = today_;
  // The state as the file's save left it, once it has.
  std::optional<SyncState> saved;
  for (int attempt = 1;; ++attempt) {
    WorkingCopy as_read = WorkingCopy::NoLines();
    bool missing = false;
    std::vector<Local> locals = ReadLocals(as_read, missing, &seen.stamp);
    if (missing && !state.events.empty()) {
      throw Error(store_.path() +
                  " is missing; the sync would take that for every event removed, so it stops "
                  "(put the file back, or run brimday-events sync forget to start afresh)");
    }
    seen.fingerprint = CopyFingerprint(as_read);
    plan = MakePlan(state, remote, server, locals);
    if (plan.edits.empty() && plan.adds.empty()) break;
    // The state as the save leaves it goes beside the state first: should
    // this sync be killed before it has saved that state itself, the next
    // one tells from the file whether the save landed, whatever was
    // changed in the file since.
    const WorkingCopy next = Applied(as_read, plan);
    FileSave save{seen.fingerprint, CopyFingerprint(next), plan.adds, {}};
    for (const auto& [number, fields] : plan.edits) {
      for (const Local& l : locals) {
        if (l.event.number != number || !l.fields) continue;
        save.taken_out.push_back(*l.fields);
      }
      if (fields) save.put_in.push_back(*fields);
    }
    SyncState after = StateAfterSave(state, remote, plan);
    after.file_save = std::move(save);
    folder_.SaveNext(after);
    if (store_.ReplaceIfUnchanged(as_read, next)) {
      if (at_moment_) at_moment_("file saved");
      after.file_save.reset();
      saved = std::move(after);
      seen.stamp.clear();
      seen.fingerprint = CopyFingerprint(next);
      break;
    }
    folder_.RemoveNext();
    if (attempt == kMaxFileTries) {
      throw Error(store_.path() +
                  " kept changing during the sync; nothing was changed, sync "
                  "again later");
    }
  }
  result_.added_here += plan.added_here;
  result_.changed_here += plan.changed_here;
  result_.removed_here += plan.removed_here;
  AddAbsent(result_.conflicts, plan.conflicts);
  result_.not_representable = plan.not_representable;
  result_.not_sent = plan.not_sent;
  result_.unread.clear();
  for (const auto& [href, why] : remote.unread) {
    result_.unread.push_back(NamedResource(href, "", why));
  }

  // Every write is in the state before the first is sent: a sync killed
  // after any of them lets the next one tell its own writes from others'.
  for (const SyncFields& f : plan.news) {
    plan.new_names.push_back(NewName(f));
    uids_.insert(plan.new_names.back().first);
    hrefs_.insert(plan.new_names.back().second);
  }
  const bool saved_file = saved.has_value();
  SyncState after = saved_file ? std::move(*saved) : StateAfterSave(state, remote, plan);
  for (const Plan::Change& c : plan.changes) {
    after.sending.push_back({c.entry.href, false, std::string(), c.fields});
  }
  for (size_t k = 0; k < plan.news.size(); ++k) {
    after.sending.push_back(
        {plan.new_names[k].second, true, plan.new_names[k].first, plan.news[k]});
  }
  if (saved_file || !plan.changes.empty() || !plan.news.empty()) folder_.Save(after);
  if (saved_file) folder_.RemoveNext();

  const bool raced = Send(plan);
  state.events = std::move(plan.events);
  state.skipped = std::move(plan.skipped);
  state.token = TokenAfter(state, remote);
  state.conflicts = result_.conflicts;
  state.seen = seen;
  return raced;
}

void SyncEngine::Sync::AdvanceToken(SyncState& state) {
  // The changes since the token are this sync's own writes, unless someone
  // else wrote meanwhile: only then may the next sync start after them.
  const std::optional<CollectionChanges> changes = collection_.Changes(state.token);
  if (!changes || changes->token.empty()) return;
  std::map<std::string, const std::string*> etags;
  for (const PairedEvent& e : state.events) etags.emplace(e.href, &e.etag);
  for (const SkippedResource& s : state.skipped) etags.emplace(s.href, &s.etag);
  for (const RemoteItem& item : changes->changed) {
    const auto it = etags.find(item.href);
    if (it == etags.end() || it->second->empty() || *it->second != item.etag) return;
  }
  for (const std::string& href : changes->removed) {
    if (etags.count(href) != 0) return;
  }
  state.token = changes->token;
}

SyncEngine::SyncEngine(EventStore& store, Collection& collection, std::string state_dir,
                       std::function<std::time_t()> now, double lock_wait_seconds)
    : store_(store),
      collection_(collection),
      state_dir_(std::move(state_dir)),
      now_(std::move(now)),
      lock_wait_seconds_(lock_wait_seconds) {}

SyncResult SyncEngine::Run() {
  SyncResult result;
  const int requests_before = collection_.requests();
  const auto finish = [&] {
    result.requests = collection_.requests() - requests_before;
    result.finished = now_ ? now_() : std::time(nullptr);
  };
  std::unique_ptr<SyncStateFolder> folder;
  std::unique_ptr<Sync> sync;
  try {
    folder = std::make_unique<SyncStateFolder>(state_dir_, lock_wait_seconds_);
    sync = std::make_unique<Sync>(*this, *folder, result);
    sync->Run();
    result.ok = true;
    finish();
    folder->SaveResult(result);
    sync->Told();
  } catch (const Error& e) {
    result.ok = false;
    result.error = e.what();
    finish();
    // Without the lock the record is another sync's to write.
    if (folder) {
      try {
        folder->SaveResult(result);
      } catch (const Error&) {
        // The sync's own error is the one to tell.
      }
    }
    throw;
  }
  return result;
}

}  // namespace brimday
