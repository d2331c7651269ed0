// The sync setup: where it lives, which URLs it takes, and the private
// files it and the password file are kept in.
#include "sync/sync_settings.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "sync/private_file.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/setup_test_util.h"

namespace brimday {
namespace {

TEST(ConfigDirectory, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/config", "/home/ann", "/config/brimday"},
      {"/config/", "/home/ann", "/config/brimday"},
      {nullptr, "/home/ann", "/home/ann/.config/brimday"},
      {"", "/home/ann/", "/home/ann/.config/brimday"},
      {"relative", "/home/ann", "/home/ann/.config/brimday"},
      {"/", nullptr, "/brimday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.folder, ConfigDirectory(c.xdg, c.home))
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  EXPECT_THROW(ConfigDirectory(nullptr, "home"), Error);
}

TEST(CheckCollectionUrl, TakesHttpsAndPlainHttpOnlyToThisMachine) {
  const char* taken[] = {
      "https://cal.example.org/dav/ann/birthdays/",
      "HTTPS://cal.example.org:8443/dav/",
      "https://[2001:db8::1]/cal/",
      "http://127.0.0.1:5232/ann/cal/",
      "http://127.3.4.5/cal/",
      "http://localhost/cal/",
      "http://LocalHost:8080/",
      "http://[::1]:5232/ann/cal/",
  };
  for (const char* url : taken) EXPECT_NO_THROW(CheckCollectionUrl(url)) << url;

  struct Refused {
    const char* url;
    const char* message;
  };
  const Refused refused[] = {
      {"http://cal.example.org/dav/",
       "plain http:// is refused for cal.example.org: the password and the events would cross "
       "the network unencrypted; give https://cal.example.org/dav/ (http:// only to this "
       "machine)"},
      {"http://10.0.0.2:5232/cal/",
       "plain http:// is refused for 10.0.0.2:5232: the password and the events would cross the "
       "network unencrypted; give https://10.0.0.2:5232/cal/ (http:// only to this machine)"},
      // A name that merely starts like a loopback address is another host.
      {"http://127.0.0.1.example.org/",
       "plain http:// is refused for 127.0.0.1.example.org: the password and the events would "
       "cross the network unencrypted; give https://127.0.0.1.example.org/ (http:// only to "
       "this machine)"},
      {"http://localhost.example.org/",
       "plain http:// is refused for localhost.example.org: the password and the events would "
       "cross the network unencrypted; give https://localhost.example.org/ (http:// only to "
       "this machine)"},
      {"ftp://cal.example.org/",
       "ftp://cal.example.org/ is not an https:// URL; give the calendar's address as "
       "https://..."},
      {"cal.example.org/dav",
       "cal.example.org/dav is not an https:// URL; give the calendar's address as https://..."},
      {"https:///dav/", "https:///dav/ names no server"},
      {"https://cal.example.org:99999/", "https://cal.example.org:99999/ has a bad port: 99999"},
      {"https://cal.example.org:x/", "https://cal.example.org:x/ has a bad port: x"},
      {"https://cal.example.org/my calendar/",
       "the calendar's URL holds a space or a control character"},
      {"", "the calendar's URL is empty"},
  };
  for (const Refused& r : refused) {
    try {
      CheckCollectionUrl(r.url);
      ADD_FAILURE() << "taken: " << r.url;
    } catch (const Error& e) {
      EXPECT_EQ(r.message, std::string(e.what())) << r.url;
      EXPECT_EQ(Error::Kind::kInvalidInput, e.kind()) << r.url;
    }
  }
}

// What stands before the '@' may be a password: the message never repeats it.
TEST(CheckCollectionUrl, ACredentialInTheUrlIsRefusedWithoutRepeatingIt) {
  for (const char* url : {"https://ann:hunter2@cal.example.org/dav/", "https://hunter2@cal/",
                          "http://ann:hunter2@127.0.0.1:5232/"}) {
    try {
      CheckCollectionUrl(url);
      ADD_FAILURE() << "taken: " << url;
    } catch (const Error& e) {
      EXPECT_EQ(
          "the calendar's URL holds a user name or password; give the user with --user NAME "
          "(the password is asked for)",
          std::string(e.what()));
      EXPECT_EQ(std::string::npos, std::string(e.what()).find("hunter2"));
    }
  }
}

TEST(CheckUserName, RefusesWhatALoginCannotCarry) {
  EXPECT_NO_THROW(CheckUserName("ann"));
  EXPECT_NO_THROW(CheckUserName("ann@example.org"));
  EXPECT_NO_THROW(CheckUserName(""));
  EXPECT_THROW(CheckUserName("ann:x"), Error);
  EXPECT_THROW(CheckUserName("ann\nurl=https://evil.example/"), Error);
}

class SyncSettingsTest : public ::testing::Test {
 protected:
  std::string Config() const { return dir_.File("config/brimday"); }
  std::string ConfFile() const { return Config() + "/sync.conf"; }

  SyncSettings Ann() const {
    return {"https://cal.example.org/dav/ann/birthdays/", "ann",
            "/home/ann/.local/share/brimday/Events.Dat"};
  }

  test::TempDir dir_;
};

TEST_F(SyncSettingsTest, ASavedSetupReadsBackAndIsPrivate) {
  EXPECT_FALSE(LoadSyncSettings(Config()));
  SaveSyncSettings(Config(), Ann());
  const std::optional<SyncSettings> loaded = LoadSyncSettings(Config());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Ann().url, loaded->url);
  EXPECT_EQ(Ann().user, loaded->user);
  EXPECT_EQ(Ann().event_file, loaded->event_file);
  EXPECT_EQ(0600u, test::Mode(ConfFile()));
  EXPECT_EQ(0700u, test::Mode(Config()));
  EXPECT_EQ(0700u, test::Mode(dir_.File("config")));
  EXPECT_EQ(std::vector<std::string>{"sync.conf"}, test::Names(Config()));

  SyncSettings no_login = Ann();
  no_login.user.clear();
  SaveSyncSettings(Config(), no_login);
  EXPECT_EQ("", LoadSyncSettings(Config())->user);
  EXPECT_TRUE(RemoveSyncSettings(Config()));
  EXPECT_FALSE(RemoveSyncSettings(Config()));
  EXPECT_FALSE(LoadSyncSettings(Config()));
}

TEST_F(SyncSettingsTest, AFieldThatCannotBeKeptWritesNothing) {
  SaveSyncSettings(Config(), Ann());
  const std::string before = test::ReadBytes(ConfFile());
  SyncSettings bad[4] = {Ann(), Ann(), Ann(), Ann()};
  bad[0].url = "http://cal.example.org/";
  bad[1].user = "ann\nfile=/tmp/other";
  bad[2].event_file = "Events.Dat";
  bad[3].event_file = "/home/ann/a\nb/Events.Dat";
  for (const SyncSettings& s : bad) {
    EXPECT_THROW(SaveSyncSettings(Config(), s), Error) << s.user << s.event_file;
    EXPECT_EQ(before, test::ReadBytes(ConfFile()));
  }
}

// The folder is Brimday's own: a looser mode is made private again.
TEST_F(SyncSettingsTest, AnOpenFolderIsMadePrivate) {
  ASSERT_EQ(0, ::mkdir(dir_.File("config").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(Config().c_str(), 0755));
  SaveSyncSettings(Config(), Ann());
  EXPECT_EQ(0700u, test::Mode(Config()));
  EXPECT_EQ(0755u, test::Mode(dir_.File("config")));  // not Brimday's
}

TEST_F(SyncSettingsTest, AFileOthersMayChangeOrThatIsAnothersIsRefused) {
  SaveSyncSettings(Config(), Ann());
  ASSERT_EQ(0, ::chmod(ConfFile().c_str(), 0644));
  EXPECT_TRUE(LoadSyncSettings(Config()));  // only read by others: no secret in it
  ASSERT_EQ(0, ::chmod(ConfFile().c_str(), 0666));
  test::ExpectError(
      [&] { LoadSyncSettings(Config()); },
      ConfFile() + " is not used: others may change it (mode 0666); run brimday-events sync "
                   "setup again to write it anew");
  ASSERT_EQ(0, ::chmod(ConfFile().c_str(), 0600));
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(ConfFile().c_str(), 65534, 65534));
    test::ExpectError([&] { LoadSyncSettings(Config()); },
                      ConfFile() + " is not used: it belongs to another user; run "
                                   "brimday-events sync setup again to write it anew");
  }
  // Writing it anew mends it.
  SaveSyncSettings(Config(), Ann());
  EXPECT_TRUE(LoadSyncSettings(Config()));
}

TEST_F(SyncSettingsTest, ALinkInItsPlaceIsNeitherReadNorFollowedWhenWritten) {
  MakePrivateFolder(Config());
  const std::string elsewhere = dir_.File("elsewhere.conf");
  test::WriteBytes(elsewhere, "url=https://evil.example/\nfile=/tmp/Events.Dat\n");
  ASSERT_EQ(0, ::symlink(elsewhere.c_str(), ConfFile().c_str()));
  test::ExpectError([&] { LoadSyncSettings(Config()); },
                    ConfFile() + " is not used: it is a symbolic link; run brimday-events sync "
                                 "setup again to write it anew");
  SaveSyncSettings(Config(), Ann());
  EXPECT_EQ("url=https://evil.example/\nfile=/tmp/Events.Dat\n", test::ReadBytes(elsewhere));
  EXPECT_EQ(Ann().url, LoadSyncSettings(Config())->url);
}

TEST_F(SyncSettingsTest, AHalfSetupIsRefusedWithWhatToDo) {
  MakePrivateFolder(Config());
  WritePrivateFile(Config(), "sync.conf", "url=https://cal.example.org/\n");
  test::ExpectError([&] { LoadSyncSettings(Config()); },
                    ConfFile() +
                        " does not hold a sync setup Brimday can use (it names no calendar or "
                        "no event file); run brimday-events sync setup again");
}

// A write that fails half way (here: beyond the file size limit) leaves the
// old file byte for byte and no temporary file behind.
TEST_F(SyncSettingsTest, AFailedWriteLeavesTheOldFile) {
  SaveSyncSettings(Config(), Ann());
  const std::string before = test::ReadBytes(ConfFile());
  SyncSettings longer = Ann();
  longer.event_file = "/" + std::string(4000, 'x') + "/Events.Dat";
  {
    test::FileSizeLimit limit(1024);
    EXPECT_THROW(SaveSyncSettings(Config(), longer), Error);
  }
  EXPECT_EQ(before, test::ReadBytes(ConfFile()));
  EXPECT_EQ(std::vector<std::string>{"sync.conf"}, test::Names(Config()));
}

}  // namespace
}  // namespace brimday
