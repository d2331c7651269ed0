#include "tools/events_tool.h"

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
#include "engine/recording_shell.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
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
    if (S_ISDIR(st.st_mode)) {
      throw Error(path + " is a directory, not an event file", Error::Kind::kCannotOpen, EISDIR);
    }
    return;
  }
  throw Error(path + " does not exist; brimday-events add creates it", Error::Kind::kCannotOpen,
              ENOENT);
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

// The cause a user needs to put a failed open or save right, beyond the
// event file's own message: a lock held by a running check, a folder without
// write permission.
std::string FailureCause(const Error& e, const std::string& path) {
  switch (e.kind()) {
    case Error::Kind::kLockHeld:
      return "another program holds its lock (is Brimday checking it now?)";
    case Error::Kind::kCannotCreate: {
      std::string folder = DirectoryOf(path);
      if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        folder = DirectoryOf(resolved);
        std::free(resolved);
      }
      if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        folder = resolved;
        std::free(resolved);
      }
      return "cannot write in the folder " + folder + " (" + std::strerror(e.error_number()) + ")";
    }
    case Error::Kind::kCannotOpen:
      if (e.error_number() == 0 || e.error_number() == ENOENT || e.error_number() == EISDIR ||
          e.error_number() == EINVAL) {
        return "";
      }
      return std::strerror(e.error_number());
    default:
      return "";
  }
}

Error WithCause(const Error& e, const std::string& path) {
  const std::string cause = FailureCause(e, path);
  return cause.empty()
             ? e
             : Error(std::string(e.what()) + ": " + cause, e.kind(), e.error_number(), e.line());
}

// The event file as the commands use it: its errors name their cause.
class ToolEventFile {
 public:
  explicit ToolEventFile(const std::string& path,
                         EventFile::IfMissing if_missing = EventFile::IfMissing::kFail) {
    try {
      file_ = std::make_unique<EventFile>(path, if_missing);
    } catch (const Error& e) {
      throw WithCause(e, path);
    }
  }
  void Load(WorkingCopy& copy) { file_->Load(copy); }
  void Save(WorkingCopy& copy) {
    try {
      file_->Save(copy);
    } catch (const Error& e) {
      // A file the user may not write is refused with the file's own words.
      if (e.kind() != Error::Kind::kCannotCreate) throw;
      throw WithCause(e, file_->path());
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
    throw Error(Located(path, e.line(), e.what()) + kCheckHint, e.kind(), 0, e.line());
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

// The 1-based line of byte pos, counting CR LF, lone CR and lone LF as breaks.
int LineOfByte(const std::string& text, size_t pos) {
  int line = 1;
  for (size_t i = 0; i < pos; ++i) {
    const size_t brk = LineBreakLength(text, i);
    if (brk == 0) continue;
    ++line;
    i += brk - 1;
  }
  return line;
}

}  // namespace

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
                            " of its 9 lines; mend it with export and import"),
                Error::Kind::kOther, 0, span.start + 1);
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
  copy.DeleteRange(span.start, span.end - span.start);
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
  Check check(shell, env.settings, today);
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
    throw Error(std::string(e.what()) + kCheckHint, e.kind(), e.error_number(), e.line());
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
      throw Error(Located(path, i + 1, "line holds a CR, LF or zero byte and cannot be exported"),
                  Error::Kind::kOther, 0, i + 1);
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
      if (env.in.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
    } else {
      std::ifstream in(source, std::ios::binary);
      if (!in)
        throw Error(FormatMessage("Cannot open file %s", source), Error::Kind::kCannotOpen, errno);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
    }
  } catch (const std::ios_base::failure& e) {
    throw Error("cannot read " + name + ": " + e.code().message(), Error::Kind::kCannotOpen,
                e.code().value());
  }
  if (text.empty()) {
    throw Error(name + " is empty; nothing written (remove " + path +
                " to start with no events)");
  }
  if (const size_t zero = text.find('\0'); zero != std::string::npos) {
    const int line = LineOfByte(text, zero);
    throw Error(Located(name, line, "line holds a zero byte; nothing written"),
                Error::Kind::kUnstorableLine, 0, line);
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
