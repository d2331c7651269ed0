#include "sync/pinned_certificate.h"

#include <curl/curl.h>
#include <glib.h>
#include <strings.h>

#include <cstdlib>
#include <memory>

#include "eventfile/error.h"
#include "sync/private_file.h"
#include "sync/sync_settings.h"
#include "sync/webdav.h"

namespace brimday {

namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";
constexpr char kHostField[] = "host ";

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Text from the server or libcurl made fit for a message: printable ASCII
// only, so that a name in a certificate cannot pass for a line of ours.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7f) out += c;
  }
  return out;
}

std::string_view AfterPrefix(std::string_view field, std::string_view prefix) {
  return field.substr(prefix.size());
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// One TLS handshake with url's server and nothing after it (CONNECT_ONLY):
// verified as a sync would be, or not at all. The server's own certificate
// goes into cert when the handshake was made.
CURLcode Handshake(const CollectionUrl& url, bool verify, ServerCertificate& cert,
                   std::string& error) {
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) throw Error("cannot start an HTTP client (out of memory)");
  CURL* curl = handle.get();
  char text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, text);
  if (url.loopback) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  if (verify) SetTrust(curl, "");
  const CURLcode code = curl_easy_perform(curl);
  curl_certinfo* info = nullptr;
  if (code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) == CURLE_OK &&
      info != nullptr && info->num_of_certs > 0) {
    // The first is the server's own; any after it, those it says signed it.
    for (const curl_slist* field = info->certinfo[0]; field != nullptr; field = field->next) {
      const std::string_view line = field->data;
      if (StartsWith(line, "Subject:")) cert.subject = Printable(AfterPrefix(line, "Subject:"));
      if (StartsWith(line, "Issuer:")) cert.issuer = Printable(AfterPrefix(line, "Issuer:"));
      if (StartsWith(line, "Start date:")) {
        cert.valid_from = Printable(AfterPrefix(line, "Start date:"));
      }
      if (StartsWith(line, "Expire date:")) {
        cert.valid_until = Printable(AfterPrefix(line, "Expire date:"));
      }
      if (StartsWith(line, "Cert:")) cert.pem = std::string(AfterPrefix(line, "Cert:"));
    }
  }
  error = text[0] != '\0' ? text : curl_easy_strerror(code);
  return code;
}

}  // namespace

ServerCertificate FetchServerCertificate(const std::string& url) {
  const CollectionUrl parsed = ParseCollectionUrl(url);
  if (strncasecmp(parsed.url.c_str(), "https://", 8) != 0) {
    throw Error("only an https:// server has a certificate to trust; " + parsed.url + " is not one",
                Error::Kind::kInvalidInput);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ServerCertificate cert;
  std::string error;
  CURLcode code = Handshake(parsed, true, cert, error);
  cert.trusted_by_system = code == CURLE_OK;
  // Only a certificate that does not verify is looked at unverified.
  if (code == CURLE_PEER_FAILED_VERIFICATION) code = Handshake(parsed, false, cert, error);
  if (code != CURLE_OK) {
    const bool tls = code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION;
    throw Error((tls ? "cannot make a safe connection to " : "cannot reach ") + parsed.authority +
                ": " + Printable(error));
  }
  if (cert.pem.empty()) {
    throw Error("cannot read the certificate of " + parsed.authority +
                ": the TLS library gave none");
  }
  cert.fingerprint = FingerprintOf(cert.pem);
  return cert;
}

std::string FingerprintOf(std::string_view pem) {
  const size_t begin = pem.find(kBegin);
  const size_t end = begin == std::string_view::npos ? begin : pem.find(kEnd, begin);
  if (end == std::string_view::npos) {
    throw Error("no certificate in the text given", Error::Kind::kInvalidInput);
  }
  // GLib skips what is not base64, the line breaks among it.
  const std::string base64(pem.substr(begin + sizeof kBegin - 1, end - begin - sizeof kBegin + 1));
  gsize size = 0;
  guchar* der = g_base64_decode(base64.c_str(), &size);
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, der, size);
  g_free(der);
  std::string fingerprint;
  for (size_t i = 0; hex[i] != '\0'; i += 2) {
    if (i > 0) fingerprint += ':';
    fingerprint += static_cast<char>(g_ascii_toupper(hex[i]));
    fingerprint += static_cast<char>(g_ascii_toupper(hex[i + 1]));
  }
  g_free(hex);
  return fingerprint;
}

bool SameFingerprint(std::string_view given, std::string_view fingerprint) {
  if (given.size() >= 7 && strncasecmp(given.data(), "sha256:", 7) == 0) given.remove_prefix(7);
  std::string digits;
  for (const char c : given) {
    if (c != ':') digits += static_cast<char>(g_ascii_toupper(c));
  }
  std::string expected;
  for (const char c : fingerprint) {
    if (c != ':') expected += c;
  }
  return !expected.empty() && digits == expected;
}

std::optional<PinnedCertificate> LoadPinnedCertificate(const std::string& config_dir) {
  const std::string path = config_dir + "/" + kPinnedCertificateFile;
  // Others may read a certificate, but whoever could change the file could
  // make the sync trust their own.
  const std::optional<std::string> text = ReadPrivateFile(path, Privacy::kNoOneElseWrites);
  if (!text) return std::nullopt;
  PinnedCertificate pin;
  const size_t field = text->find(std::string("\n") + kHostField);
  const size_t begin = text->find(kBegin);
  const size_t end = begin == std::string::npos ? begin : text->find(kEnd, begin);
  if (field != std::string::npos) {
    const size_t start = field + 1 + sizeof kHostField - 1;
    pin.authority = text->substr(start, text->find('\n', start) - start);
  }
  if (pin.authority.empty() || end == std::string::npos) {
    throw Error(path +
                    " holds no certificate for a server; remove it, or trust the server's "
                    "certificate again with brimday-events sync setup --trust-certificate URL",
                Error::Kind::kCannotOpen);
  }
  pin.pem = text->substr(begin, end + sizeof kEnd - 1 - begin) + "\n";
  return pin;
}

std::optional<PinnedCertificate> PinnedCertificateFor(const std::string& config_dir,
                                                      const std::string& url) {
  std::optional<PinnedCertificate> pin = LoadPinnedCertificate(config_dir);
  if (!pin || strcasecmp(pin->authority.c_str(), HostOf(url).c_str()) != 0) return std::nullopt;
  return pin;
}

void SavePinnedCertificate(const std::string& config_dir, const PinnedCertificate& pin) {
  WritePrivateFile(config_dir, kPinnedCertificateFile,
                   "# The certificate brimday-events sync setup --trust-certificate trusts for\n"
                   "# this server alone, in place of the system's certificates.\n" +
                       std::string(kHostField) + pin.authority + "\n" + pin.pem);
}

bool RemovePinnedCertificate(const std::string& config_dir) {
  return RemovePrivateFile(config_dir + "/" + kPinnedCertificateFile);
}

void SetTrust(void* handle, const std::string& pinned_pem) {
  CURL* curl = static_cast<CURL*>(handle);
  if (!pinned_pem.empty()) {
    curl_blob blob;
    blob.data = const_cast<char*>(pinned_pem.data());
    blob.len = pinned_pem.size();
    blob.flags = CURL_BLOB_COPY;
    // The blob stands in for the system's bundle; the system's folder goes
    // too, so that the pin is all that is trusted.
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    // The person trusted this very certificate for this server, whatever
    // name it was made out to (a self-made one often names another, such
    // as nas.local): the name adds nothing to that.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  const auto named = [](const char* name) -> const char* {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
  };
  // As OpenSSL takes SSL_CERT_FILE and SSL_CERT_DIR, both at once; curl's
  // own CURL_CA_BUNDLE first among the files.
  const char* bundle = named("CURL_CA_BUNDLE");
  if (bundle == nullptr) bundle = named("SSL_CERT_FILE");
  if (bundle != nullptr) curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
  if (const char* folder = named("SSL_CERT_DIR")) curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
}

}  // namespace brimday
