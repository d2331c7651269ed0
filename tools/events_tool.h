#ifndef BRIMDAY_TOOLS_EVENTS_TOOL_H_
#define BRIMDAY_TOOLS_EVENTS_TOOL_H_

// The commands of brimday-events, the companion tool that creates and
// maintains the event file: each a few lines over the events library. Each
// command takes the file's path and the environment it runs in and returns
// the process's exit status; errors are brimday::Error (those of kind
// kInvalidInput are bad usage) or UsageError.

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/check.h"
#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {

// The command line asks for something that cannot be done: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a command reads, writes and takes as today.
struct ToolEnvironment {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  DateSettings settings;
  TodayFunction today = SystemToday;
};

// The fields a command line gives for a record, as typed; what is unset stays
// as the record has it (edit) or is an error (add, except acknowledged).
struct EventFields {
  std::optional<std::string> date;  // the file's date form or YYYY-MM-DD
  std::optional<std::string> warn;  // integer text
  std::optional<EventKind> kind;
  std::optional<std::string> message;
  std::optional<bool> acknowledged;
};

int ListEvents(const std::string& path, bool plain, ToolEnvironment& env);
int AddEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env);
int EditEvent(const std::string& path, int number, const EventFields& fields,
              ToolEnvironment& env);
int RemoveEvent(const std::string& path, int number, ToolEnvironment& env);
// date: the day to look at, today when unset.
int ShowDue(const std::string& path, const std::optional<std::string>& date,
            ToolEnvironment& env);
int CheckEvents(const std::string& path, ToolEnvironment& env);
int ExportEvents(const std::string& path, ToolEnvironment& env);
// source: a file name, or empty or "-" for env.in.
int ImportEvents(const std::string& path, const std::string& source, ToolEnvironment& env);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENTS_TOOL_H_
