#ifndef BRIMDAY_TOOLS_CLI_H_
#define BRIMDAY_TOOLS_CLI_H_

#include "tools/events_tool.h"

namespace brimday {

// Parses the command line of brimday-events and runs its subcommand.
// Returns the exit status: 0 done, 1 a bad file (or problems found by check),
// 2 bad usage. Messages go to env.err as "brimday-events: <message>".
int RunEventsTool(int argc, const char* const argv[], ToolEnvironment& env);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_CLI_H_
