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

#include "calendar/atomic_file.h"
#include "eventfile/error.h"
#include "events/data_dir.h"

namespace brimday {

namespace {

constexpr char kStateHead[] = "brimday-sync-state";
constexpr char kResultHead[] = "brimday-sync-result";
// The state's text is of version 2 (version 1, which has no head beyond its
// file, collection and token, is still read); the result's of version 1.
constexpr int kStateVersion = 2;
constexpr int kResultVersion = 1;

const char* const kKindWords[] = {"once", "weekly", "monthly", "yearly"};

bool Plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line of a state's or result's text split into its words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos <= line.size()) {
    const size_t end = std::min(line.find(' ', pos), line.size());
    words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Reads a text of lines "<keyword> <field>..." after its head line, calling
// each line's reader; throws the Error for a damaged text, naming the line.
class TextReader {
 public:
  TextReader(std::string_view text, std::string path, const char* what)
      : text_(text), path_(std::move(path)), what_(what) {}

  // The next line's words; false at the end of the text.
  bool Next(std::vector<std::string_view>& words) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {  // a text cut short
      ++line_;
      Fail();
    }
    words = Words(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    ++line_;
    return true;
  }

  // Checks the head line: "<head> <version>", of a version from oldest to
  // newest; returns the version.
  int Head(const char* head, int oldest, int newest) {
    std::vector<std::string_view> words;
    if (!Next(words) || words.size() != 2 || words[0] != head) Fail();
    const std::optional<int64_t> version = Integer(words[1]);
    if (!version) Fail();
    if (*version < oldest || *version > newest) {
      throw Error(path_ + " was written by another version of Brimday (" + what_ + " version " +
                  std::to_string(*version) + "); this one reads version " + std::to_string(newest));
    }
    return static_cast<int>(*version);
  }

  std::string Field(std::string_view field) {
    std::string text;
    if (!UnescapeField(field, text)) Fail();
    return text;
  }
  std::optional<int64_t> Integer(std::string_view field) const {
    if (field.empty() || field.size() > 19) return std::nullopt;
    int64_t value = 0;
    size_t i = 0;
    const bool negative = field[0] == '-';
    if (negative) ++i;
    if (i == field.size()) return std::nullopt;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return std::nullopt;
      const int digit = field[i] - '0';
      if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return negative ? -value : value;
  }
  int64_t IntegerOrFail(std::string_view field, int64_t low, int64_t high) {
    const std::optional<int64_t> value = Integer(field);
    if (!value || *value < low || *value > high) Fail();
    return *value;
  }
  bool YesNo(std::string_view field) {
    if (field == "yes") return true;
    if (field != "no") Fail();
    return false;
  }

  [[noreturn]] void Fail() const {
    throw Error(path_ + ":" + std::to_string(std::max(line_, 1)) + ": the " + what_ +
                " is damaged; it is left as it is (run brimday-events sync forget to start the "
                "sync afresh)");
  }

  // Fails unless the text ended with its end line.
  void End(bool ended) {
    std::vector<std::string_view> words;
    if (!ended || Next(words)) Fail();
  }

 private:
  std::string_view text_;
  std::string path_;
  std::string what_;
  size_t pos_ = 0;
  int line_ = 0;
};

void AddLine(std::string& out, const std::vector<std::string>& words) {
  bool first = true;
  for (const std::string& word : words) {
    if (!first) out += ' ';
    out += word;
    first = false;
  }
  out += '\n';
}

std::string KindWord(EventKind kind) { return kKindWords[static_cast<int>(kind)]; }

std::string YesNoWord(bool value) { return value ? "yes" : "no"; }

std::string Join(const std::string& folder, const char* name) { return folder + "/" + name; }

// Reads the first lines of the file at path into text, up to and with its
// count'th line break (or the whole file when it has fewer, or count is
// negative); false when there is no file.
bool ReadFirstLines(const std::string& path, int count, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    const int error_number = errno;
    throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen, error_number)
        .AtPath(path);
  }
  text.clear();
  char buffer[65536];
  int breaks = 0;
  while (count < 0 || breaks < count) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error_number = errno;
      ::close(fd);
      throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen,
                  error_number)
          .AtPath(path);
    }
    if (n == 0) break;
    for (ssize_t i = 0; count >= 0 && i < n; ++i) {
      if (buffer[i] == '\n' && ++breaks == count) {
        text.append(buffer, static_cast<size_t>(i + 1));
        ::close(fd);
        return true;
      }
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Reads the file at path into text; false when there is none.
bool ReadWholeFile(const std::string& path, std::string& text) {
  return ReadFirstLines(path, -1, text);
}

// Writes text to path atomically and makes the rename itself durable.
void SaveFile(const std::string& folder, const std::string& path, const std::string& text) {
  WriteFileAtomically(path, text);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::string EscapeField(std::string_view text) {
  if (text.empty()) return "-";
  if (text == "-") return "%2D";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Plain(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool UnescapeField(std::string_view field, std::string& text) {
  text.clear();
  if (field.empty()) return false;
  if (field == "-") return true;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c == '%') {
      if (i + 2 >= field.size()) return false;
      const int high = HexValue(field[i + 1]);
      const int low = HexValue(field[i + 2]);
      if (high < 0 || low < 0) return false;
      text += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (Plain(c)) {
      text += field[i];
    } else {
      return false;
    }
  }
  return true;
}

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
// the text has them (a state of version 2).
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
    AddLine(out, {"skipped", EscapeField(s.href), EscapeField(s.etag), EscapeField(s.uid),
                  EscapeField(s.summary), EscapeField(s.reason)});
  }
  for (const std::string& c : state.conflicts) AddLine(out, {"conflict", EscapeField(c)});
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
    } else if (key == "skipped" && w.size() == 6) {
      SkippedResource s;
      s.href = r.Field(w[1]);
      s.etag = r.Field(w[2]);
      s.uid = r.Field(w[3]);
      s.summary = r.Field(w[4]);
      s.reason = r.Field(w[5]);
      if (s.href.empty()) r.Fail();
      state.skipped.push_back(std::move(s));
    } else if (key == "conflict" && w.size() == 2) {
      state.conflicts.push_back(r.Field(w[1]));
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

std::string WriteSyncResult(const SyncResult& r) {
  std::string out;
  AddLine(out, {kResultHead, std::to_string(kResultVersion)});
  AddLine(out, {"finished", std::to_string(static_cast<int64_t>(r.finished))});
  AddLine(out, {"ok", YesNoWord(r.ok)});
  AddLine(out, {"error", EscapeField(r.error)});
  AddLine(out, {"here", std::to_string(r.added_here), std::to_string(r.changed_here),
                std::to_string(r.removed_here)});
  AddLine(out, {"there", std::to_string(r.added_there), std::to_string(r.changed_there),
                std::to_string(r.removed_there)});
  AddLine(out, {"requests", std::to_string(r.requests)});
  for (const std::string& c : r.conflicts) AddLine(out, {"conflict", EscapeField(c)});
  for (const std::string& n : r.not_representable) {
    AddLine(out, {"not-representable", EscapeField(n)});
  }
  for (const std::string& n : r.not_sent) AddLine(out, {"not-sent", EscapeField(n)});
  for (const std::string& n : r.unread) AddLine(out, {"unread", EscapeField(n)});
  AddLine(out, {"end"});
  return out;
}

SyncResult ReadSyncResult(std::string_view text, const std::string& path) {
  TextReader reader(text, path, "record of the last sync");
  reader.Head(kResultHead, kResultVersion, kResultVersion);
  SyncResult r;
  std::vector<std::string_view> w;
  bool ended = false;
  constexpr int64_t kMaxCount = std::numeric_limits<int>::max();
  while (!ended && reader.Next(w)) {
    const std::string_view key = w[0];
    if (key == "finished" && w.size() == 2) {
      r.finished = static_cast<std::time_t>(
          reader.IntegerOrFail(w[1], 0, std::numeric_limits<int64_t>::max()));
    } else if (key == "ok" && w.size() == 2) {
      r.ok = reader.YesNo(w[1]);
    } else if (key == "error" && w.size() == 2) {
      r.error = reader.Field(w[1]);
    } else if ((key == "here" || key == "there") && w.size() == 4) {
      const bool here = key == "here";
      (here ? r.added_here : r.added_there) =
          static_cast<int>(reader.IntegerOrFail(w[1], 0, kMaxCount));
      (here ? r.changed_here : r.changed_there) =
          static_cast<int>(reader.IntegerOrFail(w[2], 0, kMaxCount));
      (here ? r.removed_here : r.removed_there) =
          static_cast<int>(reader.IntegerOrFail(w[3], 0, kMaxCount));
    } else if (key == "requests" && w.size() == 2) {
      r.requests = static_cast<int>(reader.IntegerOrFail(w[1], 0, kMaxCount));
    } else if (key == "conflict" && w.size() == 2) {
      r.conflicts.push_back(reader.Field(w[1]));
    } else if (key == "not-representable" && w.size() == 2) {
      r.not_representable.push_back(reader.Field(w[1]));
    } else if (key == "not-sent" && w.size() == 2) {
      r.not_sent.push_back(reader.Field(w[1]));
    } else if (key == "unread" && w.size() == 2) {
      r.unread.push_back(reader.Field(w[1]));
    } else if (key == "end" && w.size() == 1) {
      ended = true;
    } else {
      reader.Fail();
    }
  }
  reader.End(ended);
  return r;
}

SyncStateFolder::SyncStateFolder(std::string folder, double lock_wait_seconds)
    : folder_(std::move(folder)) {
  DataDirectoryCreation(folder_).Keep();
  const std::string lock_path = Join(folder_, kSyncLockFile);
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
  for (const std::string& name : stale) ::unlink(Join(folder_, name.c_str()).c_str());
}

SyncStateFolder::~SyncStateFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

SyncState SyncStateFolder::Load() {
  const std::string path = Join(folder_, kSyncStateFile);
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
  const std::string path = Join(folder_, kSyncStateFile);
  std::string text;
  // The first line and the six of the head.
  if (!ReadFirstLines(path, 7, text)) return std::nullopt;
  return ReadSyncStateHead(text, path);
}

std::optional<SyncState> SyncStateFolder::LoadNext() {
  const std::string path = Join(folder_, kSyncNextFile);
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  return ReadSyncState(text, path);
}

void SyncStateFolder::SaveNext(const SyncState& state) {
  SaveFile(folder_, Join(folder_, kSyncNextFile), WriteSyncState(state));
}

bool SyncStateFolder::HasNext() const {
  return ::access(Join(folder_, kSyncNextFile).c_str(), F_OK) == 0;
}

void SyncStateFolder::RemoveNext() {
  const std::string path = Join(folder_, kSyncNextFile);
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
  SaveFile(folder_, Join(folder_, kSyncStateFile), text);
  saved_text_ = std::move(text);
}

void SyncStateFolder::SaveResult(const SyncResult& result) {
  SaveFile(folder_, Join(folder_, kSyncResultFile), WriteSyncResult(result));
}

void SyncStateFolder::Remove() {
  for (const char* name : {kSyncStateFile, kSyncNextFile, kSyncResultFile}) {
    const std::string path = Join(folder_, name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error_number = errno;
      throw Error("Cannot remove file " + path + ": " + std::strerror(error_number),
                  Error::Kind::kCannotCreate, error_number)
          .AtPath(path);
    }
  }
  saved_text_.clear();
}

SyncResult LastSyncResult(const std::string& state_dir) {
  const std::string path = Join(state_dir, kSyncResultFile);
  std::string text;
  if (!ReadWholeFile(path, text)) return SyncResult();
  return ReadSyncResult(text, path);
}

void ForgetSyncState(const std::string& state_dir) {
  struct stat st;
  if (::stat(state_dir.c_str(), &st) != 0 && errno == ENOENT) return;
  SyncStateFolder folder(state_dir, kSyncLockWaitSeconds);
  folder.Remove();
}

}  // namespace brimday
