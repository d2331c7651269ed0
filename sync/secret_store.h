#ifndef BRIMDAY_SYNC_SECRET_STORE_H_
#define BRIMDAY_SYNC_SECRET_STORE_H_

// Where the sync's password is kept: in the desktop's secret store (the
// Secret Service: GNOME Keyring, KWallet, KeePassXC...) when one runs on
// the session bus, else in the file sync-password in the config folder,
// readable by its user alone (mode 0600 in a folder of mode 0700).
//
// The password never goes on a command line, into the environment, into a
// message or into any other file. Without a session bus this never starts
// one (no D-Bus autolaunch), and every question to the Secret Service has a
// time limit, so a sync run by a timer never hangs on it.

#include <optional>
#include <string>

namespace brimday {

// Where a password was put.
enum class SecretPlace {
  kSecretService,  // the desktop's secret store
  kFile,           // the private file in the config folder
};

class SecretStore {
 public:
  // config_dir: the folder of the password file. seconds: the most a
  // question to the Secret Service may take, unlocking included.
  explicit SecretStore(std::string config_dir, int seconds = 60);

  // Whether a Secret Service runs on this session's bus (one the bus could
  // start does not count). Asks the bus only when its address is known
  // (DBUS_SESSION_BUS_ADDRESS, or the socket $XDG_RUNTIME_DIR/bus); the
  // answer is kept.
  bool ServiceAvailable();

  // Keeps password for user at the collection url: in the Secret Service
  // when one answers (and then no file holds it), else in the file. Throws
  // Error when it cannot: nothing is stored then.
  SecretPlace Store(const std::string& url, const std::string& user,
                    const std::string& password);

  // The password kept for user at url; std::nullopt when none is. Throws
  // Error when the file is refused (its mode or owner is wrong) or the
  // Secret Service fails to answer.
  std::optional<std::string> Load(const std::string& url, const std::string& user);

  // Removes the password of user at url from both places; true when one was
  // there. Throws Error when one stays.
  bool Forget(const std::string& url, const std::string& user);

  // The password file.
  std::string FilePath() const;

 private:
  std::string config_dir_;
  int seconds_;
  std::optional<bool> service_;
};

// The password file's name in the config folder.
inline constexpr char kPasswordFile[] = "sync-password";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SECRET_STORE_H_
