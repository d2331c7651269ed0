#include "tools/sync_commands.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/explain_error.h"
#include "eventfile/text_forms.h"
#include "events/data_dir.h"
#include "events/event_store.h"
#include "sync/caldav_client.h"
#include "sync/discovery.h"
#include "sync/pinned_certificate.h"
#include "sync/private_file.h"
#include "sync/secret_store.h"
#include "sync/shown_text.h"
#include "sync/sync_engine.h"
#include "sync/sync_settings.h"
#include "tools/background_sync.h"
#include "tools/command_modules.h"

namespace brimday {

namespace {

// The most status waits for the desktop's secret store: it unlocks nothing,
// so a store that answers at all answers at once.
constexpr int kStatusSecretSeconds = 10;

// From here on the process leaves no core dump (nor may another process of
// the user read its memory): it is about to hold a password, which a core
// would keep in clear. It stays so until the process ends.
void KeepOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

// A name the server gave (an event's, a resource's) or the last sync
// recorded, as it is shown on a line of the program's own.
std::string Shown(const std::string& name) { return ShownText(name, kShownNameChars); }

// The password, wiped from memory when it goes.
class Password {
 public:
  Password() = default;
  ~Password() {
    if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
  }
  // Takes text over, buffer and all, so no copy of it is left behind.
  void Take(std::string& text) { text_.swap(text); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The absolute path of the event file named path (its folder must exist,
// the file need not).
std::string AbsoluteEventFile(const std::string& path) {
  const std::string folder = DirectoryOf(path);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) {
    throw Error("cannot use " + path + ": the folder " + folder + " " +
                    (errno == ENOENT ? "does not exist" : std::strerror(errno)),
                Error::Kind::kCannotOpen, errno);
  }
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string base = resolved;
  return (base == "/" ? "" : base) + "/" + name;
}

std::string EventFileOf(const SyncPlaces& places) {
  return places.given_file.empty() ? places.default_file : AbsoluteEventFile(places.given_file);
}

// Reads the password: on the terminal without echo, else a line of
// standard input.
std::optional<std::string> ReadPassword(const std::string& prompt, ToolEnvironment& env) {
  if (env.ask_password) return env.ask_password(prompt);
  std::string line;
  if (!std::getline(env.in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Where the password is, as status says it: what is true now, asking the
// desktop's secret store without unlocking anything.
std::string PasswordLine(const SyncPlaces& places, const SyncSettings& settings) {
  // Reading the password file holds the password, if only for a moment.
  KeepOutOfCoreDumps();
  SecretStore secrets(places.config_dir, kStatusSecretSeconds);
  PasswordKept kept;
  try {
    kept = secrets.Where(settings.url, settings.user);
  } catch (const Error& e) {
    return ShownText(e.what(), kShownSentenceChars);
  }
  switch (kept) {
    case PasswordKept::kFile:
      return "kept in " + secrets.FilePath() + ", readable by you alone";
    case PasswordKept::kSecretService:
      return "kept in the desktop's secret store";
    case PasswordKept::kLocked:
      return "kept in the desktop's secret store, whose keyring is locked: unlock it (logging "
             "in to the desktop does) for a sync to read it";
    case PasswordKept::kHiddenByLock:
      return "none found: the desktop's keyring is locked, and may hold it; unlock it (logging "
             "in to the desktop does) and ask again";
    case PasswordKept::kNowhere:
      return "none kept; run brimday-events sync setup again to keep one";
    case PasswordKept::kCannotAsk:
      break;
  }
  return "not in " + secrets.FilePath() +
         ", and no desktop secret store runs here to ask whether it holds it";
}

// The certificate to pin for url's server, or std::nullopt when the system
// trusts the one it shows: shown to the person and confirmed (see
// SetupSync). Throws Error when it is not confirmed.
std::optional<PinnedCertificate> CertificateToTrust(const std::string& url,
                                                    const std::string& fingerprint,
                                                    ToolEnvironment& env) {
  const std::string host = HostOf(url);
  const ServerCertificate cert = FetchServerCertificate(url);
  if (cert.trusted_by_system) {
    env.out << "the system trusts the certificate of " << host << "; none is pinned\n";
    return std::nullopt;
  }
  env.out << "the certificate of " << host << " is not one the system trusts:\n"
          << "  subject: " << cert.subject << "\n"
          << "  issuer: " << cert.issuer << "\n"
          << "  valid from " << cert.valid_from << " until " << cert.valid_until << "\n"
          << "  SHA-256 fingerprint: " << cert.fingerprint << "\n";
  if (!fingerprint.empty()) {
    if (!SameFingerprint(fingerprint, cert.fingerprint)) {
      throw Error("the certificate of " + host +
                      " is not the one given: its SHA-256 fingerprint "
                      "is " +
                      cert.fingerprint + ", not " + ShownText(fingerprint, kShownSentenceChars),
                  Error::Kind::kInvalidInput);
    }
  } else if (env.ask_line) {
    env.out.flush();
    const std::optional<std::string> answer =
        env.ask_line("Trust this certificate for " + host + " alone? [y/N] ");
    if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes")) {
      throw Error("the certificate of " + host + " was not trusted");
    }
  } else {
    throw Error("the certificate of " + host +
                    " is trusted only once you confirm it: on a "
                    "terminal, or by giving its fingerprint, --trust-certificate=" +
                    cert.fingerprint + ", once you have checked it is your server's",
                Error::Kind::kInvalidInput);
  }
  return PinnedCertificate{host, cert.pem};
}

std::string NoSetupMessage() {
  return "sync is not set up; brimday-events sync setup URL sets it up";
}

// A person's picks of a numbered list before setup gives up.
constexpr int kMostPicks = 3;

// The calendar of calendars (at least one) that choice or the person picks.
const FoundCalendar& ChooseCalendar(const std::vector<FoundCalendar>& calendars,
                                    const CalendarChoice& choice, ToolEnvironment& env) {
  if (!choice.calendar.empty()) return PickCalendar(calendars, choice.calendar);
  if (calendars.size() == 1) return calendars.front();
  if (!env.ask_line) {
    std::string names;
    for (const FoundCalendar& calendar : calendars) {
      names += (names.empty() ? "'" : ", '") + Shown(calendar.name) + "'";
    }
    throw Error("the server has " + std::to_string(calendars.size()) + " calendars (" + names +
                    "); choose one with --calendar NAME",
                Error::Kind::kInvalidInput);
  }
  env.err << "The server has " << calendars.size() << " calendars:\n";
  for (size_t i = 0; i < calendars.size(); ++i) {
    env.err << "  " << i + 1 << ". " << Shown(calendars[i].name) << "\n";
  }
  const std::string prompt = "Calendar to sync with (1-" + std::to_string(calendars.size()) + "): ";
  for (int pick = 0; pick < kMostPicks; ++pick) {
    const std::optional<std::string> typed = env.ask_line(prompt);
    if (!typed) break;
    char* end = nullptr;
    const long n = std::strtol(typed->c_str(), &end, 10);
    if (!typed->empty() && *end == '\0' && n >= 1 && static_cast<size_t>(n) <= calendars.size()) {
      return calendars[static_cast<size_t>(n) - 1];
    }
  }
  throw Error("no calendar chosen", Error::Kind::kInvalidInput);
}

}  // namespace

int SetupSync(const SyncPlaces& places, const std::string& given_url, const std::string& user,
              ToolEnvironment& env, const CalendarChoice& choice,
              const std::optional<std::string>& trust_certificate) {
  CheckCollectionUrl(given_url);
  CheckUserName(user);
  if (!choice.create.empty()) CheckCalendarName(choice.create);

  // The certificate first: the person says whether this is their server
  // before typing a password for it, and nothing goes to it before then.
  std::optional<PinnedCertificate> pin;
  if (trust_certificate) {
    try {
      pin = CertificateToTrust(given_url, *trust_certificate, env);
    } catch (const Error& e) {
      throw Error(ExplainError(e) + "; nothing was set up", e.kind(), e.error_number());
    }
  } else {
    pin = PinnedCertificateFor(places.config_dir, given_url);
  }

  Password password;
  if (!user.empty()) {
    KeepOutOfCoreDumps();
    std::optional<std::string> typed =
        ReadPassword("Password for " + user + " at " + HostOf(given_url) + ": ", env);
    if (!typed || typed->empty()) {
      throw Error("no password given; nothing was set up", Error::Kind::kInvalidInput);
    }
    password.Take(*typed);
  }

  // Nothing is kept before the server has taken the login and shown the
  // calendar.
  std::string url;
  std::string made;
  try {
    CalendarDiscovery discovery(given_url, user, password.text());
    if (pin) discovery.TrustOnly(pin->pem);
    if (choice.list) {
      for (const FoundCalendar& calendar : discovery.Find()) {
        env.out << calendar.url << "\t" << Shown(calendar.name) << "\n";
      }
      return 0;
    }
    if (!choice.create.empty()) {
      url = discovery.Create(choice.create).url;
      made = "made the calendar '" + Shown(choice.create) + "' at " + url + "\n";
    } else {
      url = ChooseCalendar(discovery.Find(), choice, env).url;
    }
    CalDavClient client(url, user, password.text());
    if (pin) client.TrustOnly(pin->pem);
    client.Probe();
  } catch (const Error& e) {
    // A calendar made stays: it is the person's now, and empty.
    throw Error(made.empty() ? ExplainError(e) + "; nothing was set up"
                             : made.substr(0, made.size() - 1) + ", but " + ExplainError(e) +
                                   "; nothing was set up",
                e.kind(), e.error_number());
  }
  SyncSettings settings{url, user, EventFileOf(places)};

  // The setup before this one, if it can be read: another collection or
  // event file makes the old sync state meaningless, and the old password
  // must not linger.
  std::optional<SyncSettings> before;
  try {
    before = LoadSyncSettings(places.config_dir);
  } catch (const Error&) {
    // Refused or unreadable: as if there were none.
  }
  SecretStore secrets(places.config_dir);
  if (before && !before->user.empty() && (before->url != url || before->user != user)) {
    try {
      secrets.Forget(before->url, before->user);
    } catch (const Error& e) {
      env.err << "brimday-events: the old password stays: "
              << ShownText(e.what(), kShownSentenceChars) << "\n";
    }
  }
  SecretPlace place = SecretPlace::kFile;
  if (user.empty()) {
    RemovePrivateFile(secrets.FilePath());
  } else {
    place = secrets.Store(url, user, password.text());
  }
  // Kept only for the same collection and event file as the setup before:
  // before the new setup is saved, so that no sync ever takes the state of
  // one collection or file for that of another, which would make every
  // event it paired look removed. A state left without a setup (sync.conf
  // removed by hand) belongs to no collection known.
  if (!before || before->url != url || before->event_file != settings.event_file) {
    ForgetSyncState(places.state_dir);
  }
  if (before) settings.background = before->background;  // the person's choice stays
  if (pin) {
    SavePinnedCertificate(places.config_dir, *pin);
  } else {
    RemovePinnedCertificate(places.config_dir);
  }
  SaveSyncSettings(places.config_dir, settings);

  env.out << made << "sync set up with " << url << (user.empty() ? "" : " as " + user) << "\n"
          << "event file: " << settings.event_file << "\n";
  if (!user.empty()) {
    env.out << (place == SecretPlace::kSecretService
                    ? std::string("password: kept in the desktop's secret store")
                    : "password: kept in " + secrets.FilePath() + ", readable by you alone")
            << "\n";
  }
  if (pin) {
    env.out << "certificate: trusted for " << pin->authority << " alone, kept in "
            << places.config_dir << "/" << kPinnedCertificateFile << "\n";
  }
  env.out << "brimday-events sync runs the first sync\n";
  return 0;
}

std::string SyncReport(const std::string& host, const SyncResult& result) {
  std::ostringstream out;
  out << "synced with " << host << ": " << WhatSyncDid(result) << "\n";
  const DateSettings dates = DateSettings::FromLocale();
  for (const SyncNote& conflict : result.conflicts) {
    out << "conflict: " << Shown(NoteText(conflict, dates)) << "\n";
  }
  if (!result.not_representable.empty()) {
    const size_t n = result.not_representable.size();
    out << n << (n == 1 ? " event" : " events")
        << " on the server Brimday cannot keep, left there untouched (brimday-events sync "
           "status names them)\n";
  }
  if (!result.not_sent.empty()) {
    const size_t n = result.not_sent.size();
    out << n << (n == 1 ? " event" : " events")
        << " of the file the server cannot be given, kept here only (brimday-events sync "
           "status names them)\n";
  }
  if (!result.unread.empty()) {
    const size_t n = result.unread.size();
    out << (n == 1 ? std::string("1 event on the server could not be read; nothing changed "
                                 "for it, and the next sync tries again")
                   : std::to_string(n) +
                         " events on the server could not be read; nothing changed for "
                         "them, and the next sync tries again")
        << " (brimday-events sync status names them)\n";
  }
  return out.str();
}

int RunSync(const SyncPlaces& places, bool if_set_up, ToolEnvironment& env) {
  const std::optional<SyncSettings> settings = LoadSyncSettings(places.config_dir);
  if (!settings) {
    if (if_set_up) return 0;
    throw Error(NoSetupMessage());
  }
  if (!places.given_file.empty()) {
    const std::string given = AbsoluteEventFile(places.given_file);
    if (given != settings->event_file) {
      throw UsageError("sync is set up for " + settings->event_file + ", not " + given +
                       "; give no --file, or set it up again with --file");
    }
  }
  Password password;
  if (!settings->user.empty()) {
    KeepOutOfCoreDumps();
    SecretStore secrets(places.config_dir);
    std::optional<std::string> kept = secrets.Load(settings->url, settings->user);
    if (!kept) {
      const std::string whose = settings->user + " at " + HostOf(settings->url);
      if (!secrets.ServiceAvailable()) {
        // Kept in a secret store that is not running here (over ssh, say).
        throw Error("no password for " + whose +
                    " is at hand: no desktop secret store runs "
                    "here, and " +
                    secrets.FilePath() +
                    " holds none; run brimday-events sync "
                    "setup again");
      }
      throw Error("no password is kept for " + whose + "; run brimday-events sync setup again");
    }
    password.Take(*kept);
  }

  // The Brimday folder, which holds the sync state, is made with the first
  // sync, which may bring the first events too.
  DataDirectoryCreation(DirectoryOf(places.state_dir)).Keep();
  EventStore store(settings->event_file, env.settings, env.today);
  CalDavClient client(settings->url, settings->user, password.text());
  if (const std::optional<PinnedCertificate> pin =
          PinnedCertificateFor(places.config_dir, settings->url)) {
    client.TrustOnly(pin->pem);
  }
  SyncEngine engine(store, client, places.state_dir);
  const SyncResult result = engine.Run();

  env.out << SyncReport(HostOf(settings->url), result);
  return 0;
}

int ShowSyncStatus(const SyncPlaces& places, ToolEnvironment& env) {
  const std::optional<SyncSettings> settings = LoadSyncSettings(places.config_dir);
  if (!settings) {
    env.out << NoSetupMessage() << "\n";
    return 0;
  }
  // The setup is the person's own, but sync.conf may have been edited by
  // hand: no line of it may pass for another.
  const auto whole = [](const std::string& text) { return ShownText(text, kShownSentenceChars); };
  env.out << "calendar: " << whole(settings->url) << "\n";
  if (!settings->user.empty()) {
    env.out << "user: " << whole(settings->user) << "\n"
            << "password: " << PasswordLine(places, *settings) << "\n";
  }
  env.out << "event file: " << whole(settings->event_file) << "\n";
  // Said only when off: on is the default.
  if (!settings->background) {
    env.out << "after a change: no sync of its own (brimday-events sync background on)\n";
  }
  const SyncResult last = LastSyncResult(places.state_dir);
  if (last.finished == 0) {
    env.out << "last sync: never; brimday-events sync runs one\n";
    return 0;
  }
  env.out << LastSyncLine(last) << "\n";
  // Each named on a line of its own under what the list is; what a server
  // wrote in a name can neither end that line nor start another.
  const auto list = [&env](const char* heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    env.out << heading << "\n";
    for (const std::string& name : names) env.out << "  " << Shown(name) << "\n";
  };
  // Dates in this program's own form, whoever ran the sync.
  const DateSettings dates = DateSettings::FromLocale();
  const auto texts = [&dates](const std::vector<SyncNote>& notes) {
    std::vector<std::string> names;
    for (const SyncNote& note : notes) names.push_back(NoteText(note, dates));
    return names;
  };
  list("conflicts, both versions kept:", texts(last.conflicts));
  list("on the server, left untouched (Brimday cannot keep them):", texts(last.not_representable));
  list("in the file only, kept here (the server cannot be given them):", texts(last.not_sent));
  list("on the server, not read (nothing changed for them; the next sync tries again):",
       last.unread);
  return 0;
}

int ForgetSync(const SyncPlaces& places, ToolEnvironment& env) {
  std::optional<SyncSettings> settings;
  try {
    settings = LoadSyncSettings(places.config_dir);
  } catch (const Error&) {
    // A setup that cannot be used is removed all the same.
  }
  ForgetSyncState(places.state_dir);
  SecretStore secrets(places.config_dir);
  std::string kept_password;
  try {
    secrets.Forget(settings ? settings->url : "", settings ? settings->user : "");
  } catch (const Error& e) {
    kept_password = e.what();
  }
  const bool had_pin = RemovePinnedCertificate(places.config_dir);
  const bool had_setup = RemoveSyncSettings(places.config_dir);
  if (!kept_password.empty()) {
    throw Error("the setup and the sync state are removed, but not the password: " + kept_password);
  }
  if (!had_setup && !settings && !had_pin) {
    env.out << "sync was not set up; nothing to forget\n";
    return 0;
  }
  env.out << (had_pin ? "sync forgotten: the setup, the password, the certificate trusted and "
                        "the sync state are removed"
                      : "sync forgotten: the setup, the password and the sync state are removed");
  if (settings) env.out << "; your events stay in " << settings->event_file;
  env.out << "\n";
  return 0;
}

int SetBackgroundSync(const SyncPlaces& places, bool on, ToolEnvironment& env) {
  std::optional<SyncSettings> settings = LoadSyncSettings(places.config_dir);
  if (!settings) throw Error(NoSetupMessage());
  if (settings->background != on) {
    settings->background = on;
    SaveSyncSettings(places.config_dir, *settings);
  }
  env.out << (on ? "each change to the events is synced in the background " +
                       std::to_string(kSyncSoonSeconds) + " seconds later\n"
                 : "changes to the events are no longer synced by themselves; brimday-events "
                   "sync, the window's Sync now, the login and the daily check still sync\n");
  return 0;
}

const SyncCommands& LinkedSyncCommands() {
  static const SyncCommands commands{SetupSync, RunSync, ShowSyncStatus, SetBackgroundSync,
                                     ForgetSync};
  return commands;
}

}  // namespace brimday
