// The commands that read the event file: list, due and check.
#include "tools/events_tool.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "engine/foreign_dates.h"
#include "eventfile/error.h"
#include "events/date_words.h"
#include "events/event_index.h"
#include "events/foreign_dates_rewrite.h"
#include "events/preview.h"
#include "events/problems.h"
#include "events/validation.h"
#include "tools/command_modules.h"
#include "tools/events_tool_internal.h"
#include "tools/table.h"

namespace brimday {

using internal::CurrentYear;
using internal::kCheckHint;
using internal::Located;
using internal::Plural;
using internal::ReadFile;
using internal::Shown;
using internal::TodayOf;

int ListEvents(const std::string& path, const ListOptions& options, ToolEnvironment& env) {
  const WorkingCopy copy = ReadFile(path, env);
  // Series are read only where the file has them beside it.
  std::optional<RepeatWordsList> repeats;
  if (internal::HasSidecar(path)) repeats = LoadedCalendarCommands().repeat_words(path, env);
  const RepeatWordsList* words = repeats ? &*repeats : nullptr;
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
    WritePlainTable(env.out, events, words);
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
    WriteEventTable(env.out, events, today, env.settings, env.table, words);
  }
  return 0;
}

int ShowDue(const std::string& path, const std::optional<std::string>& date, int days,
            ToolEnvironment& env) {
  const Ymd first =
      date ? DecodeDate(ReadDayWords(*date, DateWords(env.settings), TodayOf(env))) : env.today();
  WorkingCopy copy = ReadFile(path, env);
  if (internal::HasSidecar(path)) {
    // Each day a series falls on, as the step would write its record in
    // turn.
    const DateValue from = EncodeDate(first.year, first.month, first.day);
    const DateValue last = std::min(from + days - 1, EncodeDate(9999, 12, 31));
    copy.AppendLines(LoadedCalendarCommands().due_records(path, from, last, env));
  }
  const ChecksPreview preview = PreviewChecks(std::move(copy), first, days, env.settings);
  const ShortDateFormatter dates(env.settings);
  bool any = false;
  for (const DayPreview& day : preview.days) {
    if (day.notices.empty()) continue;
    if (days > 1) {
      env.out << (any ? "\n" : "")
              << "=== " << Shown(EncodeDate(day.day.year, day.day.month, day.day.day), dates)
              << " ===\n";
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

int CheckEvents(const std::string& path, ToolEnvironment& env, bool fix_dates) {
  if (fix_dates) {
    EventStore store = internal::StoreAt(path, env);
    if (const auto done = RewriteDates(store, CurrentYear(env))) {
      env.out << path << ": " << Plural(static_cast<size_t>(done->dates), " date", " dates")
              << " written with '" << done->written << "' rewritten with '"
              << env.settings.separator << "'\n";
    } else {
      env.out << path << ": no dates to rewrite\n";
    }
  }
  const WorkingCopy copy = ReadFile(path, env);
  const std::optional<char> foreign = ForeignSeparatorOf(copy, env.settings, CurrentYear(env));
  // A record the check passes over without a word is a problem too: its
  // reminders never come.
  std::vector<EventProblem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  for (EventProblem& p : FindNeverShown(copy)) problems.push_back(std::move(p));
  std::stable_sort(problems.begin(), problems.end(),
                   [](const EventProblem& a, const EventProblem& b) { return a.line < b.line; });
  // The series beside the file: what the next step would do is said (a
  // record changed or removed outside Brimday, a series moved on); a
  // sidecar that cannot be read is a problem.
  size_t sidecar_problems = 0;
  if (internal::HasSidecar(path)) {
    try {
      for (const std::string& s : LoadedCalendarCommands().step_preview(path, env)) {
        env.out << path << ".ics: the next step: " << s << "\n";
      }
    } catch (const Error& e) {
      env.out << e.what() << "\n";
      ++sidecar_problems;
    }
  }
  for (const EventProblem& p : problems) {
    env.out << Located(path, p.line, p.message);
    if (foreign && p.line >= 1 && p.line <= copy.Count() &&
        ForeignDateSeparator(copy.Line(p.line - 1), env.settings, CurrentYear(env)) == foreign) {
      env.out << " (" << ForeignSeparatorWords(*foreign, env.settings.separator) << ")";
    }
    env.out << "\n";
  }
  if (problems.empty() && sidecar_problems == 0) {
    env.out << path << ": no problems, "
            << Plural(EventIndex(copy, env.settings, CurrentYear(env)).events().size(), " event",
                      " events")
            << "\n";
    return 0;
  }
  env.err << "brimday-events: "
          << Plural(problems.size() + sidecar_problems, " problem in ", " problems in ") << path;
  if (foreign) env.err << ": " << ForeignDatesCause(*foreign, env.settings.separator);
  env.err << "\n";
  return 1;
}

}  // namespace brimday
