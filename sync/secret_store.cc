#include "sync/secret_store.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "eventfile/error.h"
#include "sync/private_file.h"
#include "sync/secret_service.h"

namespace brimday {

namespace {

// Overwrites text before it goes, so a password lingers in no freed memory.
void Wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

// Whether the session bus's address is known without starting a bus:
// GDBus would otherwise try D-Bus autolaunch, which may start a bus of its
// own or wait on an X display.
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return false;
  struct stat st;
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Where the Secret Service's calls come from, and the calls once had.
struct ServiceSource {
  SecretServiceSource source = nullptr;
  const SecretServiceCalls* calls = nullptr;
};
ServiceSource& Source() {
  static ServiceSource source;
  return source;
}

// The calls, had from the source on the first question: loading them
// (GLib, GIO and libsecret) is left until the file cannot answer.
const SecretServiceCalls& Service() {
  ServiceSource& source = Source();
  if (source.calls == nullptr) {
    if (source.source == nullptr) {
      throw Error("the desktop's secret store cannot be asked: this program was built without "
                  "the means to");
    }
    source.calls = &source.source();
  }
  return *source.calls;
}

// The password file's text: the collection and user it belongs to, then
// the password, each on a line of its own.
std::string FileText(const std::string& url, const std::string& user,
                     const std::string& password) {
  return "url=" + url + "\nuser=" + user + "\npassword=" + password + "\n";
}

}  // namespace

void UseSecretService(SecretServiceSource source) {
  Source().source = source;
  Source().calls = nullptr;
}

SecretStore::SecretStore(std::string config_dir, int seconds)
    : config_dir_(std::move(config_dir)), seconds_(seconds) {}

std::string SecretStore::FilePath() const { return config_dir_ + "/" + kPasswordFile; }

bool SecretStore::ServiceAvailable() {
  if (service_) return *service_;
  // Without a known address GDBus would try D-Bus autolaunch; the calls
  // are not even loaded then.
  if (!SessionBusKnown()) {
    service_ = false;
    return false;
  }
  service_ = Service().running();
  return *service_;
}

SecretPlace SecretStore::Store(const std::string& url, const std::string& user,
                               const std::string& password) {
  if (password.find_first_of("\r\n") != std::string::npos || password.find('\0') != std::string::npos) {
    throw Error("the password holds a line break or a zero byte, which no login can carry",
                Error::Kind::kInvalidInput);
  }
  if (!ServiceAvailable()) {
    std::string text = FileText(url, user, password);
    try {
      WritePrivateFile(config_dir_, kPasswordFile, text);
    } catch (...) {
      Wipe(text);
      throw;
    }
    Wipe(text);
    return SecretPlace::kFile;
  }
  Service().store(url, user, password, seconds_);
  // Kept in one place only: a copy left in the file from an earlier setup goes.
  RemovePrivateFile(FilePath());
  return SecretPlace::kSecretService;
}

std::optional<std::string> SecretStore::FromFile(const std::string& url,
                                                 const std::string& user) const {
  if (std::optional<std::string> text = ReadPrivateFile(FilePath(), Privacy::kNoOneElseReads)) {
    std::optional<std::string> password;
    std::istringstream in(*text);
    std::string line;
    bool same_url = false, same_user = false;
    while (std::getline(in, line)) {
      if (line == "url=" + url) same_url = true;
      if (line == "user=" + user) same_user = true;
      if (line.rfind("password=", 0) == 0) password = line.substr(9);
      Wipe(line);
    }
    Wipe(*text);
    if (same_url && same_user && password) return password;
    if (password) Wipe(*password);
  }
  return std::nullopt;
}

PasswordKept SecretStore::InService(const std::string& url, const std::string& user) {
  return Service().search(url, user, seconds_);
}

PasswordKept SecretStore::Where(const std::string& url, const std::string& user) {
  if (std::optional<std::string> password = FromFile(url, user)) {
    Wipe(*password);
    return PasswordKept::kFile;
  }
  if (!ServiceAvailable()) return PasswordKept::kCannotAsk;
  return InService(url, user);
}

std::optional<std::string> SecretStore::Load(const std::string& url, const std::string& user) {
  // The file first: kept there, the password needs no bus at all.
  if (std::optional<std::string> password = FromFile(url, user)) return password;
  if (!ServiceAvailable()) return std::nullopt;
  return Service().lookup(url, user, seconds_);
}

bool SecretStore::Forget(const std::string& url, const std::string& user) {
  bool removed = RemovePrivateFile(FilePath());
  if (!ServiceAvailable()) return removed;
  const bool cleared = Service().clear(url, user, seconds_);
  return removed || cleared;
}

}  // namespace brimday
