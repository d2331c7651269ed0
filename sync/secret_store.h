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
// time limit, so a sync run by a timer never hangs on it. The questions are
// asked through secret_service.h, had only when the file cannot answer.

#include <optional>
#include <string>

namespace brimday {

// Where a password was put.
enum class SecretPlace {
  kSecretService,  // the desktop's secret store
  kFile,           // the private file in the config folder
};

// Where a password is kept, as far as can be told without reading it from
// the desktop's secret store (which may ask to unlock its keyring).
enum class PasswordKept {
  kFile,           // the password file holds it
  kSecretService,  // the desktop's secret store holds it, ready to give
  kLocked,         // the secret store holds it, in a keyring that is locked
  kHiddenByLock,   // the secret store shows none, and its keyring is locked
  kNowhere,        // neither the file nor the secret store holds one
  kCannotAsk,      // the file holds none, and no secret store runs here to ask
};

class SecretStore {
 public:
  // config_dir: the folder of the password file. seconds: the most a
  // question to the Secret Service may take, unlocking included.
  explicit SecretStore(std::string config_dir, int seconds = 60);

  // Whether a Secret Service runs on this session's bus (one the bus could
  // start does not count). Asks the bus only when its address is known
  // (DBUS_SESSION_BUS_ADDRESS, or the socket $XDG_RUNTIME_DIR/bus); the
  // answer is kept. Only then are the Secret Service's calls had
  // (secret_service.h), which throws Error when they cannot be.
  bool ServiceAvailable();

  // Keeps password for user at the collection url: in the Secret Service
  // when one answers (and then no file holds it), else in the file. Throws
  // Error when it cannot: nothing is stored then. A keyring that is locked
  // (and not unlocked at the prompt the Secret Service may show) is said
  // to be: the password never goes to the file instead.
  SecretPlace Store(const std::string& url, const std::string& user,
                    const std::string& password);

  // The password kept for user at url; std::nullopt when none is. Throws
  // Error when the file is refused (its mode or owner is wrong), the Secret
  // Service fails to answer, or its keyring is locked (and stays so after
  // the prompt it may show): the sentence says so and what unlocks it.
  std::optional<std::string> Load(const std::string& url, const std::string& user);

  // Where the password for user at url is, asking the Secret Service
  // without unlocking anything (no prompt shows). Throws Error as Load does
  // but for a locked keyring, which it tells.
  PasswordKept Where(const std::string& url, const std::string& user);

  // Removes the password of user at url from both places; true when one was
  // there. Throws Error when one stays.
  bool Forget(const std::string& url, const std::string& user);

  // The password file.
  std::string FilePath() const;

 private:
  // What the file holds for url and user: the password, when it is theirs.
  std::optional<std::string> FromFile(const std::string& url, const std::string& user) const;
  // What the Secret Service holds for url and user, asked without
  // unlocking: kSecretService, kLocked, kHiddenByLock or kNowhere.
  PasswordKept InService(const std::string& url, const std::string& user);

  std::string config_dir_;
  int seconds_;
  std::optional<bool> service_;
};

// The password file's name in the config folder.
inline constexpr char kPasswordFile[] = "sync-password";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SECRET_STORE_H_
