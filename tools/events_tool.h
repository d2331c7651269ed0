#ifndef BRIMDAY_TOOLS_EVENTS_TOOL_H_
#define BRIMDAY_TOOLS_EVENTS_TOOL_H_

// The commands of brimday-events, the companion tool that creates and
// maintains the event file: each a few lines over the events library. Each
// command takes the file's path and the environment it runs in and returns
// the process's exit status; errors are brimday::Error (those of kind
// kInvalidInput are bad usage) or UsageError.

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/today.h"
#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/event.h"
#include "tools/table.h"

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
  // How list writes its table: the terminal's width and whether colour is
  // wanted (a terminal, NO_COLOR unset). Plain text, no limit by default.
  TableStyle table;
  // Asks for a password with prompt, without showing what is typed; the
  // line typed, or std::nullopt when none was. Unset: a line of in.
  std::function<std::optional<std::string>(const std::string& prompt)> ask_password;
  // Asks a person at a terminal with prompt and returns the line typed
  // (shown as typed), std::nullopt at the end of the input. Unset: no one
  // is there to ask.
  std::function<std::optional<std::string>(const std::string& prompt)> ask_line = nullptr;
  // The companion a change to the event file of the sync setup starts in the
  // background to sync it soon (background_sync.h). Empty: a change starts
  // nothing (as in the tests that run the commands in their own process).
  std::string background_program;
};

// The repeat options of add and edit, as typed (RepeatOptions reads them:
// repeat_words.h); empty when none was given.
struct RepeatFields {
  std::optional<std::string> every, on, until, times;
  std::vector<std::string> except;
  bool empty() const { return !every && !on && !until && !times && except.empty(); }
};

// The fields a command line gives for a record, as typed; what is unset stays
// as the record has it (edit). add needs a date and a message; it makes a
// one-off event with 0 warning days unless told otherwise.
struct EventFields {
  std::optional<std::string> date;  // as ReadDateWords reads it
  std::optional<std::string> warn;  // integer text
  std::optional<EventKind> kind;
  std::optional<std::string> message;
  std::optional<bool> acknowledged;
  // add: keep a one-off event whose day has passed instead of refusing it.
  bool allow_past = false;
  // A repeat beyond the four kinds, kept beside the event file.
  RepeatFields repeat;
};

// What list shows and in which order.
struct ListOptions {
  bool plain = false;       // tab-separated, ISO dates, file order, for scripts
  bool file_order = false;  // file order instead of soonest first
  // Only events due within this many days from today (and overdue ones).
  std::optional<int> upcoming;
};

// A series kept beside the event file (docs/repeat-sidecar.md) shows its
// rule in words in the kind column, "every 2 weeks", in the table and in
// --plain's rows alike: a fifth value beside the four kinds' words.
int ListEvents(const std::string& path, const ListOptions& options, ToolEnvironment& env);
// The answer names the kind and the day stored, with its weekday ("added
// event 15: once, Thursday 07/01/2027", dates in the locale's short form). A
// repeating event whose date has passed is stored at its next occurrence
// ("added event 3: yearly, next on Tuesday 03/02/2027 (from 03/02/1980)"); a
// one-off one is refused unless fields.allow_past.
// With repeat options the rule is a record's kind where one says it, else a
// series kept beside the file, and the answer names the rule and the first
// day it falls on ("added event 4: every 2 weeks, Friday 08/01/2027").
int AddEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env);
// Given a date or a kind, the answer names the saved record's kind and day
// as add's does; otherwise "changed event N".
int EditEvent(const std::string& path, int number, const EventFields& fields, ToolEnvironment& env);
// The record of a series goes with its series.
int RemoveEvent(const std::string& path, int number, ToolEnvironment& env);
// Moves the series kept beside the file on to today (StepRuleEvents), one
// line for each thing done; nothing at all when nothing is to do, and
// without the file beside it nothing is read but a stat.
int StepEvents(const std::string& path, ToolEnvironment& env);
// The notices of the checks of days days from date (today when unset), each
// check starting from what the one before left, each day's under its date
// in the locale's short form; nothing is written. A series shows on each day
// it falls on within them.
int ShowDue(const std::string& path, const std::optional<std::string>& date, int days,
            ToolEnvironment& env);
// Reports every problem of the file, one a line. A bad date written with
// another language's separator says so ("written with '/', read with '.'"),
// and so does the summary, with the command that mends it. fix_dates: first
// rewrites those dates in the locale's form (RewriteDates) and says how many.
int CheckEvents(const std::string& path, ToolEnvironment& env, bool fix_dates = false);
int ExportEvents(const std::string& path, ToolEnvironment& env);
// source: a file name, or empty or "-" for env.in.
int ImportEvents(const std::string& path, const std::string& source, ToolEnvironment& env);

// The whole text of the file source, or of in for "-"; a read error is an
// Error naming it.
std::string ReadInputText(const std::string& source, std::istream& in);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_EVENTS_TOOL_H_
