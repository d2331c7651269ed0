#include "sync/sync_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <sstream>

#include "eventfile/error.h"
#include "sync/private_file.h"

namespace brimday {

namespace {

constexpr char kHeader[] =
    "# Brimday's sync setup, written by brimday-events sync setup; the password is kept "
    "apart.\n";

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool HasControlOrSpace(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return true;
  }
  return false;
}

Error Invalid(const std::string& message) { return Error(message, Error::Kind::kInvalidInput); }

// A URL taken apart as far as the checks need.
struct UrlParts {
  std::string scheme;     // lower case
  std::string authority;  // between "//" and the path
  std::string host;       // without brackets
  std::string port;       // digits, or empty
  std::string rest;       // the path and what follows it
};

// The parts of url; std::nullopt when it is no "scheme://authority..." URL.
std::optional<UrlParts> Split(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = Lower(url.substr(0, colon));
  const size_t start = colon + 3;
  const size_t end = url.find_first_of("/?#", start);
  parts.authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  parts.rest = end == std::string::npos ? "" : url.substr(end);
  std::string hostport = parts.authority.substr(parts.authority.rfind('@') + 1);
  if (!hostport.empty() && hostport[0] == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string::npos) return std::nullopt;
    parts.host = hostport.substr(1, close - 1);
    const std::string after = hostport.substr(close + 1);
    if (!after.empty() && after[0] != ':') return std::nullopt;
    parts.port = after.empty() ? "" : after.substr(1);
  } else {
    const size_t port_at = hostport.find(':');
    parts.host = hostport.substr(0, port_at);
    parts.port = port_at == std::string::npos ? "" : hostport.substr(port_at + 1);
  }
  return parts;
}

bool Loopback(const std::string& host) {
  const std::string lower = Lower(host);
  if (lower == "localhost" || lower == "localhost.") return true;
  in_addr v4;
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6;
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

void CheckEventFilePath(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    throw Invalid("the event file of a sync setup must be named by an absolute path: " + path);
  }
  if (path.find_first_of("\r\n") != std::string::npos) {
    throw Invalid("an event file whose name holds a line break cannot be synced");
  }
}

void CheckAll(const SyncSettings& settings) {
  CheckCollectionUrl(settings.url);
  CheckUserName(settings.user);
  CheckEventFilePath(settings.event_file);
}

}  // namespace

std::string ConfigDirectory(const char* xdg_config_home, const char* home) {
  const char* base =
      Absolute(xdg_config_home) ? xdg_config_home : Absolute(home) ? home : nullptr;
  if (base == nullptr) {
    throw Error(
        "cannot find your config folder: neither XDG_CONFIG_HOME nor HOME is an absolute path");
  }
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/") folder.clear();
  return folder + (base == home ? "/.config/brimday" : "/brimday");
}

std::string ConfigDirectory() {
  return ConfigDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string SyncStateDirectory(const std::string& data_dir) { return data_dir + "/sync"; }

void CheckCollectionUrl(const std::string& url) {
  if (url.empty()) throw Invalid("the calendar's URL is empty");
  if (HasControlOrSpace(url)) throw Invalid("the calendar's URL holds a space or a control character");
  const std::optional<UrlParts> parts = Split(url);
  if (parts && parts->authority.find('@') != std::string::npos) {
    // Not repeated: what stands before the '@' may be a password.
    throw Invalid(
        "the calendar's URL holds a user name or password; give the user with --user NAME "
        "(the password is asked for)");
  }
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) {
    throw Invalid(url + " is not an https:// URL; give the calendar's address as https://...");
  }
  if (parts->host.empty()) throw Invalid(url + " names no server");
  if (!parts->port.empty()) {
    const bool digits = parts->port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || parts->port.size() > 5 || std::atoi(parts->port.c_str()) == 0 ||
        std::atoi(parts->port.c_str()) > 65535) {
      throw Invalid(url + " has a bad port: " + parts->port);
    }
  }
  if (parts->scheme == "http" && !Loopback(parts->host)) {
    throw Invalid("plain http:// is refused for " + parts->authority +
                  ": the password and the events would cross the network unencrypted; give "
                  "https://" +
                  parts->authority + parts->rest + " (http:// only to this machine)");
  }
}

std::string HostOf(const std::string& url) {
  const std::optional<UrlParts> parts = Split(url);
  return parts ? parts->authority.substr(parts->authority.rfind('@') + 1) : url;
}

void CheckUserName(const std::string& user) {
  for (const char c : user) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) throw Invalid("the user name holds a control character");
  }
  if (user.find(':') != std::string::npos) {
    throw Invalid("the user name holds a colon, which a login cannot carry");
  }
}

std::optional<SyncSettings> LoadSyncSettings(const std::string& config_dir) {
  const std::string path = config_dir + "/" + kSyncSettingsFile;
  const std::optional<std::string> text = ReadPrivateFile(path, Privacy::kNoOneElseWrites);
  if (!text) return std::nullopt;
  SyncSettings settings;
  bool has_url = false, has_file = false;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (key == "url") {
      settings.url = value;
      has_url = true;
    } else if (key == "user") {
      settings.user = value;
    } else if (key == "file") {
      settings.event_file = value;
      has_file = true;
    } else if (key == "background") {
      if (value != "yes" && value != "no") {
        throw Error(path + ": background must be yes or no, not " + value +
                        "; brimday-events sync background on|off sets it",
                    Error::Kind::kCannotOpen)
            .AtPath(path);
      }
      settings.background = value == "yes";
    }
  }
  try {
    if (!has_url || !has_file) throw Invalid("it names no calendar or no event file");
    CheckAll(settings);
  } catch (const Error& e) {
    throw Error(path + " does not hold a sync setup Brimday can use (" + e.what() +
                    "); run brimday-events sync setup again",
                Error::Kind::kCannotOpen)
        .AtPath(path);
  }
  return settings;
}

void SaveSyncSettings(const std::string& config_dir, const SyncSettings& settings) {
  CheckAll(settings);
  std::string text = kHeader;
  text += "url=" + settings.url + "\n";
  if (!settings.user.empty()) text += "user=" + settings.user + "\n";
  text += "file=" + settings.event_file + "\n";
  // Written only when off: a setup with the default stays as it was.
  if (!settings.background) text += "background=no\n";
  WritePrivateFile(config_dir, kSyncSettingsFile, text);
}

bool BackgroundSyncWanted(const SyncSettings& settings) {
  const char* wanted = std::getenv("BRIMDAY_SYNC");
  return settings.background && !(wanted != nullptr && std::string(wanted) == "0");
}

bool RemoveSyncSettings(const std::string& config_dir) {
  return RemovePrivateFile(config_dir + "/" + kSyncSettingsFile);
}

}  // namespace brimday
