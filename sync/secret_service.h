#ifndef BRIMDAY_SYNC_SECRET_SERVICE_H_
#define BRIMDAY_SYNC_SECRET_SERVICE_H_

// The desktop's secret store (the Secret Service on the session bus) as
// the password's keeping asks it (secret_store.h): the questions alone,
// through libsecret, which brings GLib and GIO along. The password file
// and the choice between the two places are SecretStore's, which links
// none of them and asks through a table of these calls only when the file
// cannot answer: a sync whose password is in its file, or that needs none,
// never loads them. brimday-events keeps the calls in a module of their
// own (tools/command_modules.h); a program or test that links this
// library hands UseSecretService its table instead.

#include <optional>
#include <string>

#include "sync/secret_store.h"

namespace brimday {

// The questions to the Secret Service. Each call that waits for it gives
// up after seconds (unlocking included), and throws Error with the
// sentence a person reads when it fails or its keyring stays locked.
struct SecretServiceCalls {
  // Whether a Secret Service runs on the session bus now (one the bus
  // could start does not count). Called only when the bus's address is
  // known, so that no bus is started.
  bool (*running)();
  // Keeps password for user at url in the default keyring, under a label
  // naming both.
  void (*store)(const std::string& url, const std::string& user, const std::string& password,
                int seconds);
  // The password kept for user at url; std::nullopt when none is.
  std::optional<std::string> (*lookup)(const std::string& url, const std::string& user,
                                       int seconds);
  // Where the service keeps it, asked without unlocking anything:
  // kSecretService, kLocked, kHiddenByLock or kNowhere.
  PasswordKept (*search)(const std::string& url, const std::string& user, int seconds);
  // Removes what is kept for user at url; true when something was.
  bool (*clear)(const std::string& url, const std::string& user, int seconds);
};

// The calls through libsecret (secret_service.cc, the secret_service
// library).
const SecretServiceCalls& LinkedSecretService();

// Where SecretStore gets the calls: source runs the first time one is
// needed (and again after it threw), and may throw Error, which then is
// that question's failure. Set once, before any SecretStore asks; unset,
// asking the service fails.
using SecretServiceSource = const SecretServiceCalls& (*)();
void UseSecretService(SecretServiceSource source);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SECRET_SERVICE_H_
