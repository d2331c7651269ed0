#ifndef BRIMDAY_EDITOR_CHECK_RUN_H_
#define BRIMDAY_EDITOR_CHECK_RUN_H_

// Check now: the window runs Brimday's own check in the event file's folder,
// as at login, and waits for it without a window toolkit of its own.

#include <functional>
#include <string>

namespace brimday::editor {

// Runs program with no arguments in folder and waits for it, calling
// handle_events (which handles the window's events for a moment) meanwhile.
// What the program writes on standard error goes on to this program's
// standard error as it comes. Returns what to tell the user: why the program
// could not run, or, when it ended with a failure, the last line it wrote on
// standard error (the check's cause of a failed open or save, which its
// error box does not show); empty when it ran and succeeded, or failed
// without a word.
std::string RunCheckIn(const std::string& program, const std::string& folder,
                       const std::function<void()>& handle_events);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_CHECK_RUN_H_
