#ifndef BRIMDAY_SYNC_SYNC_SETTINGS_H_
#define BRIMDAY_SYNC_SYNC_SETTINGS_H_

// The sync setup: which calendar collection the event file syncs with, as
// whom, and which event file. One setup per user, kept in the config folder
// as sync.conf (mode 0600, in a folder of mode 0700); the password is kept
// apart (secret_store.h). Nothing here speaks to a server, so the event
// window reads the setup without any HTTP library.

#include <optional>
#include <string>

namespace brimday {

struct SyncSettings {
  std::string url;         // the collection, as CheckCollectionUrl takes it
  std::string user;        // empty: the server asks for no login
  std::string event_file;  // absolute path of the event file that syncs
  // A change to the event file brings a sync in the background a few
  // seconds later (brimday-events sync background on|off).
  bool background = true;
};

// Brimday's config folder for the given values of XDG_CONFIG_HOME and HOME
// (either may be null): $XDG_CONFIG_HOME/brimday, or ~/.config/brimday when
// XDG_CONFIG_HOME is unset, empty or not an absolute path. Throws Error
// when neither gives an absolute path.
std::string ConfigDirectory(const char* xdg_config_home, const char* home);
// The folder for this process's environment.
std::string ConfigDirectory();

// Where the sync keeps its state, its lock and its last result:
// <data_dir>/sync, data_dir being the Brimday folder (events/data_dir.h).
std::string SyncStateDirectory(const std::string& data_dir);

// Throws Error (kInvalidInput) with what is wrong unless url is one the sync
// may use: https://, or http:// only to this machine (localhost, 127.x.x.x,
// [::1]), with a host, without a user name or password in it (the message
// then does not repeat the URL), and without spaces or control characters.
void CheckCollectionUrl(const std::string& url);

// The host (with its port when the URL names one) of a URL that
// CheckCollectionUrl takes: how messages name the server.
std::string HostOf(const std::string& url);

// Throws Error (kInvalidInput) unless user can be a login name: no control
// characters, no colon (Basic authentication cannot carry one).
void CheckUserName(const std::string& user);

// The setup in config_dir; std::nullopt when there is none. Throws Error
// when sync.conf cannot be read, is refused (it belongs to someone else, or
// others may change it) or does not hold a whole setup.
std::optional<SyncSettings> LoadSyncSettings(const std::string& config_dir);

// Writes the setup to config_dir/sync.conf atomically (mode 0600, the folder
// made 0700). Checks every field first (Error kInvalidInput, nothing
// written).
void SaveSyncSettings(const std::string& config_dir, const SyncSettings& settings);

// Whether a change to the event file should bring a sync in the background:
// settings allow it and this process's environment does not turn it off
// (BRIMDAY_SYNC=0).
bool BackgroundSyncWanted(const SyncSettings& settings);

// Removes the setup; true when there was one.
bool RemoveSyncSettings(const std::string& config_dir);

// The file name of the setup in the config folder.
inline constexpr char kSyncSettingsFile[] = "sync.conf";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_SETTINGS_H_
