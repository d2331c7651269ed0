#ifndef BRIMDAY_TOOLS_COMPLETION_H_
#define BRIMDAY_TOOLS_COMPLETION_H_

// Shell completion for brimday-events. The bash and zsh scripts ask the tool
// itself (brimday-events __complete WORDS...), so completion always knows the
// commands and options this build has, and the records of the file the
// command line names.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace brimday {

// One record a completion may offer: its number and message.
struct CompletionRecord {
  int number = 0;
  std::string message;
};

// The records of the file the words name (--file, else the Brimday folder's);
// empty when it cannot be read.
using RecordLister = std::function<std::vector<CompletionRecord>(const std::vector<std::string>&)>;

// The candidates for the last of words (the words after the program's name;
// the last is the one being completed and may be empty), each "value" or
// "value<TAB>description", only those that start with it: subcommands (and
// those of a subcommand: sync setup, status, forget, background),
// options of the subcommand given (and the global ones), record numbers for
// edit and remove, command names for help, values of --order and of sync
// background. Nothing for a value the shell completes itself (a file name).
std::vector<std::string> Complete(const CLI::App& app, const std::vector<std::string>& words,
                                  const RecordLister& records);

// The RecordLister of the tool: the events of the file the words name, read
// without the lock; nothing when it cannot be read.
std::vector<CompletionRecord> RecordsForCompletion(const std::vector<std::string>& words);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_COMPLETION_H_
