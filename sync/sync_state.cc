#include "sync/sync_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "eventfile/error.h"
#include "sync/state_text.h"
#include "events/data_dir.h"

namespace brimday {

namespace {

using internal::AddLine;
using internal::HexValue;
using internal::JoinPath;
using internal::ReadFirstLines;
using internal::ReadWholeFile;
using internal::SaveFile;
using internal::TextReader;
using internal::Words;
using internal::YesNoWord;

constexpr char kStateHead[] = "brimday-sync-state";
// The state's text is of version 3, whose skipped resources may keep the
// file's event apart (version 2 has none such; version 1, which has no head
// beyond its file, collection and token, is still read). Version 4 keeps a
// conflict's name, date and why apart; earlier ones hold each whole.
constexpr int kStateVersion = 4;

const char* const kKindWords[] = {"once", "weekly", "monthly", "yearly"};

std::string KindWord(EventKind kind) { return kKindWords[static_cast<int>(kind)]; }

}  // namespace

namespace {

// The five words of fields: "2026-03-20 7 once no Dentist".
std::vector<std::string> FieldWords(const SyncFields& f) {
  return {WriteIsoDate(f.due_date), std::to_string(f.warn_days), KindWord(f.kind),
          YesNoWord(f.acknowledged), EscapeField(f.message)};
}

// A line of words followed by those of fields.
void AddLine(std::string& out, std::vector<std::string> words, const SyncFields& f) {
  for (std::string& word : FieldWords(f)) words.push_back(std::move(word));
  AddLine(out, words);
}

std::string HexWord(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::optional<uint64_t> ReadHex(std::string_view word) {
  if (word.size() != 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : word) {
    const int digit = HexValue(c);
    if (digit < 0 || (c >= 'A' && c <= 'F')) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

uint64_t KnownListing(const SyncState& state) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(state.events.size() + state.skipped.size());
  for (const PairedEvent& e : state.events) pairs.emplace_back(e.href, e.etag);
  for (const SkippedResource& s : state.skipped) pairs.emplace_back(s.href, s.etag);
  return ListingFingerprint(std::move(pairs));
}

// Reads the head lines of a state's text after its first line; true when
// the text has them (a state of version 2 or later).
class StateReader {
 public:
  StateReader(std::string_view text, const std::string& path) : reader_(text, path, "sync state") {}

  // Reads the first line and the head; returns the version.
  int Head(SyncStateHead& head) {
    const int version = reader_.Head(kStateHead, 1, kStateVersion);
    head.event_file = reader_.Field(Line("file", 2)[1]);
    head.collection = reader_.Field(Line("collection", 2)[1]);
    head.token = reader_.Field(Line("token", 2)[1]);
    if (version == 1) return version;
    const std::vector<std::string_view> seen = Line("seen", 4);
    if (seen[1] != "-") {
      head.seen.day = Date(seen[1]);
      head.seen.stamp = reader_.Field(seen[2]);
      head.seen.fingerprint = Hex(seen[3]);
    } else if (seen[2] != "-" || seen[3] != "-") {
      reader_.Fail();
    }
    head.settled = reader_.YesNo(Line("settled", 2)[1]);
    head.listing = Hex(Line("listing", 2)[1]);
    return version;
  }

  bool Next(std::vector<std::string_view>& words) { return reader_.Next(words); }
  TextReader& reader() { return reader_; }

  DateValue Date(std::string_view word) {
    std::optional<DateValue> due;
    try {
      due = ReadIsoDate(word);
    } catch (const Error&) {
      // A day that does not exist.
    }
    if (!due) reader_.Fail();
    return *due;
  }
  uint64_t Hex(std::string_view word) {
    const std::optional<uint64_t> value = ReadHex(word);
    if (!value) reader_.Fail();
    return *value;
  }
  // The five words of fields from words[at] on.
  SyncFields Fields(const std::vector<std::string_view>& w, size_t at) {
    SyncFields f;
    f.due_date = Date(w[at]);
    f.warn_days = static_cast<int32_t>(reader_.IntegerOrFail(
        w[at + 1], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    bool known = false;
    for (const EventKind kind : kEventKinds) {
      if (w[at + 2] == kKindWords[static_cast<int>(kind)]) {
        f.kind = kind;
        known = true;
      }
    }
    if (!known) reader_.Fail();
    f.acknowledged = reader_.YesNo(w[at + 3]);
    f.message = reader_.Field(w[at + 4]);
    return f;
  }

 private:
  std::vector<std::string_view> Line(std::string_view key, size_t words) {
    std::vector<std::string_view> w;
    if (!reader_.Next(w) || w[0] != key || w.size() != words) reader_.Fail();
    return w;
  }

  TextReader reader_;
};

}  // namespace

uint64_t Fingerprint(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

uint64_t ListingFingerprint(std::vector<std::pair<std::string, std::string>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  uint64_t hash = Fingerprint("");
  for (const auto& [href, etag] : pairs) {
    // Lengths first, so that no two lists of pairs read alike.
    hash = Fingerprint(
        std::to_string(href.size()) + ":" + href + std::to_string(etag.size()) + ":" + etag, hash);
  }
  return hash;
}

std::string FileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

std::string WriteSyncState(const SyncState& state) {
  std::string out;
  AddLine(out, {kStateHead, std::to_string(kStateVersion)});
  AddLine(out, {"file", EscapeField(state.event_file)});
  AddLine(out, {"collection", EscapeField(state.collection)});
  AddLine(out, {"token", EscapeField(state.token)});
  if (state.seen.day != 0) {
    AddLine(out, {"seen", WriteIsoDate(state.seen.day), EscapeField(state.seen.stamp),
                  HexWord(state.seen.fingerprint)});
  } else {
    AddLine(out, {"seen", "-", "-", "-"});
  }
  AddLine(out, {"settled", YesNoWord(state.Settled())});
  AddLine(out, {"listing", HexWord(KnownListing(state))});
  for (const PairedEvent& e : state.events) {
    AddLine(out, {"event", EscapeField(e.href), EscapeField(e.etag), EscapeField(e.uid)}, e.fields);
  }
  for (const SkippedResource& s : state.skipped) {
    std::vector<std::string> words{"skipped",          EscapeField(s.href),
                                   EscapeField(s.etag),    EscapeField(s.uid),
                                   EscapeField(s.summary), EscapeField(s.reason)};
    if (s.kept) {
      AddLine(out, std::move(words), *s.kept);
    } else {
      AddLine(out, words);
    }
  }
  for (const SyncNote& c : state.conflicts) {
    std::vector<std::string> words{"conflict"};
    for (std::string& word : NoteWords(c)) words.push_back(std::move(word));
    AddLine(out, words);
  }
  for (const SentWrite& w : state.sending) {
    AddLine(out, {"sending", EscapeField(w.href), YesNoWord(w.create), EscapeField(w.uid)},
            w.fields);
  }
  size_t put_in = 0, taken_out = 0;
  if (state.file_save) {
    const FileSave& save = *state.file_save;
    AddLine(out, {"file-save", HexWord(save.before), HexWord(save.after)});
    for (const SyncFields& f : save.put_in) AddLine(out, {"put-in"}, f);
    for (const SyncFields& f : save.taken_out) AddLine(out, {"taken-out"}, f);
    put_in = save.put_in.size();
    taken_out = save.taken_out.size();
  }
  AddLine(out, {"end", std::to_string(state.events.size()), std::to_string(state.skipped.size()),
                std::to_string(state.conflicts.size()), std::to_string(state.sending.size()),
                std::to_string(put_in), std::to_string(taken_out)});
  return out;
}

std::optional<SyncStateHead> ReadSyncStateHead(std::string_view text, const std::string& path) {
  StateReader reader(text, path);
  SyncStateHead head;
  if (reader.Head(head) == 1) return std::nullopt;
  return head;
}

SyncState ReadSyncState(std::string_view text, const std::string& path) {
  StateReader reader(text, path);
  SyncStateHead head;
  const int version = reader.Head(head);
  TextReader& r = reader.reader();
  SyncState state;
  state.event_file = std::move(head.event_file);
  state.collection = std::move(head.collection);
  state.token = std::move(head.token);
  state.seen = head.seen;
  std::vector<std::string_view> w;
  bool ended = false;
  while (!ended && reader.Next(w)) {
    const std::string_view key = w[0];
    if (key == "event" && w.size() == 9) {
      PairedEvent e;
      e.href = r.Field(w[1]);
      e.etag = r.Field(w[2]);
      e.uid = r.Field(w[3]);
      if (e.href.empty()) r.Fail();
      e.fields = reader.Fields(w, 4);
      state.events.push_back(std::move(e));
    } else if (key == "skipped" && (w.size() == 6 || (version > 2 && w.size() == 11))) {
      SkippedResource s;
      s.href = r.Field(w[1]);
      s.etag = r.Field(w[2]);
      s.uid = r.Field(w[3]);
      s.summary = r.Field(w[4]);
      s.reason = r.Field(w[5]);
      if (w.size() == 11) s.kept = reader.Fields(w, 6);
      if (s.href.empty()) r.Fail();
      state.skipped.push_back(std::move(s));
    } else if (key == "conflict" && (w.size() == 2 || (version > 3 && w.size() == 4))) {
      SyncNote note;
      internal::ReadNote(r, w, note);
      state.conflicts.push_back(std::move(note));
    } else if (version > 1 && key == "sending" && w.size() == 9) {
      SentWrite s;
      s.href = r.Field(w[1]);
      s.create = r.YesNo(w[2]);
      s.uid = r.Field(w[3]);
      if (s.href.empty()) r.Fail();
      s.fields = reader.Fields(w, 4);
      state.sending.push_back(std::move(s));
    } else if (version > 1 && key == "file-save" && w.size() == 3 && !state.file_save) {
      state.file_save = FileSave{reader.Hex(w[1]), reader.Hex(w[2]), {}, {}};
    } else if (version > 1 && key == "put-in" && w.size() == 6 && state.file_save) {
      state.file_save->put_in.push_back(reader.Fields(w, 1));
    } else if (version > 1 && key == "taken-out" && w.size() == 6 && state.file_save) {
      state.file_save->taken_out.push_back(reader.Fields(w, 1));
    } else if (key == "end" && w.size() == (version == 1 ? 4u : 7u)) {
      // The counts tell a state cut short by anything but a whole line.
      constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
      const size_t counts[] = {state.events.size(),
                               state.skipped.size(),
                               state.conflicts.size(),
                               state.sending.size(),
                               state.file_save ? state.file_save->put_in.size() : 0,
                               state.file_save ? state.file_save->taken_out.size() : 0};
      for (size_t i = 1; i < w.size(); ++i) {
        if (r.IntegerOrFail(w[i], 0, kMax) != static_cast<int64_t>(counts[i - 1])) r.Fail();
      }
      ended = true;
    } else {
      r.Fail();
    }
  }
  r.End(ended);
  return state;
}

SyncStateFolder::SyncStateFolder(std::string folder, double lock_wait_seconds)
    : folder_(std::move(folder)) {
  DataDirectoryCreation(folder_).Keep();
  const std::string lock_path = JoinPath(folder_, kSyncLockFile);
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    const int error_number = errno;
    throw Error(FormatMessage("Cannot open file %s", lock_path), Error::Kind::kCannotOpen,
                error_number)
        .AtPath(lock_path);
  }
  // Polls, as flock has no time limit of its own.
  const timespec step{0, 50 * 1000 * 1000};
  double waited = 0;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= lock_wait_seconds) {
      const int error_number = errno;
      ::close(lock_fd_);
      lock_fd_ = -1;
      throw Error(
          "another sync is running (it holds " + lock_path + "); sync again once it has finished",
          Error::Kind::kLockHeld, error_number);
    }
    ::nanosleep(&step, nullptr);
    waited += 0.05;
  }
  RemoveStaleTemporaries();
}

void SyncStateFolder::RemoveStaleTemporaries() {
  // What a save killed before its rename left: ".<file>.XXXXXX" (mkstemp's
  // six characters) beside each file this folder saves. Only the holder of
  // the lock saves here, so none of them is being written now.
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const char* file : {kSyncStateFile, kSyncNextFile, kSyncResultFile}) {
      const std::string prefix = std::string(".") + file + ".";
      if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
        stale.push_back(name);
      }
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink(JoinPath(folder_, name.c_str()).c_str());
}

SyncStateFolder::~SyncStateFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

SyncState SyncStateFolder::Load() {
  const std::string path = JoinPath(folder_, kSyncStateFile);
  std::string text;
  if (!ReadWholeFile(path, text)) {
    saved_text_.clear();
    return SyncState();
  }
  SyncState state = ReadSyncState(text, path);
  saved_text_ = std::move(text);
  return state;
}

std::optional<SyncStateHead> SyncStateFolder::LoadHead() {
  const std::string path = JoinPath(folder_, kSyncStateFile);
  std::string text;
  // The first line and the six of the head.
  if (!ReadFirstLines(path, 7, text)) return std::nullopt;
  return ReadSyncStateHead(text, path);
}

std::optional<SyncState> SyncStateFolder::LoadNext() {
  const std::string path = JoinPath(folder_, kSyncNextFile);
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  return ReadSyncState(text, path);
}

void SyncStateFolder::SaveNext(const SyncState& state) {
  SaveFile(folder_, JoinPath(folder_, kSyncNextFile), WriteSyncState(state));
}

bool SyncStateFolder::HasNext() const {
  return ::access(JoinPath(folder_, kSyncNextFile).c_str(), F_OK) == 0;
}

void SyncStateFolder::RemoveNext() {
  const std::string path = JoinPath(folder_, kSyncNextFile);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int error_number = errno;
    throw Error("Cannot remove file " + path + ": " + std::strerror(error_number),
                Error::Kind::kCannotCreate, error_number)
        .AtPath(path);
  }
}

void SyncStateFolder::Save(const SyncState& state) {
  std::string text = WriteSyncState(state);
  if (text == saved_text_) return;
  SaveFile(folder_, JoinPath(folder_, kSyncStateFile), text);
  saved_text_ = std::move(text);
}

void SyncStateFolder::SaveResult(const SyncResult& result) {
  SaveSyncResult(folder_, result);
}

void SyncStateFolder::Remove() {
  for (const char* name : {kSyncStateFile, kSyncNextFile, kSyncResultFile}) {
    const std::string path = JoinPath(folder_, name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error_number = errno;
      throw Error("Cannot remove file " + path + ": " + std::strerror(error_number),
                  Error::Kind::kCannotCreate, error_number)
          .AtPath(path);
    }
  }
  saved_text_.clear();
}

void ForgetSyncState(const std::string& state_dir) {
  struct stat st;
  if (::stat(state_dir.c_str(), &st) != 0 && errno == ENOENT) return;
  SyncStateFolder folder(state_dir, kSyncLockWaitSeconds);
  folder.Remove();
}

}  // namespace brimday
