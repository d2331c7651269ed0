#ifndef BRIMDAY_TOOLS_SYNC_COMMANDS_H_
#define BRIMDAY_TOOLS_SYNC_COMMANDS_H_

// The sync commands of brimday-events: sync (one two-way sync of the event
// file with its calendar collection), sync setup, sync status and sync
// forget, each a few lines over the sync library. Their work
// (sync_commands.cc) is the sync module's; their command line, AddSyncCommand
// (sync_cli.cc), is the program's, which runs the work through
// LoadedSyncCommands (command_modules.h).

#include <functional>
#include <optional>
#include <string>

#include "tools/events_tool.h"

namespace CLI {
class App;
}

namespace brimday {

struct SyncResult;

// Where the sync commands work.
struct SyncPlaces {
  std::string config_dir;  // the setup and the password file
  std::string state_dir;   // the sync state, its lock and the last result
  // The event file the command line names with --file, as given; empty
  // when it names none and the Brimday folder's file is meant.
  std::string given_file;
  std::string default_file;  // Events.Dat in the Brimday folder
};

// Which of the calendars found sync setup takes, or what it does instead.
struct CalendarChoice {
  std::string calendar;  // --calendar: by display name or last path segment
  std::string create;    // --create: a new calendar of this name
  // --list: print the calendars found, "URL<TAB>name" a line, and set
  // nothing up.
  bool list = false;
};

// Checks url (and user), asks for the password when there is a user (on
// the terminal, else a line of standard input), finds the calendars url
// leads to with that login (discovery.h) and takes one as choice says: the
// one named, a new one, the only one, or (several, on a terminal) the one
// the person picks from a numbered list; several without a terminal or a
// name is an error naming them. Only then does it keep the password and
// the setup, with the calendar's URL. A setup for another collection or
// event file starts the sync anew: the old sync state goes, the events
// stay.
//
// trust_certificate set (--trust-certificate): before anything is sent,
// the server's certificate is shown and, when the system does not trust
// it, pinned for this server once the person confirms it on the terminal,
// or without one when trust_certificate is its fingerprint (so that a
// program that showed the fingerprint can pass on the person's yes). A pin
// kept for the same server stays with a setup again; one for another goes.
int SetupSync(const SyncPlaces& places, const std::string& url, const std::string& user,
              ToolEnvironment& env, const CalendarChoice& choice = {},
              const std::optional<std::string>& trust_certificate = std::nullopt);

// What a sync with host that ended tells, a line each: what it did, each
// conflict by name ("conflict: ..."), and how many events it left alone or
// could not read (status names them). Every line starts with the program's
// own words; a name shows as ShownText makes it, on that one line.
std::string SyncReport(const std::string& host, const SyncResult& result);

// One sync; its summary and each conflict on env.out. if_set_up: when sync
// is not set up, do nothing and succeed (the daily timer's sync).
int RunSync(const SyncPlaces& places, bool if_set_up, ToolEnvironment& env);

// The setup, when the last sync ran and what it did, its conflicts and what
// it left on the server.
int ShowSyncStatus(const SyncPlaces& places, ToolEnvironment& env);

// Turns on or off the sync in the background after each change (the
// setup's "background"); the setup must be there.
int SetBackgroundSync(const SyncPlaces& places, bool on, ToolEnvironment& env);

// Removes the setup, the password, the certificate pinned and the sync
// state; the events stay.
int ForgetSync(const SyncPlaces& places, ToolEnvironment& env);

// The sync command, with setup, status and forget under it, as a
// subcommand of app; the work runs whichever was given.
struct SyncCommand {
  CLI::App* app;
  std::function<int(const SyncPlaces& places, ToolEnvironment& env)> work;
};
SyncCommand AddSyncCommand(CLI::App& app);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_SYNC_COMMANDS_H_
