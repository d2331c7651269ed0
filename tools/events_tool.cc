#include "tools/events_tool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/working_copy.h"
#include "tools/event_records.h"

namespace brimday {

namespace {

constexpr char kCheckHint[] = " (brimday-events check lists every problem)";

std::string Located(const std::string& where, int line, const std::string& message) {
  return where + ":" + std::to_string(line) + ": " + message;
}

// A clearer word than "Cannot open file" for the usual case of a file that is
// not there yet; other failures keep the event file's own message.
void RequireEventFile(const std::string& path) {
  if (EventFileExists(path)) return;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Error(path + " is a directory, not an event file");
    return;
  }
  throw Error(path + " does not exist; brimday-events add creates it");
}

// Removes a file that this command created, unless the command went through:
// a failed first write leaves no empty event file behind.
class CreatedFileGuard {
 public:
  explicit CreatedFileGuard(std::string path)
      : path_(std::move(path)), created_(!EventFileExists(path_)) {}
  ~CreatedFileGuard() {
    // Only a file still empty is ours to take back.
    struct stat st;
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
  bool kept_ = false;
};

// Why the file at path cannot be opened or locked, when the file system can
// tell; empty when it cannot.
std::string OpenFailureCause(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? "" : std::strerror(errno);
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also releases the lock, if this took it
  return locked ? "another program holds its lock (is Brimday checking it now?)" : "";
}

// Why a new file cannot be made beside path (or beside the file a symbolic
// link at path names), when the file system can tell; empty when it cannot.
std::string CreateFailureCause(const std::string& path) {
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  const size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return "";
  const std::string why = std::strerror(errno);
  if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
    folder = resolved;
    std::free(resolved);
  }
  return "cannot write in the folder " + folder + " (" + why + ")";
}

Error WithCause(const Error& e, const std::string& cause) {
  return cause.empty() ? e : Error(std::string(e.what()) + ": " + cause);
}

// The event file as the commands use it. Its own messages name the file but
// not the cause, which a user needs to put it right: a lock held by a running
// check, a folder without write permission.
class ToolEventFile {
 public:
  explicit ToolEventFile(const std::string& path,
                         EventFile::IfMissing if_missing = EventFile::IfMissing::kFail) {
    try {
      file_ = std::make_unique<EventFile>(path, if_missing);
    } catch (const Error& e) {
      std::string cause = OpenFailureCause(path);
      if (cause.empty() && if_missing == EventFile::IfMissing::kCreate &&
          !EventFileExists(path)) {
        cause = CreateFailureCause(path);
      }
      throw WithCause(e, cause);
    }
  }
  void Load(WorkingCopy& copy) { file_->Load(copy); }
  void Save(WorkingCopy& copy) {
    try {
      file_->Save(copy);
    } catch (const Error& e) {
      if (std::string(e.what()).rfind("Cannot create file ", 0) != 0) throw;
      throw WithCause(e, CreateFailureCause(file_->path()));
    }
  }

 private:
  std::unique_ptr<EventFile> file_;
};

// The file's plain lines for a command that only reads them; the lock is
// held just while loading.
WorkingCopy ReadEvents(const std::string& path) {
  RequireEventFile(path);
  WorkingCopy copy;
  ToolEventFile file(path);
  file.Load(copy);
  return copy;
}

int CurrentYear(const ToolEnvironment& env) { return env.today().year; }

std::vector<std::string> Lines(const WorkingCopy& copy) {
  std::vector<std::string> lines;
  for (int i = 0; i < copy.Count(); ++i) lines.push_back(copy.Get(i));
  return lines;
}

// Reads a record as the check does; an error names the line it comes from.
Record ReadRecordAt(const WorkingCopy& copy, const RecordSpan& span, const DateSettings& settings,
                    int current_year, const std::string& path) {
  try {
    return ReadRecord(copy, span.start, settings, current_year);
  } catch (const Error& e) {
    // The due date is read first, so it is the culprit unless it reads.
    int line = span.start + kDueDateLine;
    try {
      ReadDate(RecordLine(copy, span.start, span.end, kDueDateLine), settings, current_year);
      line = span.start + kWarnDaysLine;
    } catch (const Error&) {
    }
    throw Error(Located(path, line + 1, e.what()) + kCheckHint);
  }
}

std::string KindText(const Record& record) {
  std::string text;
  auto add = [&text](bool set, const char* word) {
    if (!set) return;
    if (!text.empty()) text += ",";
    text += word;
  };
  add(record.single, "once");
  add(record.weekly, "weekly");
  add(record.monthly, "monthly");
  add(record.yearly, "yearly");
  return text.empty() ? "-" : text;
}

int32_t ReadWarnArgument(const std::string& text) {
  try {
    return ReadInteger(text);
  } catch (const Error& e) {
    throw UsageError(std::string(e.what()) + " (warning days are a whole number)");
  }
}

// The line texts a command line sets, by their offset in the record.
std::vector<std::pair<int, std::string>> FieldLines(const EventFields& fields,
                                                    const ToolEnvironment& env) {
  std::vector<std::pair<int, std::string>> lines;
  if (fields.date) {
    const DateValue due = ReadDateArgument(*fields.date, env.settings, CurrentYear(env));
    const std::string text = WriteDate(due, env.settings);
    // The file reads a year below 100 as one of the current century, so such
    // a date would come back as another one.
    if (ReadDate(text, env.settings, CurrentYear(env)) != due) {
      throw UsageError("'" + *fields.date +
                       "' cannot be stored: the event file reads a year below 100 as one of "
                       "the current century");
    }
    lines.emplace_back(kDueDateLine, text);
  }
  if (fields.warn) {
    lines.emplace_back(kWarnDaysLine, std::to_string(ReadWarnArgument(*fields.warn)));
  }
  if (fields.message) {
    CheckMessage(*fields.message);
    lines.emplace_back(kMessageLine, *fields.message);
  }
  if (fields.kind) {
    const EventKind kind = *fields.kind;
    lines.emplace_back(kSingleLine, kind == EventKind::kOnce ? kYes : kNo);
    lines.emplace_back(kWeeklyLine, kind == EventKind::kWeekly ? kYes : kNo);
    lines.emplace_back(kMonthlyLine, kind == EventKind::kMonthly ? kYes : kNo);
    lines.emplace_back(kYearlyLine, kind == EventKind::kYearly ? kYes : kNo);
  }
  if (fields.acknowledged) lines.emplace_back(kAckLine, *fields.acknowledged ? kYes : kNo);
  return lines;
}

RecordSpan FindEvent(const WorkingCopy& copy, int number, const std::string& path) {
  const std::vector<RecordSpan> records = FindRecords(copy);
  if (number < 1 || number > static_cast<int>(records.size())) {
    throw UsageError("there is no event " + std::to_string(number) + "; " + path + " holds " +
                     std::to_string(records.size()) +
                     (records.size() == 1 ? " event" : " events"));
  }
  return records[number - 1];
}

bool HoldsBreakOrZero(const std::string& text) {
  return text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos;
}

// The 1-based line of byte pos, counting CR LF, lone CR and lone LF as breaks.
int LineOfByte(const std::string& text, size_t pos) {
  int line = 1;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

}  // namespace

bool RecordingShell::ShowNotice(const std::string& text, bool due_today) {
  notices_.push_back({text, due_today});
  return false;
}

DateValue ReadDateArgument(const std::string& text, const DateSettings& settings,
                           int current_year) {
  try {
    if (std::optional<DateValue> iso = ReadIsoDate(text)) return *iso;
    return ReadDate(text, settings, current_year);
  } catch (const Error& e) {
    const std::string sep(1, settings.separator);
    throw UsageError(std::string(e.what()) + " (write YYYY-MM-DD or dd" + sep + "mm" + sep +
                     "yyyy)");
  }
}

void CheckMessage(const std::string& message) {
  if (message.find('\0') != std::string::npos) {
    throw UsageError("the message holds a zero byte");
  }
  if (message.find_first_of("\r\n") != std::string::npos) {
    throw UsageError("the message holds a line break; a message is one line");
  }
  if (message.size() > 255) {
    throw UsageError("the message is " + std::to_string(message.size()) +
                     " bytes long; at most 255 fit");
  }
  if (message == kSeparator) {
    throw UsageError("the message cannot be the separator line of twenty asterisks");
  }
  if (LineStorageProblem(message)) {
    throw UsageError(
        "the message cannot be stored: its scrambled form would hold a line break or a zero "
        "byte (leave out control characters)");
  }
}

int ListEvents(const std::string& path, bool plain, ToolEnvironment& env) {
  WorkingCopy copy = ReadEvents(path);
  const int year = CurrentYear(env);
  std::vector<std::vector<std::string>> rows;
  int number = 0;
  for (const RecordSpan& span : FindRecords(copy)) {
    const Record r = ReadRecordAt(copy, span, env.settings, year, path);
    rows.push_back({std::to_string(++number),
                    plain ? WriteIsoDate(r.due_date) : WriteDate(r.due_date, env.settings),
                    std::to_string(r.warn_days), KindText(r), r.acknowledged ? "yes" : "no",
                    r.message});
  }

  std::string text;
  if (plain) {
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) text += (c == 0 ? "" : "\t") + row[c];
      text += "\n";
    }
  } else if (rows.empty()) {
    text = "No events in " + path + ".\n";
  } else {
    rows.insert(rows.begin(), {"#", "Due", "Warn", "Kind", "Ack", "Message"});
    std::vector<size_t> width(6, 0);
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    for (const auto& row : rows) {
      for (size_t c = 0; c + 1 < row.size(); ++c) {
        // Numbers line up on the right, words on the left.
        const std::string pad(width[c] - row[c].size(), ' ');
        text += (c == 0 || c == 2) ? pad + row[c] : row[c] + pad;
        text += "  ";
      }
      text += row.back() + "\n";
    }
  }
  env.out << text;
  return 0;
}

int AddEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env) {
  if (!fields.date || !fields.warn || !fields.kind || !fields.message) {
    throw UsageError("add needs a date, --warn, a kind and a message");
  }
  std::vector<std::string> record(kRecordLines);
  record[0] = kSeparator;
  for (auto& [offset, text] : FieldLines(fields, env)) record[offset] = text;
  if (!fields.acknowledged) record[kAckLine] = kNo;

  CreatedFileGuard guard(path);
  ToolEventFile file(path, EventFile::IfMissing::kCreate);
  WorkingCopy copy;
  file.Load(copy);
  // The new record starts on a line of its own after every existing line, so
  // nothing already in the file changes meaning.
  std::vector<std::string> lines = Lines(copy);
  const int start = static_cast<int>(lines.size());
  lines.insert(lines.end(), record.begin(), record.end());
  copy.SetLines(lines, true);
  file.Save(copy);
  guard.Keep();

  const std::vector<RecordSpan> records = FindRecords(copy);
  const auto it = std::find_if(records.begin(), records.end(),
                               [start](const RecordSpan& r) { return r.start == start; });
  env.out << "added event " << (it - records.begin()) + 1 << "\n";
  return 0;
}

int EditEvent(const std::string& path, int number, const EventFields& fields,
              ToolEnvironment& env) {
  const std::vector<std::pair<int, std::string>> changes = FieldLines(fields, env);
  if (changes.empty()) {
    throw UsageError("nothing to change: give --date, --warn, a kind, --message, --ack or --no-ack");
  }
  RequireEventFile(path);
  ToolEventFile file(path);
  WorkingCopy copy;
  file.Load(copy);
  const RecordSpan span = FindEvent(copy, number, path);
  const int lines = span.end - span.start;
  if (lines < kRecordLines) {
    throw Error(Located(path, span.start + 1,
                        "event " + std::to_string(number) + " has only " + std::to_string(lines) +
                            " of its 9 lines; mend it with export and import"));
  }
  for (const auto& [offset, text] : changes) copy.Put(span.start + offset, text);
  file.Save(copy);
  env.out << "changed event " << number << "\n";
  return 0;
}

int RemoveEvent(const std::string& path, int number, ToolEnvironment& env) {
  RequireEventFile(path);
  ToolEventFile file(path);
  WorkingCopy copy;
  file.Load(copy);
  const RecordSpan span = FindEvent(copy, number, path);
  for (int n = span.end - span.start; n > 0; --n) copy.Delete(span.start);
  file.Save(copy);
  env.out << "removed event " << number << "\n";
  return 0;
}

int ShowDue(const std::string& path, const std::optional<std::string>& date,
            ToolEnvironment& env) {
  TodayFunction today = env.today;
  if (date) {
    const Ymd day = DecodeDate(ReadDateArgument(*date, env.settings, CurrentYear(env)));
    today = [day] { return day; };
  }
  WorkingCopy copy = ReadEvents(path);

  RecordingShell shell;
  Check check(shell, env.settings, today, path);
  auto print = [&] {
    std::string text;
    int number = 0;
    for (const RecordingShell::Notice& notice : shell.notices()) {
      if (number > 0) text += "\n";
      text += "--- notice " + std::to_string(++number) +
              (notice.due_today ? " (due today) ---\n" : " ---\n");
      std::string lines = notice.text;
      std::replace(lines.begin(), lines.end(), '\r', '\n');
      text += lines + "\n";
    }
    env.out << text;
  };
  try {
    check.Scan(copy);  // the copy is thrown away: nothing is written
  } catch (const Error& e) {
    print();
    throw Error(std::string(e.what()) + kCheckHint);
  }
  print();
  if (shell.notices().empty()) {
    const Ymd d = today();
    env.out << "Nothing due on " << WriteDate(EncodeDate(d.year, d.month, d.day), env.settings)
            << ".\n";
  }
  return 0;
}

int CheckEvents(const std::string& path, ToolEnvironment& env) {
  WorkingCopy copy = ReadEvents(path);
  const std::vector<Problem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  for (const Problem& p : problems) env.out << Located(path, p.line, p.message) << "\n";
  if (problems.empty()) {
    const size_t events = FindRecords(copy).size();
    env.out << path << ": no problems, " << events << (events == 1 ? " event" : " events")
            << "\n";
    return 0;
  }
  env.err << "brimday-events: " << problems.size()
          << (problems.size() == 1 ? " problem in " : " problems in ") << path << "\n";
  return 1;
}

int ExportEvents(const std::string& path, ToolEnvironment& env) {
  WorkingCopy copy = ReadEvents(path);
  std::string text;
  for (int i = 0; i < copy.Count(); ++i) {
    const std::string line = copy.Get(i);
    if (HoldsBreakOrZero(line)) {
      throw Error(Located(path, i + 1, "line holds a CR, LF or zero byte and cannot be exported"));
    }
    text += line + "\n";
  }
  env.out << text;
  return 0;
}

int ImportEvents(const std::string& path, const std::string& source, ToolEnvironment& env) {
  const bool from_stdin = source.empty() || source == "-";
  const std::string name = from_stdin ? "standard input" : source;
  std::string text;
  // A read error (a directory given as FILE, an I/O error) must not pass for
  // the end of the text: the file streams throw it from their buffer.
  try {
    if (from_stdin) {
      text.assign(std::istreambuf_iterator<char>(env.in), std::istreambuf_iterator<char>());
      if (env.in.bad()) throw Error("cannot read " + name);
    } else {
      std::ifstream in(source, std::ios::binary);
      if (!in) throw Error(FormatMessage("Cannot open file %s", source));
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) throw Error("cannot read " + name);
    }
  } catch (const std::ios_base::failure& e) {
    throw Error("cannot read " + name + ": " + e.code().message());
  }
  if (text.empty()) {
    throw Error(name + " is empty; nothing written (remove " + path +
                " to start with no events)");
  }
  if (const size_t zero = text.find('\0'); zero != std::string::npos) {
    throw Error(Located(name, LineOfByte(text, zero), "line holds a zero byte; nothing written"));
  }
  WorkingCopy copy;
  copy.SetText(text);
  const std::vector<Problem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  if (!problems.empty()) {
    for (const Problem& p : problems) env.err << Located(name, p.line, p.message) << "\n";
    throw Error(std::to_string(problems.size()) +
                (problems.size() == 1 ? " problem in " : " problems in ") + name +
                "; nothing written");
  }

  CreatedFileGuard guard(path);
  ToolEventFile file(path, EventFile::IfMissing::kCreate);
  file.Save(copy);
  guard.Keep();
  const size_t events = FindRecords(copy).size();
  env.out << "imported " << events << (events == 1 ? " event" : " events") << " into " << path
          << "\n";
  return 0;
}

}  // namespace brimday
