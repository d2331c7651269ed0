/*
 * Carries out changes to the event file as one sequence: prepare the new lines, open the file
 * through EventFile, load it, edit the loaded WorkingCopy in memory and save it. Import differs in
 * that it saves over the file without loading it. Event numbers are looked up in the freshly
 * loaded lines, either directly by FindEvent or from the caller's earlier copy by FindSameEvent;
 * ChangeChosen holds that second path for Edit, Remove and Put. Calls that may create the file
 * hold a CreatedFileGuard, which they release only after the save.
 */
#include "events/event_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "events/event_index.h"
#include "events/event_key.h"
#include "events/record_lines.h"

namespace brimday {

using internal::ChangeLines;
using internal::EditSpan;
using internal::NewRecord;
using internal::RecordNumberAt;
using internal::SpanLines;
using internal::Splice;

namespace {

// Removes a file that this change created, unless the change went through:
// a failed first write leaves no empty event file behind.
class CreatedFileGuard {
 public:
  // Must be constructed before the EventFile that may create the file: existence is tested once,
  // here, and a test after the open would take a file just created for an old one.
  explicit CreatedFileGuard(std::string path)
      : path_(std::move(path)), created_(!EventFileExists(path_)) {}
  ~CreatedFileGuard() {
    // Only a file still empty is ours to take back.
    struct stat st;
    // lstat with S_ISREG means a symbolic link at the path is neither followed nor removed, and
    // the size test spares a file that has received content since it was created.
    if (created_ && !kept_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
      ::unlink(path_.c_str());
    }
  }
  CreatedFileGuard(const CreatedFileGuard&) = delete;
  CreatedFileGuard& operator=(const CreatedFileGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool created_;
  // Still false when an exception or an early return leaves the caller before Keep, which is what
  // lets the destructor act.
  bool kept_ = false;
};

// one and many bring their own leading space, and 0 takes many: "0 events", "1 event", "2 events".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

RecordSpan FindEvent(const WorkingCopy& copy, int number, const std::string& path) {
  const std::vector<RecordSpan> records = FindRecords(copy);
  // Numbers start at 1: with two records, 1 and 2 become indexes 0 and 1, while 0 and 3 throw
  // before the caller has changed anything.
  if (number < 1 || number > static_cast<int>(records.size())) {
    throw Error("there is no event " + std::to_string(number) + "; " + path + " holds " +
                    Plural(records.size(), " event", " events"),
                Error::Kind::kInvalidInput);
  }
  return records[static_cast<size_t>(number) - 1];
}

}  // namespace

EventStore::EventStore(std::string path, DateSettings settings, TodayFunction today,
                       double lock_wait_seconds)
    : path_(std::move(path)),
      settings_(std::move(settings)),
      today_(std::move(today)),
      lock_wait_seconds_(lock_wait_seconds) {}

EventFileOptions EventStore::FileOptions() const {
  EventFileOptions options;
  options.lock_wait_seconds = lock_wait_seconds_;
  return options;
}

WorkingCopy EventStore::Read() const {
  WorkingCopy copy;
  ReadEventFile(path_, copy);
  return copy;
}

std::vector<Event> EventStore::List() const { return ReadEvents(Read(), settings_, CurrentYear()); }

int EventStore::Add(const EventChange& change) {
  return Add(WorkingCopy::NoLines(), change).number;
}

ChangeAsRead EventStore::Add(const WorkingCopy& as_read, const EventChange& change) {
  // Built before the guard and the open, so a change refused here neither creates the file nor
  // waits for the lock.
  std::vector<std::string> record = NewRecord(change, settings_, CurrentYear());

  CreatedFileGuard guard(path_);
  EventFile file(path_, EventFile::IfMissing::kCreate, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  ChangeAsRead result;
  result.file_changed = !SameLines(copy, as_read);
  // The new record starts on a line of its own after every existing line, so
  // nothing already in the file changes meaning.
  const int start = copy.Count();
  copy.AppendLines(record);
  file.Save(copy);
  guard.Keep();

  // start is the line count from before the append, and so the zero-based index of the record's
  // first line: after 18 existing lines it is 18.
  result.number = RecordNumberAt(copy, start);
  result.lines_after = std::move(record);
  return result;
}

void EventStore::Edit(int number, const EventChange& change) {
  const std::vector<std::pair<int, std::string>> lines =
      ChangeLines(change, settings_, CurrentYear());
  EventFile file(path_, EventFile::IfMissing::kFail, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  EditSpan(copy, FindEvent(copy, number, path_), number, lines, path_);
  file.Save(copy);
}

ChangeAsRead EventStore::ChangeChosen(const WorkingCopy& as_read, int number, bool keeps_record,
                                     const std::function<void(WorkingCopy&, int)>& apply) {
  EventFile file(path_, EventFile::IfMissing::kFail, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  ChangeAsRead result;
  result.file_changed = !SameLines(copy, as_read);
  result.number = FindSameEvent(as_read, number, copy);
  // Returns before apply and Save, so lines_before and lines_after stay empty too.
  if (result.number == 0) return result;
  // Copied out before apply, which may rewrite or delete these very lines.
  std::vector<std::string> before = SpanLines(copy, FindRecords(copy)[result.number - 1]);
  apply(copy, result.number);
  file.Save(copy);
  result.lines_before = std::move(before);
  // The records are found anew because apply may have changed how many lines this one has. After a
  // removal the same index would name the following record or none at all, hence keeps_record.
  if (keeps_record) result.lines_after = SpanLines(copy, FindRecords(copy)[result.number - 1]);
  return result;
}

ChangeAsRead EventStore::Edit(const WorkingCopy& as_read, int number, const EventChange& change) {
  const std::vector<std::pair<int, std::string>> lines =
      ChangeLines(change, settings_, CurrentYear());
  // Capturing by reference is sound because ChangeChosen calls the function before it returns.
  return ChangeChosen(as_read, number, true, [&](WorkingCopy& copy, int found) {
    EditSpan(copy, FindRecords(copy)[found - 1], found, lines, path_);
  });
}

void EventStore::Remove(int number) {
  EventFile file(path_, EventFile::IfMissing::kFail, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  const RecordSpan span = FindEvent(copy, number, path_);
  // end is the line after the record's last: a record with start 9 and end 18 loses nine lines.
  copy.DeleteRange(span.start, span.end - span.start);
  file.Save(copy);
}

ChangeAsRead EventStore::Remove(const WorkingCopy& as_read, int number) {
  return ChangeChosen(as_read, number, false, [](WorkingCopy& copy, int found) {
    const RecordSpan span = FindRecords(copy)[found - 1];
    copy.DeleteRange(span.start, span.end - span.start);
  });
}

std::vector<bool> EventStore::AddNew(const std::vector<EventChange>& changes) {
  std::vector<std::vector<std::string>> records;
  records.reserve(changes.size());
  for (const EventChange& change : changes) {
    records.push_back(NewRecord(change, settings_, CurrentYear()));
  }
  std::vector<bool> added(changes.size(), false);
  if (changes.empty()) return added;

  CreatedFileGuard guard(path_);
  EventFile file(path_, EventFile::IfMissing::kCreate, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  std::set<EventKey> held = HeldKeys(ReadEvents(copy, settings_, CurrentYear()));
  std::vector<std::string> lines;
  for (size_t i = 0; i < changes.size(); ++i) {
    const EventChange& c = changes[i];
    // The insert both tests and remembers the key, so repeats within changes are caught like those
    // in the file: for A, A, B with B already held, added becomes true, false, false.
    if (!held.insert(EventKey{*c.kind, *c.due_date, *c.message}).second) continue;
    lines.insert(lines.end(), records[i].begin(), records[i].end());
    added[i] = true;
  }
  // Nothing new: nothing written, and a file this call created goes again.
  if (std::find(added.begin(), added.end(), true) == added.end()) return added;
  // The new records start on a line of their own after every existing line.
  copy.AppendLines(lines);
  file.Save(copy);
  guard.Keep();
  return added;
}

ChangeAsRead EventStore::Put(const WorkingCopy& as_read, int number,
                             const std::vector<std::string>& lines) {
  return ChangeChosen(as_read, number, true, [&](WorkingCopy& copy, int found) {
    const RecordSpan span = FindRecords(copy)[found - 1];
    Splice(copy, span.start, span.end - span.start, lines);
  });
}

ChangeAsRead EventStore::Insert(const WorkingCopy& as_read, int before,
                                const std::vector<std::string>& lines) {
  CreatedFileGuard guard(path_);
  EventFile file(path_, EventFile::IfMissing::kCreate, FileOptions());
  WorkingCopy copy;
  file.Load(copy);
  ChangeAsRead result;
  result.file_changed = !SameLines(copy, as_read);
  // 0 stands both for no event asked for and for one no longer found; either way the lines go to
  // the end.
  const int next = before == 0 ? 0 : FindSameEvent(as_read, before, copy);
  int start = copy.Count();
  if (next > 0) {
    // Splicing in at the found record's first line, with nothing deleted, pushes that record down,
    // so start is then the first of the inserted lines.
    start = FindRecords(copy)[next - 1].start;
    Splice(copy, start, 0, lines);
  } else {
    // On a line of its own after every existing line, as Add puts a record.
    copy.AppendLines(lines);
  }
  file.Save(copy);
  guard.Keep();
  result.number = RecordNumberAt(copy, start);
  result.lines_after = lines;
  return result;
}

int EventStore::Import(const WorkingCopy& copy) {
  // Checked before the guard and the open, so a refused import leaves the path untouched; the
  // error carries the line of the first problem.
  const std::vector<EventProblem> problems = FindProblems(copy, settings_, CurrentYear());
  if (!problems.empty()) {
    throw Error(Plural(problems.size(), " problem", " problems") + "; nothing written",
                Error::Kind::kInvalidInput, 0, problems.front().line);
  }
  WorkingCopy replacement = copy;
  CreatedFileGuard guard(path_);
  EventFile file(path_, EventFile::IfMissing::kCreate, FileOptions());
  file.Save(replacement);
  guard.Keep();
  return static_cast<int>(FindRecords(replacement).size());
}

bool EventStore::ReplaceIfUnchanged(const WorkingCopy& as_read, const WorkingCopy& copy) {
  CreatedFileGuard guard(path_);
  EventFile file(path_, EventFile::IfMissing::kCreate, FileOptions());
  WorkingCopy current;
  file.Load(current);
  // The final line break is compared separately, so a file with equal lines that differs only
  // there is refused as well. On that return the guard takes back an empty file created by this
  // call.
  if (!SameLines(current, as_read) || current.EndsWithBreak() != as_read.EndsWithBreak()) {
    return false;
  }
  WorkingCopy replacement = copy;
  file.Save(replacement);
  guard.Keep();
  return true;
}

}  // namespace brimday
