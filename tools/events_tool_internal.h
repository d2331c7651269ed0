#ifndef BRIMDAY_TOOLS_EVENTS_TOOL_INTERNAL_H_
#define BRIMDAY_TOOLS_EVENTS_TOOL_INTERNAL_H_

// What the commands of brimday-events (events_tool.cc, event_changes.cc,
// text_import_export.cc) share: how they name a line, count, take today and
// show a day. Not part of the tool's API.

#include <sys/stat.h>

#include <string>

#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event_store.h"
#include "tools/events_tool.h"

namespace brimday {
namespace internal {

inline constexpr char kCheckHint[] = " (brimday-events check lists every problem)";

inline std::string Located(const std::string& where, int line, const std::string& message) {
  return where + ":" + std::to_string(line) + ": " + message;
}

inline std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

inline int CurrentYear(const ToolEnvironment& env) { return env.today().year; }

inline DateValue TodayOf(const ToolEnvironment& env) {
  const Ymd today = env.today();
  return EncodeDate(today.year, today.month, today.day);
}

// A day as the answers show it: in the locale's short form, except a year
// below 100 (a day due can look at, never one the file holds), which that
// form would write as a year of this century.
inline std::string Shown(DateValue date, const ShortDateFormatter& dates) {
  return DecodeDate(date).year < 100 ? WriteIsoDate(date) : dates.Format(date);
}

inline EventStore StoreAt(const std::string& path, const ToolEnvironment& env) {
  return EventStore(path, env.settings, env.today);
}

// The file's plain lines, without the lock.
inline WorkingCopy ReadFile(const std::string& path, const ToolEnvironment& env) {
  return StoreAt(path, env).Read();
}

// Whether the event file at path has series kept beside it: its sidecar
// (SidecarPath in calendar/repeat_sidecar.h, path + ".ics"), learnt by one
// stat, so that a file without one never loads the calendar module.
inline bool HasSidecar(const std::string& path) {
  struct stat st;
  return ::stat((path + ".ics").c_str(), &st) == 0;
}
// edit of a record alone, as EditEvent does for a file without series.
int EditRecord(const std::string& path, int number, const EventFields& fields,
               ToolEnvironment& env);
}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENTS_TOOL_INTERNAL_H_
