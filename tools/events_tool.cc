#include "tools/events_tool.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/scramble.h"
#include "events/date_words.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "events/past_dates.h"
#include "events/preview.h"
#include "events/problems.h"
#include "events/validation.h"
#include "tools/table.h"

namespace brimday {

namespace {

constexpr char kCheckHint[] = " (brimday-events check lists every problem)";

std::string Located(const std::string& where, int line, const std::string& message) {
  return where + ":" + std::to_string(line) + ": " + message;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

int CurrentYear(const ToolEnvironment& env) { return env.today().year; }

DateValue TodayOf(const ToolEnvironment& env) {
  const Ymd today = env.today();
  return EncodeDate(today.year, today.month, today.day);
}

DateValue ReadDateArgument(const std::string& text, const ToolEnvironment& env) {
  return ReadDueDateWords(text, DateWords(env.settings), TodayOf(env));
}

// A day as the answers show it: in the locale's short form, except a year
// below 100 (a day due can look at, never one the file holds), which that
// form would write as a year of this century.
std::string Shown(DateValue date, const ShortDateFormatter& dates) {
  return DecodeDate(date).year < 100 ? WriteIsoDate(date) : dates.Format(date);
}

const char* KindWord(EventKind kind) {
  switch (kind) {
    case EventKind::kOnce:
      return "once";
    case EventKind::kWeekly:
      return "weekly";
    case EventKind::kMonthly:
      return "monthly";
    case EventKind::kYearly:
      break;
  }
  return "yearly";
}

EventStore StoreAt(const std::string& path, const ToolEnvironment& env) {
  return EventStore(path, env.settings, env.today);
}

// The event change the typed fields ask for; every field read and checked.
EventChange ChangeOf(const EventFields& fields, const ToolEnvironment& env) {
  EventChange change;
  if (fields.date) change.due_date = ReadDateArgument(*fields.date, env);
  if (fields.warn) change.warn_days = ReadWarnDays(*fields.warn);
  change.kind = fields.kind;
  if (fields.message) {
    CheckMessage(*fields.message);
    change.message = fields.message;
  }
  change.acknowledged = fields.acknowledged;
  return change;
}

// The text import reads from source, whole.
std::string ReadSource(const std::string& source, const std::string& name, std::istream& in) {
  std::string text;
  // A read error (a directory given as FILE, an I/O error) must not pass for
  // the end of the text: the file streams throw it from their buffer.
  try {
    if (source.empty() || source == "-") {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
      return text;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) {
      throw Error(FormatMessage("Cannot open file %s", source), Error::Kind::kCannotOpen, errno);
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
  } catch (const std::ios_base::failure& e) {
    throw Error("cannot read " + name + ": " + e.code().message(), Error::Kind::kCannotOpen,
                e.code().value());
  }
  return text;
}

// The 1-based line of byte pos.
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

// The file's plain lines, without the lock.
WorkingCopy ReadFile(const std::string& path, const ToolEnvironment& env) {
  return StoreAt(path, env).Read();
}

}  // namespace

int ListEvents(const std::string& path, const ListOptions& options, ToolEnvironment& env) {
  const WorkingCopy copy = ReadFile(path, env);
  EventIndex index(copy, env.settings, CurrentYear(env));
  EventViews& events = index.events();
  const DateValue today = TodayOf(env);
  const size_t in_file = events.size();
  if (options.upcoming) {
    const DateValue last = today + *options.upcoming;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [last](const EventView& e) {
                                  return e.problem == nullptr && e.due_date > last;
                                }),
                 events.end());
  }
  if (options.plain) {
    for (const EventView& e : events) {
      if (e.problem) throw Error(Located(path, e.problem->line, e.problem->message) + kCheckHint);
    }
    WritePlainTable(env.out, events);
    return 0;
  }
  // A record the check cannot read is listed, marked: the list is where a
  // person looks first.
  if (!options.file_order) SortByDue(events);
  if (in_file == 0) {
    env.out << "No events in " << path << ".\n";
  } else if (events.empty()) {
    env.out << "Nothing due in the next " << *options.upcoming << " days.\n";
  } else {
    WriteEventTable(env.out, events, today, env.settings, env.table);
  }
  return 0;
}

int AddEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env) {
  if (!fields.date || !fields.message) throw UsageError("add needs a date and a message");
  EventChange change = ChangeOf(fields, env);
  if (!change.warn_days) change.warn_days = 0;
  if (!change.kind) change.kind = EventKind::kOnce;
  const DateValue today = TodayOf(env);
  const DateValue entered = *change.due_date;
  const ShortDateFormatter dates(env.settings);
  if (*change.kind == EventKind::kOnce && entered < today && !fields.allow_past) {
    throw UsageError("'" + *fields.date + "' (" + Shown(entered, dates) +
                     "): that day has passed; give --allow-past to add it anyway");
  }
  try {
    change.due_date = OccurrenceOnOrAfter(entered, *change.kind, today);
  } catch (const Error&) {
    throw UsageError("'" + *fields.date + "' comes round again only after the year 9999");
  }
  const int number = StoreAt(path, env).Add(change);
  env.out << "added event " << number;
  if (*change.due_date != entered) {
    env.out << ": " << KindWord(*change.kind) << ", next on " << Shown(*change.due_date, dates)
            << " (from " << Shown(entered, dates) << ")";
  }
  env.out << "\n";
  if (auto note = ShortMonthNote(entered, *change.due_date, *change.kind)) {
    env.out << *note << "\n";
  }
  return 0;
}

int EditEvent(const std::string& path, int number, const EventFields& fields,
              ToolEnvironment& env) {
  const EventChange change = ChangeOf(fields, env);
  if (!change.due_date && !change.warn_days && !change.kind && !change.message &&
      !change.acknowledged) {
    throw UsageError("nothing to change: give --date, --warn, a kind, --message, --ack or --no-ack");
  }
  EventStore store = StoreAt(path, env);
  store.Edit(number, change);
  env.out << "changed event " << number << "\n";
  // A new date or kind may put the event on a day shorter months lack: the
  // record as saved tells.
  if (change.due_date || change.kind) {
    const std::vector<Event> events = store.List();
    if (number <= static_cast<int>(events.size())) {
      const Event& event = events[static_cast<size_t>(number) - 1];
      const std::optional<EventKind> kind = OneKind(event.flags);
      if (!event.problem && kind) {
        if (auto note = ShortMonthNote(event.due_date, event.due_date, *kind)) {
          env.out << *note << "\n";
        }
      }
    }
  }
  return 0;
}

int RemoveEvent(const std::string& path, int number, ToolEnvironment& env) {
  StoreAt(path, env).Remove(number);
  env.out << "removed event " << number << "\n";
  return 0;
}

int ShowDue(const std::string& path, const std::optional<std::string>& date, int days,
            ToolEnvironment& env) {
  const Ymd first = date ? DecodeDate(ReadDayWords(*date, DateWords(env.settings), TodayOf(env))) : env.today();
  const ChecksPreview preview = PreviewChecks(ReadFile(path, env), first, days, env.settings);
  const ShortDateFormatter dates(env.settings);
  bool any = false;
  for (const DayPreview& day : preview.days) {
    if (day.notices.empty()) continue;
    if (days > 1) {
      env.out << (any ? "\n" : "") << "=== "
              << Shown(EncodeDate(day.day.year, day.day.month, day.day.day), dates) << " ===\n";
    }
    any = true;
    env.out << NoticeList(day.notices);
  }
  if (preview.error) {
    const Error& e = *preview.error;
    throw Error(std::string(e.what()) + kCheckHint, e.kind(), e.error_number(), e.line());
  }
  if (!any) {
    const DateValue from = EncodeDate(first.year, first.month, first.day);
    const DateValue to = std::min(from + days - 1, EncodeDate(9999, 12, 31));
    env.out << (days > 1 ? "Nothing due from " + Shown(from, dates) + " to " + Shown(to, dates)
                         : "Nothing due on " + Shown(from, dates))
            << ".\n";
  }
  return 0;
}

int CheckEvents(const std::string& path, ToolEnvironment& env) {
  const WorkingCopy copy = ReadFile(path, env);
  // A record the check passes over without a word is a problem too: its
  // reminders never come.
  std::vector<EventProblem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  for (EventProblem& p : FindNeverShown(copy)) problems.push_back(std::move(p));
  std::stable_sort(problems.begin(), problems.end(),
                   [](const EventProblem& a, const EventProblem& b) { return a.line < b.line; });
  for (const EventProblem& p : problems) env.out << Located(path, p.line, p.message) << "\n";
  if (problems.empty()) {
    env.out << path << ": no problems, "
            << Plural(EventIndex(copy, env.settings, CurrentYear(env)).events().size(), " event",
                      " events")
            << "\n";
    return 0;
  }
  env.err << "brimday-events: " << Plural(problems.size(), " problem in ", " problems in ") << path
          << "\n";
  return 1;
}

int ExportEvents(const std::string& path, ToolEnvironment& env) {
  const WorkingCopy copy = ReadFile(path, env);
  std::string text;
  for (int i = 0; i < copy.Count(); ++i) {
    const std::string_view line = copy.Line(i);
    if (HoldsBreakOrZero(line)) {
      throw Error(Located(path, i + 1, "line holds a CR, LF or zero byte and cannot be exported"),
                  Error::Kind::kOther, 0, i + 1);
    }
    text.append(line);
    text += "\n";
  }
  env.out << text;
  return 0;
}

int ImportEvents(const std::string& path, const std::string& source, ToolEnvironment& env) {
  const std::string name = source.empty() || source == "-" ? "standard input" : source;
  const std::string text = ReadSource(source, name, env.in);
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
  const std::vector<EventProblem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  if (!problems.empty()) {
    for (const EventProblem& p : problems) env.err << Located(name, p.line, p.message) << "\n";
    throw Error(Plural(problems.size(), " problem in ", " problems in ") + name +
                "; nothing written");
  }
  // Records no check will show are written as they are (the check passes
  // them over, and export gives them back so), each named.
  const std::vector<EventProblem> never_shown = FindNeverShown(copy);
  const int events = StoreAt(path, env).Import(copy);
  for (const EventProblem& p : never_shown) {
    env.err << "brimday-events: warning: " << Located(name, p.line, p.message) << "\n";
  }
  env.out << "imported " << Plural(static_cast<size_t>(events), " event", " events") << " into "
          << path;
  if (!never_shown.empty()) {
    env.out << "; " << Plural(never_shown.size(), " of them never shows", " of them never show")
            << " a notice until given a kind";
  }
  env.out << "\n";
  return 0;
}

}  // namespace brimday

namespace brimday {

std::string ReadInputText(const std::string& source, std::istream& in) {
  return ReadSource(source, source.empty() || source == "-" ? "standard input" : source, in);
}

}  // namespace brimday
