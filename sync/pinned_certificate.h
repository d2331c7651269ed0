#ifndef BRIMDAY_SYNC_PINNED_CERTIFICATE_H_
#define BRIMDAY_SYNC_PINNED_CERTIFICATE_H_

// A self-hosted server's own certificate, which no authority the system
// knows has signed, trusted for that server alone once the person has
// checked its fingerprint (brimday-events sync setup --trust-certificate).
// The pin is kept beside the setup in the config folder (mode 0600, as
// private_file.h writes), and every later sync to that host trusts it, and
// only it, in place of the system's certificates; any other host is
// verified as before.
//
// Errors are brimday::Error with the sentence a person reads.

#include <optional>
#include <string>
#include <string_view>

namespace brimday {

// A server's certificate as a person checks it.
struct ServerCertificate {
  std::string pem;          // the certificate itself, PEM
  std::string fingerprint;  // SHA-256 of its DER form, "AB:01:...", 32 bytes
  std::string subject;      // as OpenSSL writes a name: "CN=nas.example.org"
  std::string issuer;
  std::string valid_from;  // as OpenSSL writes a time
  std::string valid_until;
  bool trusted_by_system = false;  // verified without any pin
};

// Connects to the https:// URL's server and reads its certificate through
// the TLS handshake alone: no HTTP request, no login, nothing of the
// person's is sent. Throws Error when the server cannot be reached, speaks
// no TLS, or url is not https (kInvalidInput).
ServerCertificate FetchServerCertificate(const std::string& url);

// The SHA-256 fingerprint of a PEM certificate, as ServerCertificate gives
// it. Throws Error (kInvalidInput) for text that holds no certificate.
std::string FingerprintOf(std::string_view pem);

// Whether given names fingerprint: its hex digits in either case, with or
// without the colons, after an optional "SHA256:" (as ssh writes one).
bool SameFingerprint(std::string_view given, std::string_view fingerprint);

// A certificate pinned for one server.
struct PinnedCertificate {
  std::string authority;  // host[:port], as HostOf (sync_settings.h) gives it
  std::string pem;
};

// The pin in config_dir; std::nullopt when there is none. Throws Error when
// the file is refused (see ReadPrivateFile) or holds no pin.
std::optional<PinnedCertificate> LoadPinnedCertificate(const std::string& config_dir);

// The pin in config_dir for the server of url (a URL CheckCollectionUrl
// takes); std::nullopt when there is none, or it is for another server.
std::optional<PinnedCertificate> PinnedCertificateFor(const std::string& config_dir,
                                                      const std::string& url);

// Keeps pin in config_dir in place of any other, atomically (0600).
void SavePinnedCertificate(const std::string& config_dir, const PinnedCertificate& pin);

// Removes the pin; true when there was one.
bool RemovePinnedCertificate(const std::string& config_dir);

// The file name of the pin in the config folder.
inline constexpr char kPinnedCertificateFile[] = "sync-certificate.pem";

// Sets which certificates the libcurl handle curl trusts: pinned_pem alone
// when it is not empty; else the system's, in place of which the
// environment may name others as OpenSSL and the curl program read it
// (libcurl itself reads none of it): the bundle CURL_CA_BUNDLE names, else
// the one SSL_CERT_FILE names, and the folder SSL_CERT_DIR names.
void SetTrust(void* curl, const std::string& pinned_pem);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_PINNED_CERTIFICATE_H_
