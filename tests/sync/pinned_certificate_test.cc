// The pin of a server's own certificate: its fingerprint, its file, and
// which server it is for.
#include "sync/pinned_certificate.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "sync/private_file.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/setup_test_util.h"

namespace brimday {
namespace {

// A certificate made by openssl req -x509 for CN=nas.example.org, and its
// SHA-256 fingerprint as openssl x509 -fingerprint -sha256 gives it.
constexpr char kPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBiDCCAS+gAwIBAgIUZdtwgTDuEouuVM+OtHmkBx378tIwCgYIKoZIzj0EAwIw\n"
    "GjEYMBYGA1UEAwwPbmFzLmV4YW1wbGUub3JnMB4XDTI3MDEwNDIwNDMzNloXDTM3\n"
    "MDEwMTIwNDMzNlowGjEYMBYGA1UEAwwPbmFzLmV4YW1wbGUub3JnMFkwEwYHKoZI\n"
    "zj0CAQYIKoZIzj0DAQcDQgAEJcH8XLiVcTUqoV/Gr01hLfhCXaA52El6WitPB6qH\n"
    "YEaR+PLIX1mD/aZ3TknKyGO5wo/Yei+D6GQ4q8GSaBG7/6NTMFEwHQYDVR0OBBYE\n"
    "FI2FW+LAd2BMoMXFy2uj9jYnHeZSMB8GA1UdIwQYMBaAFI2FW+LAd2BMoMXFy2uj\n"
    "9jYnHeZSMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgcyIAsZg7\n"
    "aKBKj51UHlEb/Gm2rY65Hz1MB2CKx8xSRCsCIBCUEIqekzNhRIk3UOjGsCtmEtTW\n"
    "hIvqwTETCHP0VwMU\n"
    "-----END CERTIFICATE-----\n";
constexpr char kFingerprint[] =
    "12:EA:BF:37:68:D2:97:6A:FE:4B:C7:78:CB:FD:40:4C:92:E0:07:61:E1:88:AB:40:85:21:EA:FC:D2:50:"
    "22:3F";

TEST(PinnedCertificate, FingerprintAsOpensslGivesIt) {
  EXPECT_EQ(kFingerprint, FingerprintOf(kPem));
  EXPECT_EQ(kFingerprint, FingerprintOf(std::string("junk before\n") + kPem));
  EXPECT_THROW(FingerprintOf("no certificate"), Error);
}

TEST(PinnedCertificate, AFingerprintAsAPersonMayWriteIt) {
  static const struct {
    const char* given;
    bool same;
  } cases[] = {
      {kFingerprint, true},
      {"12eabf3768d2976afe4bc778cbfd404c92e00761e188ab408521eafcd250223f", true},
      {"SHA256:12:EA:BF:37:68:D2:97:6A:FE:4B:C7:78:CB:FD:40:4C:92:E0:07:61:E1:88:AB:40:85:21:EA:"
       "FC:D2:50:22:3F",
       true},
      {"12:EA:BF:37:68:D2:97:6A:FE:4B:C7:78:CB:FD:40:4C:92:E0:07:61:E1:88:AB:40:85:21:EA:FC:D2:50:"
       "22:3E",
       false},
      {"12:EA:BF", false},
      {"", false},
      {"true", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, SameFingerprint(c.given, kFingerprint)) << c.given;
  }
}

class PinFile : public ::testing::Test {
 protected:
  std::string Config() const { return dir_.File("config/brimday"); }
  test::TempDir dir_;
};

TEST_F(PinFile, KeptForItsServerAloneAndRemoved) {
  EXPECT_FALSE(LoadPinnedCertificate(Config()));
  SavePinnedCertificate(Config(), {"nas.example.org:8443", kPem});
  EXPECT_EQ(0600u, test::Mode(Config() + "/" + kPinnedCertificateFile));
  const std::optional<PinnedCertificate> pin = LoadPinnedCertificate(Config());
  ASSERT_TRUE(pin);
  EXPECT_EQ("nas.example.org:8443", pin->authority);
  EXPECT_EQ(kPem, pin->pem);
  static const struct {
    const char* url;
    bool pinned;
  } cases[] = {
      {"https://nas.example.org:8443/dav/ann/calendar/", true},
      {"https://NAS.example.org:8443/other/", true},
      {"https://nas.example.org/dav/ann/calendar/", false},
      {"https://nas.example.org:8444/dav/ann/calendar/", false},
      {"https://cloud.example.org:8443/dav/ann/calendar/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pinned, PinnedCertificateFor(Config(), c.url).has_value()) << c.url;
  }
  EXPECT_TRUE(RemovePinnedCertificate(Config()));
  EXPECT_FALSE(RemovePinnedCertificate(Config()));
  EXPECT_FALSE(LoadPinnedCertificate(Config()));
}

TEST_F(PinFile, OneThatHoldsNoPinIsRefused) {
  WritePrivateFile(Config(), kPinnedCertificateFile, "host nas.example.org\n");
  try {
    LoadPinnedCertificate(Config());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(Config() + "/" + kPinnedCertificateFile +
                  " holds no certificate for a server; remove it, or trust the server's "
                  "certificate again with brimday-events sync setup --trust-certificate URL",
              std::string(e.what()));
  }
}

}  // namespace
}  // namespace brimday
