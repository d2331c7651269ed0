// The sync commands' command line, in the program; their work is the sync
// module's (command_modules.h).

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "tools/background_sync.h"
#include "tools/command_modules.h"
#include "tools/sync_commands.h"

namespace brimday {

// Declares the sync command with its flags and its setup, status, forget and background
// subcommands, and returns it paired with a function that carries out what was typed. Parsing
// fills one shared set of arguments; the returned function then reads them, so it must be called
// only after app has parsed. It picks one action from the subcommand or flag found, and passes
// most of them to the sync module, whose result becomes its own. It also keeps plain pointers to
// the subcommands, so app must outlive it.
SyncCommand AddSyncCommand(CLI::App& app) {
  struct Args {
    bool if_set_up = false;
    bool after_change = false;
    bool soon = false;
    std::string url, user, fingerprint;
    CalendarChoice choice;
    std::string background;
  };
  // Shared because CLI11 holds references to these fields and writes them while parsing, after
  // this function has returned. The returned lambda's copy of the pointer keeps them alive; locals
  // here would dangle.
  auto args = std::make_shared<Args>();
  CLI::App* sync = app.add_subcommand(
      "sync", "Sync the events both ways with a CalDAV calendar (setup, status, forget)");
  // None or one: a bare sync is valid and runs a sync, while two subcommands at once are refused.
  sync->require_subcommand(0, 1);
  // The empty group hides a flag from the help, yet it still parses.
  sync->add_flag("--if-set-up", args->if_set_up,
                 "Do nothing when sync is not set up (the daily check's sync)")
      ->group("");
  // The process a change starts, and the window's way to start it.
  sync->add_flag("--after-change", args->after_change,
                 "Sync once no change to the event file has come for a few seconds")
      ->group("");
  sync->add_flag("--soon", args->soon, "Sync in the background in a few seconds, as after a change")
      ->group("");
  CLI::App* setup = sync->add_subcommand(
      "setup", "Set up the sync with a calendar found at URL, asking for the password");
  setup
      ->add_option("URL", args->url,
                   "The server's address, any URL of your account, or a calendar's: "
                   "https://..., or http:// to this machine only")
      ->required();
  setup
      ->add_option("-u,--user", args->user,
                   "Log in as NAME (the password is asked on the terminal, or read from "
                   "standard input); without it, no login")
      ->type_name("NAME");
  CLI::Option* calendar =
      setup
          ->add_option("--calendar", args->choice.calendar,
                       "Sync with the calendar found of this display name (or last part of "
                       "its URL), when there are several")
          ->type_name("NAME");
  CLI::Option* create =
      setup
          ->add_option("--create", args->choice.create,
                       "Make a new calendar of this name on the server and sync with it")
          ->type_name("NAME")
          ->excludes(calendar);
  setup
      ->add_flag("--list", args->choice.list,
                 "Print the calendars found, URL and name a line, and set nothing up")
      ->excludes(calendar)
      ->excludes(create);
  // A flag, whose value only "=" gives, so that "--trust-certificate URL"
  // still reads URL as the URL; given bare, CLI11 sets it to "true", which
  // no fingerprint is.
  CLI::Option* trust =
      setup
          ->add_flag("--trust-certificate", args->fingerprint,
                     "Show the server's certificate when the system does not trust it (a "
                     "self-hosted server's own) and, once you confirm it, trust it for this "
                     "server alone; =SHA256 confirms it without a terminal, by its fingerprint")
          ->type_name("SHA256");
  CLI::App* status = sync->add_subcommand(
      "status", "When the last sync ran, what it did, its conflicts and what it left alone");
  CLI::App* forget = sync->add_subcommand(
      "forget", "Remove the setup, the password and the sync state (the events stay)");
  CLI::App* background = sync->add_subcommand(
      "background", "Turn on or off the sync a few seconds after each change (on by default)");
  // Any other word is refused while parsing, so the comparison with "on" below can take everything
  // else as off.
  background->add_option("ON_OFF", args->background, "on or off")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  for (CLI::App* sub : {setup, status, forget, background}) {
    sub->set_help_flag("-h,--help", "Show this help and exit");
  }
  return {sync, [args, setup, status, forget, background, trust](const SyncPlaces& places,
                                                                 ToolEnvironment& env) {
            // Each loads the sync module only when it syncs: --soon starts a
            // process, --after-change syncs once its wait is over.
            if (setup->parsed()) {
              // Three cases reach setup. Without the flag it stays nullopt, and setup uses a pin
              // already kept for the URL, if any. Bare, "true" becomes "", which asks for
              // confirmation on the terminal. With =AB12, "AB12" is compared with the fingerprint
              // the server shows.
              std::optional<std::string> fingerprint;
              if (trust->count() > 0) {
                fingerprint = args->fingerprint == "true" ? "" : args->fingerprint;
              }
              return LoadedSyncCommands().setup(places, args->url, args->user, env, args->choice,
                                                fingerprint);
            }
            if (status->parsed()) return LoadedSyncCommands().status(places, env);
            if (forget->parsed()) return LoadedSyncCommands().forget(places, env);
            if (background->parsed()) {
              return LoadedSyncCommands().background(places, args->background == "on", env);
            }
            // Reached only without a subcommand, so sync --soon status just shows the status. This
            // flag wins over --soon when both are given.
            if (args->after_change) return SyncAfterChanges(places, env);
            if (args->soon) {
              // With no program to start, nothing is scheduled and the command still succeeds.
              if (!env.background_program.empty()) SyncSoon(places, "", env.background_program);
              return 0;
            }
            // With --if-set-up a missing setup ends quietly with 0; without it, RunSync throws.
            return LoadedSyncCommands().run(places, args->if_set_up, env);
          }};
}

}  // namespace brimday
