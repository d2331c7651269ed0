#ifndef BRIMDAY_TOOLS_RULE_COMMANDS_H_
#define BRIMDAY_TOOLS_RULE_COMMANDS_H_

// The companion's work on rule-events (docs/repeat-sidecar.md), the
// calendar module's (command_modules.h): the program runs it only when the
// event file has its sidecar beside it or a command asks for a repeat, so a
// file without one costs nothing more than a stat. Each is a few lines over
// calendar/rule_changes.h and calendar/rule_step.h.

#include <string>
#include <utility>
#include <vector>

#include "eventfile/text_forms.h"
#include "tools/events_tool.h"

namespace brimday {

// add and edit with a repeat (fields.repeat), or on a file with a sidecar:
// as AddEvent and EditEvent promise (events_tool.h), the answer naming the
// rule in words and the first day chosen.
int AddRepeatingEvent(const std::string& path, const EventFields& fields, ToolEnvironment& env);
int EditRepeatingEvent(const std::string& path, int number, const EventFields& fields,
                       ToolEnvironment& env);
// remove on a file with a sidecar: a series' record goes with its series.
int RemoveRepeatingEvent(const std::string& path, int number, ToolEnvironment& env);

// The step (StepRuleEvents), each sentence on a line of env.out.
int StepWork(const std::string& path, ToolEnvironment& env);

// What the next step would do, as it would say it, changing nothing: the
// step run on copies of both files in a private temporary folder.
std::vector<std::string> StepPreview(const std::string& path, ToolEnvironment& env);

// Each series' record number and its rule in words (RepeatWords), for list.
std::vector<std::pair<int, std::string>> RepeatWordsOf(const std::string& path,
                                                       ToolEnvironment& env);

// The records of each series' occurrences after its record's day, from
// first up to last and its warning days (a one-off each, with the series'
// warning days and message), for due to show each day a series falls on
// from first to last: its record stands for the days before first, as the
// step moves a series on past the days a computer was off.
std::vector<std::string> DueRecords(const std::string& path, DateValue first, DateValue last,
                                    ToolEnvironment& env);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_RULE_COMMANDS_H_
