#ifndef BRIMDAY_EDITOR_SYNC_SETUP_H_
#define BRIMDAY_EDITOR_SYNC_SETUP_H_

// The window's Sync... dialog without any window toolkit: what a person
// typed made into the companion's command lines (brimday-events sync setup,
// sync forget), and what the companion answered read back. The window links
// no sync library: the companion finds the calendars, checks the login and
// keeps the setup and the password; the window only reads the setup
// (sync_settings).

#include <string>
#include <vector>

namespace brimday::editor {

// A calendar `brimday-events sync setup URL --list` found.
struct FoundCalendar {
  std::string url;
  std::string name;  // its display name; may be empty
};

// The calendars in what `sync setup URL --list` printed: one a line,
// "URL<TAB>display name". Lines of another form (a warning the companion
// wrote on standard error, which the window reads with its output) are not
// taken.
std::vector<FoundCalendar> ReadCalendarList(const std::string& output);

// How a calendar is named to `sync setup --calendar NAME`: its display name,
// unless it has none or another calendar found has the same one; then the
// last part of its URL's path, which the server keeps apart.
std::string CalendarArgument(const std::vector<FoundCalendar>& found, size_t chosen);

// The server's address as typed, as the setup takes it: without the spaces
// around it, and with https:// before an address typed without a scheme
// ("cloud.example.org" is https://cloud.example.org). Empty stays empty.
std::string ServerAddress(const std::string& typed);

// What one run of the companion for the dialog is to do.
struct SetupRequest {
  enum class Step {
    kList,      // find the calendars, set nothing up
    kCalendar,  // set up with the calendar name names (CalendarArgument)
    kCreate,    // set up with a new calendar called name
    kForget,    // stop syncing: the setup, the password and the state go
  };
  Step step = Step::kList;
  std::string url;   // the server's address (ServerAddress)
  std::string user;  // empty: the server asks for no login
  std::string name;
};

// The command line (program first) for request. A setup is made for
// event_file (absolute), whichever file is Brimday's default. Each value
// the person typed is one argument of its own, after the option it belongs
// to: none can be read as an option or a command ("--" comes before URL).
std::vector<std::string> SetupCommand(const std::string& program, const std::string& event_file,
                                      const SetupRequest& request);

// The sentence a failed run of the companion ended with (CheckRun's
// Outcome()), as the dialog shows it: without the program's name before
// it ("brimday-events: "), and as one line.
std::string CompanionSentence(const std::string& program, std::string outcome);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_SYNC_SETUP_H_
