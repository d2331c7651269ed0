// The commands that change events: add, edit and remove.
#include "tools/events_tool.h"

#include "eventfile/error.h"
#include "events/date_words.h"
#include "events/event.h"
#include "events/event_store.h"
#include "events/past_dates.h"
#include "events/validation.h"
#include "tools/command_modules.h"
#include "tools/events_tool_internal.h"

namespace brimday {

using internal::Shown;
using internal::StoreAt;
using internal::TodayOf;

namespace {

DateValue ReadDateArgument(const std::string& text, const ToolEnvironment& env) {
  return ReadDueDateWords(text, DateWords(env.settings), TodayOf(env));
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

// The day an answer names, with its weekday: "Thursday 07/01/2027".
std::string DayShown(DateValue date, const ShortDateFormatter& dates) {
  return std::string(WeekdayName(date)) + " " + Shown(date, dates);
}

}  // namespace

int AddEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env) {
  if (!fields.date || !fields.message) throw UsageError("add needs a date and a message");
  if (!fields.repeat.empty()) return LoadedCalendarCommands().add_event(path, fields, env);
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
  // Which day was taken, so that a date said in words ("the 15th") or one
  // moved on to its next occurrence is seen before the day comes.
  env.out << "added event " << number << ": " << KindText(FlagsOf(*change.kind)) << ", ";
  if (*change.due_date != entered) {
    env.out << "next on " << DayShown(*change.due_date, dates) << " (from " << Shown(entered, dates)
            << ")";
  } else {
    env.out << DayShown(entered, dates);
  }
  env.out << "\n";
  if (auto note = ShortMonthNote(entered, *change.due_date, *change.kind)) {
    env.out << *note << "\n";
  }
  return 0;
}

int EditEvent(const std::string& path, int number, const EventFields& fields,
              ToolEnvironment& env) {
  // The record may be a series': the module knows.
  if (!fields.repeat.empty() || internal::HasSidecar(path)) {
    return LoadedCalendarCommands().edit_event(path, number, fields, env);
  }
  return internal::EditRecord(path, number, fields, env);
}

int internal::EditRecord(const std::string& path, int number, const EventFields& fields,
                         ToolEnvironment& env) {
  const EventChange change = ChangeOf(fields, env);
  if (!change.due_date && !change.warn_days && !change.kind && !change.message &&
      !change.acknowledged) {
    throw UsageError(
        "nothing to change: give --date, --warn, a kind, --message, --ack or --no-ack");
  }
  EventStore store = StoreAt(path, env);
  store.Edit(number, change);
  // A new date or kind: the answer names the day the record as saved holds,
  // and whether shorter months move it.
  std::optional<std::string> note;
  env.out << "changed event " << number;
  if (change.due_date || change.kind) {
    const std::vector<Event> events = store.List();
    if (number <= static_cast<int>(events.size())) {
      const Event& event = events[static_cast<size_t>(number) - 1];
      const std::optional<EventKind> kind = OneKind(event.flags);
      if (!event.problem && kind) {
        env.out << ": " << KindText(event.flags) << ", "
                << DayShown(event.due_date, ShortDateFormatter(env.settings));
        note = ShortMonthNote(event.due_date, event.due_date, *kind);
      }
    }
  }
  env.out << "\n";
  if (note) env.out << *note << "\n";
  return 0;
}

int RemoveEvent(const std::string& path, int number, ToolEnvironment& env) {
  if (internal::HasSidecar(path)) return LoadedCalendarCommands().remove_event(path, number, env);
  StoreAt(path, env).Remove(number);
  env.out << "removed event " << number << "\n";
  return 0;
}

int StepEvents(const std::string& path, ToolEnvironment& env) {
  if (!internal::HasSidecar(path)) return 0;
  return LoadedCalendarCommands().step(path, env);
}

}  // namespace brimday
