#ifndef BRIMDAY_TOOLS_HELP_FORMAT_H_
#define BRIMDAY_TOOLS_HELP_FORMAT_H_

// How brimday-events talks about its own command line: help text that fits
// 80 columns and names the global options in every command's help, and a
// guess at the command a mistyped word meant.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace brimday {

// The width help text is wrapped to.
constexpr size_t kHelpWidth = 80;

// CLI11's help, wrapped at kHelpWidth with continuation lines under the
// description column; a subcommand's help ends with its parent's options.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
};

// text with every line longer than width broken at spaces; a continued line
// starts at its description column (after a run of two or more spaces), else
// at its own indent.
std::string WrapHelp(const std::string& text, size_t width);

// The subcommands a person may type (those with a help group).
std::vector<std::string> CommandNames(const CLI::App& app);

// Throws UsageError "unknown command '<word>'; did you mean '<name>'?" (or
// "; see 'brimday-events help'" when nothing is close) unless word names a
// subcommand of app.
void RequireCommand(const CLI::App& app, const std::string& word);

// The first word of argv that is not a global option of app or its value:
// the subcommand as typed; empty when there is none.
std::string CommandWord(const CLI::App& app, int argc, const char* const argv[]);

// The command among names that word most likely meant (a common synonym, a
// unique prefix or a near spelling); empty when none is close.
std::string SuggestCommand(const std::string& word, const std::vector<std::string>& names);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_HELP_FORMAT_H_
