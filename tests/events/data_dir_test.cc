// The Brimday data folder: where it is, and how add creates it.

#include "events/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

// The first argument wins when it is an absolute path, with or without a slash at its end. Null,
// empty or relative, it gives way to the second, which gets .local/share/brimday added: an empty
// first and "/home/ann/" give "/home/ann/.local/share/brimday".
TEST(DataDirectory, FollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/data", "/home/ann", "/data/brimday"},
      {"/data/", "/home/ann", "/data/brimday"},
      {"/", "/home/ann", "/brimday"},
      {nullptr, "/home/ann", "/home/ann/.local/share/brimday"},
      {"", "/home/ann/", "/home/ann/.local/share/brimday"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/brimday"},
      {"/data", nullptr, "/data/brimday"},
      {nullptr, "/", "/.local/share/brimday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.folder, DataDirectory(c.xdg, c.home))
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  // With no absolute path in either argument there is nothing to build on, so the call raises
  // Error instead of returning a path relative to the working directory.
  EXPECT_THROW(DataDirectory(nullptr, nullptr), Error);
  EXPECT_THROW(DataDirectory("data", "home"), Error);
}

class DataDirectoryCreationTest : public ::testing::Test {
 protected:
  bool IsDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // A path that stat cannot read gives 0, which matches neither mode expected below. The mask
  // drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  unsigned Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  test::TempDir dir_;
};

TEST_F(DataDirectoryCreationTest, KeptFoldersArePrivate) {
  const std::string folder = dir_.File("a/b/brimday");
  {
    // The inner block ends the object before the checks, since its destructor is what takes back
    // folders that were not kept.
    DataDirectoryCreation creation(folder);
    creation.Keep();
  }
  EXPECT_TRUE(IsDir(folder));
  EXPECT_EQ(0700u, Mode(dir_.File("a")));
  EXPECT_EQ(0700u, Mode(folder));
  // Already there: nothing changes, nothing is taken back.
  ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
  { DataDirectoryCreation again(folder); }
  EXPECT_EQ(0755u, Mode(folder));
}

TEST_F(DataDirectoryCreationTest, NotKeptTakesBackOnlyEmptyFoldersItMade) {
  ASSERT_EQ(0, ::mkdir(dir_.File("a").c_str(), 0755));
  { DataDirectoryCreation creation(dir_.File("a/b/brimday")); }
  EXPECT_FALSE(IsDir(dir_.File("a/b")));
  EXPECT_TRUE(IsDir(dir_.File("a")));  // was there before

  {
    DataDirectoryCreation creation(dir_.File("a/b/brimday"));
    // This file makes the innermost folder non-empty, so the destructor has to leave it and its
    // parents in place.
    test::WriteBytes(dir_.File("a/b/brimday/Events.Dat"), "");
  }
  EXPECT_EQ("", test::ReadBytes(dir_.File("a/b/brimday/Events.Dat")));
}

TEST_F(DataDirectoryCreationTest, AFileInTheWayIsAnErrorAndLeavesNothingNew) {
  test::WriteBytes(dir_.File("plain"), "x");
  try {
    DataDirectoryCreation creation(dir_.File("plain/brimday"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ("cannot create the folder " + dir_.File("plain") +
                  ": a file of that name is in the way",
              std::string(e.what()));
  }
  EXPECT_EQ("x", test::ReadBytes(dir_.File("plain")));
  // A later step failing takes back the folders made before it.
  EXPECT_THROW(DataDirectoryCreation(dir_.File("new/" + std::string(300, 'n'))), Error);
  // A name of 300 bytes is over the usual limit of 255, so "new" is made and the next step fails.
  // The destructor does not run for an object whose constructor throws, so the constructor has to
  // clean up on its way out.
  EXPECT_FALSE(IsDir(dir_.File("new")));

  // The same obstacle one level down, below a folder that already exists.
  ASSERT_EQ(0, ::mkdir(dir_.File("a").c_str(), 0700));
  test::WriteBytes(dir_.File("a/plain"), "x");
  try {
    DataDirectoryCreation creation(dir_.File("a/plain/brimday"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ("cannot create the folder " + dir_.File("a/plain") +
                  ": a file of that name is in the way",
              std::string(e.what()));
  }
  EXPECT_EQ("x", test::ReadBytes(dir_.File("a/plain")));
}

}  // namespace
}  // namespace brimday
