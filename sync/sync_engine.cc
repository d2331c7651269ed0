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

#include "calendar/calendar_import.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/rule_changes.h"
#include "calendar/rule_step.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/event_index.h"
#include "sync/shown_text.h"
#include "sync/sync_item.h"
#include "sync/sync_plan.h"
#include "sync/sync_series.h"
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
void AddAbsent(std::vector<SyncNote>& to, const std::vector<SyncNote>& from) {
  for (const SyncNote& text : from) {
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
  // Moves the state's token past this sync's own writes, when they are all
  // that changed since it.
  void AdvanceToken(SyncState& state);
  // The state as it is saved: without its token while the server holds
  // resources this sync made after the token was given (see
  // made_since_token_).
  SyncState Saved(const SyncState& state) const;
  // The rule-events of the sidecar, before the plan: steps them on, brings
  // in the server's new series, settles each series both sides know, and
  // takes the series' pairings out of state and their resources out of
  // remote, so that the plan, which knows the four kinds alone, never sees
  // them. What goes to the server is left in series_sends_.
  void SeriesFirst(SyncState& state, RemoteChanges& remote);
  // Marks taken each of locals that is a series' record.
  void TakeSeriesRecords(std::vector<Local>& locals) const;
  // The series' records of the file now, by their series' UID: their
  // numbers and fields.
  std::map<std::string, std::pair<int, SyncFields>> SeriesRecords();
  // Brings series into the file as rule-events (their records at their
  // next occurrences), under the file's lock; a series whose UID the
  // sidecar holds already is not added again.
  void AddSeries(std::vector<ImportItem> series);
  // Removes the series of uid and its record from the file.
  void RemoveSeries(const std::string& uid);
  std::vector<std::string> RecordOf(const SyncFields& f) const {
    return RecordText(f.due_date, f.warn_days, f.kind, f.acknowledged, f.message, settings_);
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
  // A resource this sync made landed after the token it keeps was given.
  // Some servers (Xandikos) tell the changes since a token by comparing the
  // collection then and now, so one made after the token and removed before
  // the next sync asks is never told removed, and the next sync would keep
  // its event forever: until the token is moved past the sync's own writes,
  // the state keeps none, and the next sync lists everything there is.
  bool made_since_token_ = false;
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

  // A series' resource to write: a new one (create, entry's etag empty) or
  // an acknowledgement made to the server's text, with If-Match.
  struct SeriesSend {
    PairedEvent entry;  // the pairing as both sides last agreed (create: its href and UID)
    SyncFields fields;  // the file's record as it stands once sent
    std::string text;   // create: the resource's text
    bool create = false;
  };
  // The series' pairings this round leaves as they are.
  std::vector<PairedEvent> series_kept_;
  std::vector<SeriesSend> series_sends_;
  // The series' records (their event numbers) the plan leaves alone.
  std::set<int> series_numbers_;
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
    folder_.Save(Saved(state));
    if (at_moment_) at_moment_("round saved");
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
  }
  // From now on the state in memory is the one saved.
  if (made_since_token_) state.token.clear();
  folder_.Save(state);
}

SyncState SyncEngine::Sync::Saved(const SyncState& state) const {
  if (!made_since_token_) return state;
  SyncState saved = state;
  saved.token.clear();
  return saved;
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
      // hold as many of each (a person changed or removed the very events
      // the save was about), the file reads the same whether the save
      // landed or not, and it is taken to have landed only when it put
      // nothing in: the events it put in, taken for landed and then not
      // found, would be taken for removed here and go from the server,
      // while taken for not landed they come back, or are kept beside a
      // person's change as a conflict.
      std::vector<const SyncFields*> fields;
      for (const Local& l : locals) fields.push_back(l.fields ? &*l.fields : nullptr);
      const size_t in = CountFound(save.put_in, fields);
      const size_t out = CountFound(save.taken_out, fields);
      landed = in > out || (in == out && save.put_in.empty());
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

std::map<std::string, std::pair<int, SyncFields>> SyncEngine::Sync::SeriesRecords() {
  std::map<std::string, std::pair<int, SyncFields>> records;
  const std::vector<RuleEvent> series = RuleEventsOf(store_.path(), settings_, today_);
  if (series.empty()) return records;
  WorkingCopy copy = WorkingCopy::NoLines();
  bool missing = false;
  const std::vector<Local> locals = ReadLocals(copy, missing);
  for (const RuleEvent& e : series) {
    if (!e.series) continue;
    for (const Local& l : locals) {
      if (l.event.number == e.number && l.fields) records[e.uid] = {e.number, *l.fields};
    }
  }
  return records;
}

void SyncEngine::Sync::TakeSeriesRecords(std::vector<Local>& locals) const {
  for (Local& l : locals) {
    if (series_numbers_.count(l.event.number) != 0) l.taken = true;
  }
}

void SyncEngine::Sync::AddSeries(std::vector<ImportItem> series) {
  if (!series.empty()) AddItems(store_, series);
}

void SyncEngine::Sync::RemoveSeries(const std::string& uid) {
  for (const RuleEvent& e : RuleEventsOf(store_.path(), settings_, today_)) {
    if (e.series && e.uid == uid) {
      RemoveRuleEvent(store_.path(), e.number, settings_, today_);
      return;
    }
  }
}

void SyncEngine::Sync::SeriesFirst(SyncState& state, RemoteChanges& remote) {
  series_kept_.clear();
  series_sends_.clear();
  series_numbers_.clear();
  const std::string& path = store_.path();
  // A series whose day has come is moved on first, so that what the sync
  // sees of it is its next occurrence, as the window and the check do.
  StepRuleEvents(path, settings_, today_);
  std::map<std::string, RuleSeries> sidecar;
  for (RuleSeries& s : ReadSidecar(SidecarPath(path))) {
    std::string uid = s.Uid();
    sidecar.emplace(std::move(uid), std::move(s));
  }
  std::map<std::string, std::pair<int, SyncFields>> records = SeriesRecords();
  // The file's events, read only for a series the sidecar lost.
  std::optional<std::vector<SyncFields>> file_fields;
  const auto in_file = [&](const SyncFields& f) {
    if (!file_fields) {
      file_fields.emplace();
      WorkingCopy copy = WorkingCopy::NoLines();
      bool missing = false;
      for (const Local& l : ReadLocals(copy, missing)) {
        if (l.fields) file_fields->push_back(*l.fields);
      }
    }
    return std::find(file_fields->begin(), file_fields->end(), f) != file_fields->end();
  };

  // What the server holds of each series both sides know.
  std::vector<ImportItem> coming;
  std::set<std::string> removing;
  // The resource (href, ETag) each series coming in is paired with.
  std::map<std::string, std::pair<std::string, std::string>> pairing;
  std::set<std::string> paired_uids;
  std::vector<PairedEvent> plain;
  for (PairedEvent& e : state.events) {
    const auto s = e.uid.empty() ? sidecar.end() : sidecar.find(e.uid);
    const auto changed = remote.changed.find(e.href);
    std::optional<ImportItem> now;
    if (changed != remote.changed.end()) {
      now = SeriesOfResource(changed->second.data, today_, settings_);
    }
    // A series both sides knew whose record is gone with it, and which
    // the server changed: a sync stopped while it took the server's change
    // in. One whose record is still in the file is the plan's (a record of
    // its kind kept apart from the server's series).
    const bool taking_again =
        s == sidecar.end() && now && now->series->Uid() == e.uid && !in_file(e.fields);
    if (s == sidecar.end() && !taking_again) {
      plain.push_back(std::move(e));
      continue;
    }
    paired_uids.insert(e.uid);
    if (remote.unread.count(e.href) != 0) {
      series_kept_.push_back(std::move(e));
      continue;
    }
    if (remote.gone.count(e.href) != 0) {
      remote.gone.erase(e.href);
      removing.insert(e.uid);
      ++result_.removed_here;
      continue;
    }
    if (changed != remote.changed.end()) {
      Fetched fetched = std::move(changed->second);
      remote.changed.erase(changed);
      if (now && s != sidecar.end() && SameSeries(*now->series, s->second)) {
        e.etag = fetched.etag;
        series_kept_.push_back(std::move(e));
        continue;
      }
      // The server's change is taken whole: the series is the server's.
      removing.insert(e.uid);
      if (now) {
        pairing[now->series->Uid()] = {fetched.href, fetched.etag};
        coming.push_back(std::move(*now));
        ++result_.changed_here;
      } else {
        // No series any more (an event of the four kinds now, or over): the
        // plan reads it as a resource no one knows.
        ++result_.removed_here;
        remote.changed.emplace(fetched.href, std::move(fetched));
      }
      continue;
    }
    // Nothing on the server. The step moving the series on is none for it
    // (the series comes round on the new date as it is); an
    // acknowledgement goes back.
    const auto record = records.find(e.uid);
    if (record != records.end()) {
      const SyncFields& fields = record->second.second;
      if (fields.acknowledged && !e.fields.acknowledged) {
        series_sends_.push_back({e, fields, std::string(), false});
        continue;
      }
      e.fields = fields;
    }
    series_kept_.push_back(std::move(e));
  }
  state.events = std::move(plain);

  // The server's new series the file's kinds cannot say come in as series.
  std::set<std::string> known;
  for (const PairedEvent& e : state.events) known.insert(e.href);
  for (const SkippedResource& s : state.skipped) {
    if (s.kept) known.insert(s.href);
  }
  for (auto it = remote.changed.begin(); it != remote.changed.end();) {
    if (known.count(it->first) != 0 || !it->second.text.repeats) {
      ++it;
      continue;
    }
    std::optional<ImportItem> s = SeriesOfResource(it->second.data, today_, settings_);
    const std::string uid = s ? s->series->Uid() : std::string();
    if (!s || paired_uids.count(uid) != 0 || pairing.count(uid) != 0) {
      ++it;
      continue;
    }
    pairing[uid] = {it->first, it->second.etag};
    // A series the sidecar holds already came in by a sync stopped before
    // it saved its state: it is paired, not added again.
    if (sidecar.count(uid) == 0) {
      coming.push_back(std::move(*s));
      ++result_.added_here;
    }
    const std::string href = it->first;
    state.skipped.erase(
        std::remove_if(state.skipped.begin(), state.skipped.end(),
                       [&href](const SkippedResource& k) { return k.href == href; }),
        state.skipped.end());
    it = remote.changed.erase(it);
  }

  const bool file_changed = !removing.empty() || !coming.empty();
  for (const std::string& uid : removing) RemoveSeries(uid);
  AddSeries(std::move(coming));
  if (file_changed) records = SeriesRecords();
  for (const auto& [uid, where] : pairing) {
    const auto record = records.find(uid);
    if (record == records.end()) continue;  // over by now: the next sync reads it
    series_kept_.push_back({where.first, where.second, uid, record->second.second});
    paired_uids.insert(uid);
  }

  // The file's series the server does not know go to it whole.
  std::map<std::string, RuleSeries> now;
  for (RuleSeries& s : ReadSidecar(SidecarPath(path))) {
    std::string uid = s.Uid();
    now.emplace(std::move(uid), std::move(s));
  }
  for (const auto& [uid, record] : records) {
    series_numbers_.insert(record.first);
    const auto s = now.find(uid);
    if (s == now.end() || paired_uids.count(uid) != 0) continue;
    // A resource of that UID the sync does not pair (kept apart, or not
    // read this time) would be the same event twice on the server.
    if (uids_.count(uid) != 0) continue;
    std::string href = collection_.HrefFor(SafeName(uid) + ".ics");
    for (int n = 2; hrefs_.count(href) != 0; ++n) {
      href = collection_.HrefFor(SafeName(uid) + "-" + std::to_string(n) + ".ics");
    }
    hrefs_.insert(href);
    series_sends_.push_back({{href, std::string(), uid, record.second},
                             record.second,
                             SeriesResourceText(s->second),
                             true});
  }
  for (const auto& [uid, s] : now) uids_.insert(uid);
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
  return LocalsOf(ReadEvents(as_read, settings_, DecodeDate(today_).year));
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
      for (std::string& line : RecordOf(*edit->second)) {
        lines.push_back(std::move(line));
      }
    }
    at = span.end;
  }
  for (; at < as_read.Count(); ++at) lines.push_back(as_read.Get(at));
  bool ends_with_break = as_read.EndsWithBreak();
  for (const SyncFields& f : plan.adds) {
    for (std::string& line : RecordOf(f)) lines.push_back(std::move(line));
    ends_with_break = true;
  }
  WorkingCopy copy = WorkingCopy::NoLines();
  copy.SetLines(lines, ends_with_break && !lines.empty());
  return copy;
}

std::pair<std::string, std::string> SyncEngine::Sync::NewName(const SyncFields& fields) {
  const std::string base = NewUid(fields);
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
    // The check moved a series on along its own rule: the server's
    // resource comes round on the new date already, and stays untouched.
    if (ReadsAs(*data, c.fields, today_, settings_)) {
      plan.events.push_back({c.entry.href, c.entry.etag, c.entry.uid, c.fields});
      continue;
    }
    // The resource keeps its UID: to its other clients it stays one event.
    // Should it have changed since it was read, the If-Match makes the
    // write a 412, and the next round merges.
    const std::string uid = c.entry.uid.empty() ? NewUid(c.fields) : c.entry.uid;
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
  for (const SeriesSend& w : series_sends_) {
    if (w.create) {
      const PutOutcome out = collection_.Put(w.entry.href, w.text, "");
      sent_ = true;
      if (out.result == WriteResult::kDone) {
        made_since_token_ = true;
        plan.events.push_back({w.entry.href, out.etag, w.entry.uid, w.fields});
        ++result_.added_there;
      } else {
        raced = true;
      }
      continue;
    }
    // The acknowledgement is made to the series as the server holds it:
    // its rule and start stay byte for byte.
    std::vector<RemoteItem> got = collection_.Get({w.entry.href});
    if (got.empty()) {
      plan.events.push_back(w.entry);
      raced = true;
      continue;
    }
    const std::optional<std::string> acknowledged =
        AcknowledgedSeriesResource(got.front().data, today_);
    if (!acknowledged) {
      plan.events.push_back({w.entry.href, w.entry.etag, w.entry.uid, w.fields});
      continue;
    }
    const PutOutcome out = collection_.Put(w.entry.href, *acknowledged, w.entry.etag);
    sent_ = true;
    if (out.result == WriteResult::kDone) {
      plan.events.push_back({w.entry.href, out.etag, w.entry.uid, w.fields});
      ++result_.changed_there;
    } else {
      plan.events.push_back(w.entry);
      raced = true;
    }
  }
  for (size_t k = 0; k < plan.news.size(); ++k) {
    const SyncFields& f = plan.news[k];
    const auto& [uid, href] = plan.new_names[k];
    const PutOutcome out = collection_.Put(href, ResourceOf(f, uid, now_()), "");
    sent_ = true;
    if (out.result == WriteResult::kDone) {
      made_since_token_ = true;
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
    // What the server holds is what was sent: both sides agree on it. Any
    // other change is someone else's, merged as such.
    if (ReadsAs(fetched->second.data, w.fields, today_, settings_)) entry->second->fields = w.fields;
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
  for (const SeriesSend& w : series_sends_) {
    if (!w.create) after.events.push_back(w.entry);
  }
  after.skipped = plan.skipped;
  after.conflicts = result_.conflicts;
  AddAbsent(after.conflicts, plan.conflicts);
  after.sending = state.sending;
  return after;
}

bool SyncEngine::Sync::Round(SyncState& state) {
  RemoteChanges remote = ReadRemote(state);
  SettleSending(state, remote);
  for (const PairedEvent& e : state.events) uids_.insert(e.uid);
  for (const SkippedResource& s : state.skipped) uids_.insert(s.uid);
  SeriesFirst(state, remote);
  const std::vector<ServerSide> server = ServerSides(state, remote, today_, settings_);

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
    TakeSeriesRecords(locals);
    plan = MakePlan(state, remote, server, locals, today_, settings_);
    plan.events.insert(plan.events.end(), series_kept_.begin(), series_kept_.end());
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
    if (at_moment_) at_moment_("next saved");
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
    // A resource has no date: its text is the same in every form.
    result_.unread.push_back(NoteText(NamedResource(href, "", why), DateSettings()));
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
  for (const SeriesSend& w : series_sends_) {
    after.sending.push_back({w.entry.href, w.create, w.create ? w.entry.uid : "", w.fields});
  }
  if (saved_file || !plan.changes.empty() || !plan.news.empty() || !series_sends_.empty()) {
    folder_.Save(after);
  }
  if (at_moment_) at_moment_("state saved");
  if (saved_file) folder_.RemoveNext();
  if (at_moment_) at_moment_("sending");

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
  made_since_token_ = false;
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
