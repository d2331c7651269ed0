#ifndef BRIMDAY_TOOLS_PASSWORD_PROMPT_H_
#define BRIMDAY_TOOLS_PASSWORD_PROMPT_H_

// Asking a person for a password on the terminal, without showing it.

#include <optional>
#include <string>

namespace brimday {

// Writes prompt to standard error and reads one line from standard input,
// a terminal, with its echo off (put back afterwards, also when the person
// presses Ctrl+C); the line without its line break. std::nullopt at the end
// of the input (Ctrl+D) or when the terminal cannot be read.
std::optional<std::string> AskPasswordOnTerminal(const std::string& prompt);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_PASSWORD_PROMPT_H_
