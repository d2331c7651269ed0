// The password without a desktop secret store: a file for the user alone.
// (With a session bus, the companion's end-to-end tests.)
#include "sync/secret_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "sync/secret_service.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/setup_test_util.h"

namespace brimday {
namespace {

constexpr char kUrl[] = "https://cal.example.org/dav/ann/birthdays/";

class SecretFileTest : public ::testing::Test {
 protected:
  std::string Config() const { return dir_.File("config/brimday"); }
  std::string PasswordFile() const { return Config() + "/sync-password"; }

  test::TempDir dir_;
  // No session bus: neither an address nor a socket where one would be.
  test::EnvGuard no_address_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::EnvGuard no_runtime_bus_{"XDG_RUNTIME_DIR", dir_.path()};
  SecretStore store_{Config()};
};

TEST_F(SecretFileTest, WithoutASessionBusThePasswordGoesToAPrivateFile) {
  EXPECT_FALSE(store_.ServiceAvailable());
  EXPECT_FALSE(store_.Load(kUrl, "ann"));
  EXPECT_EQ(SecretPlace::kFile, store_.Store(kUrl, "ann", "hunter2 with spaces"));
  EXPECT_EQ(PasswordFile(), store_.FilePath());
  EXPECT_EQ(0600u, test::Mode(PasswordFile()));
  EXPECT_EQ(0700u, test::Mode(Config()));
  EXPECT_EQ(std::vector<std::string>{"sync-password"}, test::Names(Config()));
  EXPECT_EQ("hunter2 with spaces", store_.Load(kUrl, "ann").value_or("(none)"));

  // Kept for one collection and user: another asks in vain.
  EXPECT_FALSE(store_.Load(kUrl, "bob"));
  EXPECT_FALSE(store_.Load("https://other.example.org/", "ann"));

  EXPECT_EQ(SecretPlace::kFile, store_.Store(kUrl, "ann", "new"));
  EXPECT_EQ("new", store_.Load(kUrl, "ann").value_or("(none)"));
  EXPECT_TRUE(store_.Forget(kUrl, "ann"));
  EXPECT_FALSE(store_.Load(kUrl, "ann"));
  EXPECT_FALSE(store_.Forget(kUrl, "ann"));
}

TEST_F(SecretFileTest, AFileOthersMayReadOrThatIsAnothersIsRefused) {
  store_.Store(kUrl, "ann", "hunter2");
  struct Case {
    mode_t mode;
    const char* why;
  };
  const Case cases[] = {
      {0640, "others may read it (mode 0640), and it must be readable by you alone"},
      {0604, "others may read it (mode 0604), and it must be readable by you alone"},
      {0620, "others may change it (mode 0620)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, ::chmod(PasswordFile().c_str(), c.mode));
    test::ExpectError([&] { store_.Load(kUrl, "ann"); },
                      PasswordFile() + " is not used: " + c.why +
                          "; run brimday-events sync setup again to write it anew");
  }
  ASSERT_EQ(0, ::chmod(PasswordFile().c_str(), 0600));
  EXPECT_TRUE(store_.Load(kUrl, "ann"));
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(PasswordFile().c_str(), 65534, 65534));
    test::ExpectError([&] { store_.Load(kUrl, "ann"); },
                      PasswordFile() + " is not used: it belongs to another user; run "
                                       "brimday-events sync setup again to write it anew");
  }
  // Storing it again mends it, whatever stood there.
  store_.Store(kUrl, "ann", "hunter2");
  EXPECT_EQ("hunter2", store_.Load(kUrl, "ann").value_or("(none)"));
}

TEST_F(SecretFileTest, APasswordALoginCannotCarryIsRefusedAndNothingStored) {
  for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_THROW(store_.Store(kUrl, "ann", bad), Error);
  }
  EXPECT_TRUE(test::Names(Config()).empty());
}

TEST_F(SecretFileTest, AFailedWriteKeepsTheOldPassword) {
  store_.Store(kUrl, "ann", "old");
  {
    test::FileSizeLimit limit(64);
    EXPECT_THROW(store_.Store(kUrl, "ann", std::string(200, 'p')), Error);
  }
  EXPECT_EQ("old", store_.Load(kUrl, "ann").value_or("(none)"));
  EXPECT_EQ(std::vector<std::string>{"sync-password"}, test::Names(Config()));
}

// A Secret Service that answers from a map, counting how often its calls
// were had: SecretStore loads them (in brimday-events, a module with GIO)
// only when the password's file cannot answer.
struct FakeService {
  static int& Sources() {
    static int n = 0;
    return n;
  }
  static std::optional<std::string>& Kept() {
    static std::optional<std::string> kept;
    return kept;
  }
  static const SecretServiceCalls& Calls() {
    ++Sources();
    static const SecretServiceCalls calls{
        [] { return true; },
        [](const std::string&, const std::string&, const std::string& password, int) {
          Kept() = password;
        },
        [](const std::string&, const std::string&, int) { return Kept(); },
        [](const std::string&, const std::string&, int) {
          return Kept() ? PasswordKept::kSecretService : PasswordKept::kNowhere;
        },
        [](const std::string&, const std::string&, int) {
          const bool had = Kept().has_value();
          Kept().reset();
          return had;
        }};
    return calls;
  }
};

class SecretSourceTest : public ::testing::Test {
 protected:
  SecretSourceTest() {
    FakeService::Sources() = 0;
    FakeService::Kept().reset();
    UseSecretService(&FakeService::Calls);
  }
  ~SecretSourceTest() override { UseSecretService(nullptr); }
  std::string Config() const { return dir_.File("config/brimday"); }

  test::TempDir dir_;
  // A session bus's address is known, so the service may be asked.
  test::EnvGuard address_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.File("bus")};
};

TEST_F(SecretSourceTest, ThePasswordsFileAnswersWithoutTheService) {
  {
    test::EnvGuard no_address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    test::EnvGuard no_runtime_bus("XDG_RUNTIME_DIR", dir_.path());
    SecretStore store(Config());
    EXPECT_EQ(SecretPlace::kFile, store.Store(kUrl, "ann", "hunter2"));
  }
  SecretStore store(Config());
  EXPECT_EQ("hunter2", store.Load(kUrl, "ann").value_or("(none)"));
  EXPECT_EQ(PasswordKept::kFile, store.Where(kUrl, "ann"));
  EXPECT_EQ(0, FakeService::Sources());
}

TEST_F(SecretSourceTest, TheServiceIsHadOnceWhenTheFileCannotAnswer) {
  SecretStore store(Config());
  EXPECT_EQ(SecretPlace::kSecretService, store.Store(kUrl, "ann", "hunter2"));
  EXPECT_EQ(std::vector<std::string>{}, test::Names(Config()));
  EXPECT_EQ("hunter2", store.Load(kUrl, "ann").value_or("(none)"));
  EXPECT_EQ(PasswordKept::kSecretService, SecretStore(Config()).Where(kUrl, "ann"));
  EXPECT_TRUE(store.Forget(kUrl, "ann"));
  EXPECT_EQ(1, FakeService::Sources());
}

TEST_F(SecretSourceTest, WithoutASourceAskingTheServiceFails) {
  UseSecretService(nullptr);
  SecretStore store(Config());
  test::ExpectError([&] { store.Load(kUrl, "ann"); },
                    "the desktop's secret store cannot be asked: this program was built without "
                    "the means to");
}

}  // namespace
}  // namespace brimday
