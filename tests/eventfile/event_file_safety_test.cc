// The event file against what others on the machine may do to it: links
// planted in shared folders, files swapped while a check holds one, FIFOs,
// huge sparse files, zero bytes and the leftovers of killed saves.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/scramble.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

// Two unprivileged users: the one whose events these are, and another one
// on the same machine (a uid without a passwd entry).
constexpr uid_t kUser = 65534;
constexpr uid_t kOther = 4242;

// Runs f in a child process as uid (group uid, no other groups) and returns
// its exit status: f's result, 99 when the user could not be taken, 98 for
// an uncaught error. The child is killed after 10 seconds, so a hang fails
// the test instead of stopping the suite.
int As(uid_t uid, const std::function<int()>& f) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::alarm(10);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      _exit(99);
    }
    try {
      _exit(f());
    } catch (...) {
      _exit(98);
    }
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What an attempt ended with, as a child's exit status: 0 done, else the
// kind of its Error plus 10 (see ErrorCode).
int ErrorCode(const Error& e) { return 10 + static_cast<int>(e.kind()); }
int Code(Error::Kind kind) { return 10 + static_cast<int>(kind); }

// Opens path, puts text on its first line and saves.
int EditAndSave(const std::string& path, const std::string& text,
                EventFile::IfMissing if_missing = EventFile::IfMissing::kFail) {
  try {
    EventFile file(path, if_missing);
    WorkingCopy copy;
    file.Load(copy);
    if (copy.Count() == 0) copy.SetLines({text}, false);
    copy.Put(0, text);
    file.Save(copy);
    return 0;
  } catch (const Error& e) {
    return ErrorCode(e);
  }
}

class EventFileSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two unprivileged users";
    ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
    // A /tmp of our own: world-writable and sticky, owned by root.
    ASSERT_EQ(0, ::mkdir(shared_.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(shared_.c_str(), 01777));
    // The user's own folder, which the other user cannot enter.
    ASSERT_EQ(0, ::mkdir(home_.c_str(), 0700));
    ASSERT_EQ(0, ::chown(home_.c_str(), kUser, kUser));
    precious_ = home_ + "/.bashrc";
    WriteAs(kUser, precious_, "the user's own file\n");
  }

  // Writes a file as uid, so that uid owns it.
  static void WriteAs(uid_t uid, const std::string& path, const std::string& bytes) {
    ASSERT_EQ(0, As(uid,
                    [&] {
                      test::WriteBytes(path, bytes);
                      return 0;
                    }))
        << path;
  }
  static void LinkAs(uid_t uid, const std::string& target, const std::string& link) {
    ASSERT_EQ(0, As(uid, [&] { return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; }))
        << link;
  }
  static bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  test::TempDir dir_;
  const std::string shared_ = dir_.File("shared");
  const std::string home_ = dir_.File("home");
  std::string precious_;
  const std::string old_events_ = ScrambleLine("A") + "\r\n";
};

TEST_F(EventFileSafetyTest, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  static const struct {
    uid_t link_owner;
    bool followed;
  } cases[] = {{kUser, true}, {0, true}, {kOther, false}};
  for (const auto& c : cases) {
    const std::string link = shared_ + "/Events.Dat";
    const std::string target = home_ + "/events.real";
    WriteAs(kUser, target, old_events_);
    LinkAs(c.link_owner, target, link);

    const int result = As(kUser, [&] { return EditAndSave(link, "B"); });
    if (c.followed) {
      EXPECT_EQ(0, result) << c.link_owner;
      EXPECT_EQ(ScrambleLine("B") + "\r\n", test::ReadBytes(target)) << c.link_owner;
      EXPECT_TRUE(IsLink(link)) << "the link stays " << c.link_owner;
    } else {
      EXPECT_EQ(Code(Error::Kind::kCannotOpen), result) << c.link_owner;
      EXPECT_EQ(old_events_, test::ReadBytes(target)) << c.link_owner;
    }
    ::unlink(link.c_str());
  }
}

TEST_F(EventFileSafetyTest, APlantedLinkNeverLeadsASaveToAnotherFile) {
  const std::string link = shared_ + "/Events.Dat";
  LinkAs(kOther, precious_, link);
  EXPECT_EQ(Code(Error::Kind::kCannotOpen), As(kUser, [&] { return EditAndSave(link, "B"); }));
  EXPECT_EQ("the user's own file\n", test::ReadBytes(precious_));

  const int message = As(kUser, [&] {
    try {
      EventFile file(link);
      return 1;
    } catch (const Error& e) {
      return std::string(e.what()) == "Cannot open file " + link && e.error_number() == EACCES ? 0
                                                                                               : 2;
    }
  });
  EXPECT_EQ(0, message);
}

TEST_F(EventFileSafetyTest, NoFileIsCreatedThroughADanglingLinkInASharedFolder) {
  static const struct {
    uid_t owner;
    Error::Kind refused;  // another user's link is not even followed
  } cases[] = {{kOther, Error::Kind::kCannotOpen}, {kUser, Error::Kind::kCannotCreate}};
  for (const auto& c : cases) {
    const std::string link = shared_ + "/Events.Dat";
    const std::string target = home_ + "/made-by-the-link";
    LinkAs(c.owner, target, link);
    EXPECT_EQ(Code(c.refused),
              As(kUser, [&] { return EditAndSave(link, "B", EventFile::IfMissing::kCreate); }))
        << c.owner;
    EXPECT_FALSE(EventFileExists(target)) << c.owner;
    ::unlink(link.c_str());
  }
  // Elsewhere the user's own dangling link still makes its target.
  const std::string link = home_ + "/Events.Dat";
  LinkAs(kUser, "events.real", link);
  EXPECT_EQ(0, As(kUser, [&] { return EditAndSave(link, "B", EventFile::IfMissing::kCreate); }));
  EXPECT_EQ(ScrambleLine("B"), test::ReadBytes(home_ + "/events.real"));
  EXPECT_TRUE(IsLink(link));
}

TEST_F(EventFileSafetyTest, ALinkUsedAsAFolderInASharedFolderIsJudgedLikeOneNamingTheFile) {
  // The user's own folder holds the events; links lead there, or on to a
  // link the other user planted in the shared folder.
  const std::string events = home_ + "/private/Events.Dat";
  ASSERT_EQ(0, As(kUser, [&] { return ::mkdir((home_ + "/private").c_str(), 0700); }));
  const std::string plain = dir_.File("plain");  // root's, writable by root alone
  ASSERT_EQ(0, ::mkdir(plain.c_str(), 0755));
  struct Link {
    const char* name;    // in the test folder
    const char* target;  // a leading "/" stands for the test folder
    uid_t owner;
  };
  static const struct {
    Link links[2];
    const char* path;
    bool followed;
  } cases[] = {
      {{{"shared/d", "/home/private", kOther}}, "shared/d/Events.Dat", false},
      {{{"shared/d", "/home/private", kUser}}, "shared/d/Events.Dat", true},
      {{{"shared/d", "/home/private", 0}}, "shared/d/Events.Dat", true},  // the folder's owner
      {{{"shared/d", "../home/private", kOther}}, "shared/d/Events.Dat", false},
      {{{"shared/d", "/home", kOther}}, "shared/d/private/Events.Dat", false},
      {{{"shared/d", "/home/private", kOther}}, "shared/d/../private/Events.Dat", false},
      {{{"shared/d", "/home/private/", kOther}}, "shared//d//Events.Dat", false},
      // Outside a shared folder anyone's link is followed, as the kernel does.
      {{{"plain/d", "/home/private", kOther}}, "plain/d/Events.Dat", true},
      // The user's own links lead to the planted one, which is still judged.
      {{{"plain/via", "/shared", kUser}, {"shared/d", "/home/private", kOther}},
       "plain/via/d/Events.Dat",
       false},
      {{{"shared/mine", "d/", kUser}, {"shared/d", "/home/private", kOther}},
       "shared/mine/Events.Dat",
       false},
      {{{"shared/mine", "/shared/d/Events.Dat", kUser}, {"shared/d", "/home/private", kOther}},
       "shared/mine",
       false},
      {{{"shared/mine", "/plain/d", kUser}, {"plain/d", "/home/private", kOther}},
       "shared/mine/Events.Dat",
       true},
  };
  for (const auto& c : cases) {
    for (const Link& link : c.links) {
      if (link.name == nullptr) continue;
      const std::string target = link.target[0] == '/' ? dir_.path() + link.target : link.target;
      const std::string at = dir_.File(link.name);
      ASSERT_EQ(0, ::symlink(target.c_str(), at.c_str())) << at;
      ASSERT_EQ(0, ::lchown(at.c_str(), link.owner, link.owner)) << at;
    }
    const std::string path = dir_.File(c.path);

    // An event file there is rewritten, or left byte for byte.
    WriteAs(kUser, events, old_events_);
    const int rewritten = As(kUser, [&] { return EditAndSave(path, "B"); });
    EXPECT_EQ(c.followed ? 0 : Code(Error::Kind::kCannotOpen), rewritten) << c.path;
    EXPECT_EQ(c.followed ? ScrambleLine("B") + "\r\n" : old_events_, test::ReadBytes(events))
        << c.path;
    if (!c.followed) {
      // Reading is refused alike, saying which file and why.
      const int reason = As(kUser, [&] {
        try {
          WorkingCopy copy;
          ReadEventFile(path, copy);
          return 1;
        } catch (const Error& e) {
          return std::string(e.what()) == "Cannot open file " + path && e.error_number() == EACCES
                     ? 0
                     : 2;
        }
      });
      EXPECT_EQ(0, reason) << c.path;
    }

    // A missing one is made there, or nowhere.
    ASSERT_EQ(0, ::unlink(events.c_str()));
    const int created =
        As(kUser, [&] { return EditAndSave(path, "B", EventFile::IfMissing::kCreate); });
    EXPECT_EQ(c.followed ? 0 : Code(Error::Kind::kCannotOpen), created) << c.path;
    EXPECT_EQ(c.followed, EventFileExists(events)) << c.path;

    ::unlink(events.c_str());
    for (const Link& link : c.links) {
      if (link.name != nullptr) ::unlink(dir_.File(link.name).c_str());
    }
  }
}

// Opens path as the user and loads it; then lets meanwhile() run (as the
// other user or as the test) while the file is held, as while a notice is
// open; then saves. Returns the save's result as EditAndSave does.
int SaveAfter(const std::string& path, const std::function<void()>& meanwhile) {
  int ready[2];
  int go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
  const pid_t user = ::fork();
  if (user < 0) return -1;
  if (user == 0) {
    _exit(As(kUser, [&] {
      try {
        EventFile file(path);
        WorkingCopy copy;
        file.Load(copy);
        copy.Put(0, "written by the user");
        char byte = 0;
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) return 97;
        file.Save(copy);
        return 0;
      } catch (const Error& e) {
        return e.error_number() == ESTALE ? ErrorCode(e) + 100 : ErrorCode(e);
      }
    }));
  }
  char byte = 0;
  if (::read(ready[0], &byte, 1) == 1) meanwhile();
  if (::write(go[1], &byte, 1) != 1) return -1;
  int status = 0;
  ::waitpid(user, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EventFileSafetyTest, AFileSwappedForALinkWhileHeldIsNotReplaced) {
  // The other user made the event file the user works on, in a shared
  // folder, and swaps it for a link to the user's own file meanwhile.
  const std::string path = shared_ + "/Events.Dat";
  WriteAs(kOther, path, old_events_);
  ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
  const int result = SaveAfter(path, [&] {
    EXPECT_EQ(0, As(kOther, [&] {
                const std::string planted = shared_ + "/planted";
                return ::symlink(precious_.c_str(), planted.c_str()) == 0 &&
                               ::rename(planted.c_str(), path.c_str()) == 0
                           ? 0
                           : 1;
              }));
  });
  EXPECT_EQ(Code(Error::Kind::kCannotCreate) + 100, result);
  EXPECT_EQ("the user's own file\n", test::ReadBytes(precious_));
  EXPECT_TRUE(IsLink(path));
}

TEST_F(EventFileSafetyTest, AFolderMovedWhileHeldDoesNotRedirectTheSave) {
  const std::string folder = home_ + "/events";
  ASSERT_EQ(0, As(kUser, [&] { return ::mkdir(folder.c_str(), 0700); }));
  const std::string path = folder + "/Events.Dat";
  WriteAs(kUser, path, old_events_);
  const std::string other_file = ScrambleLine("another file") + "\r\n";
  const int result = SaveAfter(path, [&] {
    EXPECT_EQ(0, As(kUser, [&] {
                return ::rename(folder.c_str(), (home_ + "/moved").c_str()) == 0 &&
                               ::mkdir(folder.c_str(), 0700) == 0
                           ? 0
                           : 1;
              }));
    WriteAs(kUser, path, other_file);
  });
  EXPECT_EQ(Code(Error::Kind::kCannotCreate) + 100, result);
  EXPECT_EQ(other_file, test::ReadBytes(path));
  EXPECT_EQ(old_events_, test::ReadBytes(home_ + "/moved/Events.Dat"));
}

TEST_F(EventFileSafetyTest, ANameGivenToAFolderOrAFifoWhileHeldIsRefusedAsReplaced) {
  // The other user made the event file the user works on, in a shared
  // folder, and meanwhile puts a folder or a FIFO of theirs, which the user
  // may not write, at its name: the file was replaced, not made read-only.
  const std::string path = shared_ + "/Events.Dat";
  const std::string moved = shared_ + "/moved";
  for (const bool folder : {true, false}) {
    WriteAs(kOther, path, old_events_);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
    const int result = SaveAfter(path, [&] {
      EXPECT_EQ(0, As(kOther, [&] {
                  if (::rename(path.c_str(), moved.c_str()) != 0) return 1;
                  return (folder ? ::mkdir(path.c_str(), 0755) : ::mkfifo(path.c_str(), 0644));
                }));
    });
    EXPECT_EQ(Code(Error::Kind::kCannotCreate) + 100, result) << (folder ? "folder" : "FIFO");
    EXPECT_EQ(old_events_, test::ReadBytes(moved));
    ASSERT_EQ(0, folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str()));
  }
}

TEST_F(EventFileSafetyTest, ASaveRemovesTheLeftoversOfKilledSavesAndNothingElse) {
  const std::string path = home_ + "/Events.Dat";
  WriteAs(kUser, path, old_events_);
  enum Setup { kLeftOver, kYoung, kOthers, kLocked, kTwoNames, kFolder, kLink };
  static const struct {
    const char* name;
    Setup setup;
    bool removed;
  } cases[] = {
      // What a killed save leaves: a name of its own form, the user's
      // regular file, written a while ago, held by nobody.
      {".Events.Dat.brimday-save-aB3xY9", kLeftOver, true},
      {".Events.Dat.brimday-save-000000", kLeftOver, true},
      // The user's own files, with names like it.
      {".Events.Dat.backup", kLeftOver, false},
      {".Events.Dat.2026-1", kLeftOver, false},
      {".Events.Dat.aB3xY9", kLeftOver, false},  // as earlier versions named theirs
      {".Events.Dat.brimday-save-aB3xY", kLeftOver, false},
      {".Events.Dat.brimday-save-aB3xY90", kLeftOver, false},
      {".Events.Dat.brimday-save-aB3-Y9", kLeftOver, false},
      {".Events.Dat.brimday-save-aB3x\xc3\xa9", kLeftOver, false},
      {".Events.Dat.brimday-save-aB3xY9~", kLeftOver, false},
      {".Events.Dat.Brimday-save-aB3xY9", kLeftOver, false},
      {"Events.Dat.brimday-save-aB3xY9", kLeftOver, false},
      {".Other.Dat.brimday-save-aB3xY9", kLeftOver, false},
      {".Events.Dat.brimday-save-aB3xY9.Events.Dat.brimday-save-aB3xY9", kLeftOver, false},
      // Names of the form, but no killed save's files.
      {".Events.Dat.brimday-save-young1", kYoung, false},  // written just now
      {".Events.Dat.brimday-save-others", kOthers, false},
      {".Events.Dat.brimday-save-locked", kLocked, false},  // a save still writing it
      {".Events.Dat.brimday-save-linked", kTwoNames, false},
      {".Events.Dat.brimday-save-folder", kFolder, false},
      {".Events.Dat.brimday-save-symlnk", kLink, false},
  };
  const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  std::string locked;
  for (const auto& c : cases) {
    const std::string file = home_ + "/" + c.name;
    switch (c.setup) {
      case kFolder:
        ASSERT_EQ(0, As(kUser, [&] { return ::mkdir(file.c_str(), 0700); })) << c.name;
        break;
      case kLink:
        LinkAs(kUser, precious_, file);
        break;
      default:
        WriteAs(kUser, file, "partial");
    }
    if (c.setup == kOthers) {
      ASSERT_EQ(0, ::chown(file.c_str(), kOther, kOther));
    }
    if (c.setup == kTwoNames) {
      ASSERT_EQ(0, ::link(file.c_str(), (home_ + "/kept").c_str()));
    }
    if (c.setup == kLocked) locked = file;
    if (c.setup != kYoung) {
      ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), an_hour_ago, AT_SYMLINK_NOFOLLOW)) << c.name;
    }
  }

  // A save still writing holds its temporary file locked.
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = ::open(locked.c_str(), O_RDONLY);
    char byte = 0;
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, ::read(ready[0], &byte, 1));

  EXPECT_EQ(0, As(kUser, [&] { return EditAndSave(path, "B"); }));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  for (const auto& c : cases) {
    struct stat st;
    EXPECT_EQ(!c.removed, ::lstat((home_ + "/" + c.name).c_str(), &st) == 0) << c.name;
  }
  EXPECT_EQ("the user's own file\n", test::ReadBytes(precious_));
  EXPECT_EQ(ScrambleLine("B") + "\r\n", test::ReadBytes(path));
}

// Tests that need no second user.
class EventFileKindsTest : public testing::Test {
 protected:
  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
};

// The kind of the Error opening path raises, from a child that a hang
// cannot stop (-1 when it opened, -2 when it hung).
int OpenError(const std::function<void()>& open) {
  const pid_t child = ::fork();
  if (child < 0) return -3;
  if (child == 0) {
    ::alarm(5);
    try {
      open();
      _exit(0);
    } catch (const Error& e) {
      _exit(ErrorCode(e));
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 0 ? -1 : WEXITSTATUS(status);
}

TEST_F(EventFileKindsTest, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(0, ::mkfifo(path_.c_str(), 0600));
  EXPECT_TRUE(EventFileExists(path_)) << "a FIFO is reported, not passed over as missing";
  const int not_regular = Code(Error::Kind::kNotRegularFile);
  EXPECT_EQ(not_regular, OpenError([&] { EventFile file(path_); }));
  EXPECT_EQ(not_regular, OpenError([&] { EventFile file(path_, EventFile::IfMissing::kCreate); }));
  EXPECT_EQ(not_regular, OpenError([&] {
              WorkingCopy copy;
              ReadEventFile(path_, copy);
            }));
  try {
    EventFile file(path_);
  } catch (const Error& e) {
    EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
  }
}

TEST_F(EventFileKindsTest, ASymbolicLinkLoopIsReportedAsOne) {
  ASSERT_EQ(0, ::symlink("Events.Dat", path_.c_str()));
  EXPECT_TRUE(EventFileExists(path_)) << "a loop is no missing file";
  for (bool read_only : {false, true}) {
    try {
      WorkingCopy copy;
      if (read_only) {
        ReadEventFile(path_, copy);
      } else {
        EventFile file(path_);
      }
      ADD_FAILURE() << "opened a loop";
    } catch (const Error& e) {
      EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
      EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
      EXPECT_EQ(ELOOP, e.error_number()) << read_only;
    }
  }
}

TEST_F(EventFileKindsTest, TheBytesFromTheFirstZeroByteOnSurviveEverySave) {
  const std::string a = ScrambleLine("A");
  const std::string b = ScrambleLine("B");
  static const struct {
    std::string text;  // before the zero byte
    std::string tail;  // from it on
    int zero_line;
  } cases[] = {
      {"", std::string("\0", 1), 1},
      {"", std::string("\0\0\r\nx\0", 6), 1},
      {ScrambleLine("A") + "\r\n" + ScrambleLine("B"), std::string("\0rest\r\nof it", 11), 2},
      {ScrambleLine("A") + "\r\n", std::string("\0\r\n", 3), 2},
      {ScrambleLine("A") + "\n" + ScrambleLine("B") + "\r", std::string("\0\xff\r", 3), 3},
  };
  for (const auto& c : cases) {
    test::WriteBytes(path_, c.text + c.tail);
    EventFile file(path_);
    WorkingCopy copy;
    file.Load(copy);
    EXPECT_EQ(c.zero_line, copy.ZeroByteLine()) << testing::PrintToString(c.text);
    file.Save(copy);
    WorkingCopy normal;
    normal.SetText(c.text);
    EXPECT_EQ(normal.Text() + c.tail, test::ReadBytes(path_)) << testing::PrintToString(c.text);

    // Changes to the text leave the tail as it was, save after save.
    copy.Put(0, "changed");
    file.Save(copy);
    copy.SetLines({"one", "two"}, true);
    file.Save(copy);
    EXPECT_EQ(ScrambleLine("one") + "\r\n" + ScrambleLine("two") + "\r\n" + c.tail,
              test::ReadBytes(path_))
        << testing::PrintToString(c.text);
  }
}

TEST_F(EventFileKindsTest, AHugeSparseFileCostsOnlyItsText) {
#if defined(__SANITIZE_ADDRESS__)
  // The loader reserves address space for the file's size and touches only
  // what the text uses; AddressSanitizer writes shadow for the whole
  // reservation, so the peak measured here would be its own, not ours.
  GTEST_SKIP() << "peak memory is not ours to measure under AddressSanitizer";
#endif
  const std::string text = ScrambleLine("A") + "\r\n" + ScrambleLine("B") + "\r\n";
  test::WriteBytes(path_, text);
  // 1 GiB, and one past what the copy holds: both are text and zeros.
  for (off_t size : {off_t{1} << 30, (off_t{1} << 32) + 1}) {
    ASSERT_EQ(0, ::truncate(path_.c_str(), size));
    int pipe_fds[2];
    ASSERT_EQ(0, ::pipe(pipe_fds));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WorkingCopy copy;
      ReadEventFile(path_, copy);
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      const long result[2] = {copy.Count(), usage.ru_maxrss};  // KiB
      _exit(::write(pipe_fds[1], result, sizeof result) == sizeof result ? 0 : 1);
    }
    long result[2] = {0, 0};
    ASSERT_EQ(static_cast<ssize_t>(sizeof result), ::read(pipe_fds[0], result, sizeof result));
    ::waitpid(child, nullptr, 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_EQ(2, result[0]) << size;
    EXPECT_LT(result[1], 256 * 1024) << "peak KiB for a file of " << size << " bytes";
  }
}

TEST_F(EventFileKindsTest, ASaveKeepsTheHolesOfASparseTail) {
  test::WriteBytes(path_, ScrambleLine("A") + "\r\n");
  const off_t size = off_t{1} << 30;
  ASSERT_EQ(0, ::truncate(path_.c_str(), size));
  {
    EventFile file(path_);
    WorkingCopy copy;
    file.Load(copy);
    copy.Put(0, "B");
    file.Save(copy);
  }
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(size, st.st_size);
  EXPECT_LT(st.st_blocks * 512, off_t{64} << 20) << "the tail's zeros were written out";
  WorkingCopy copy;
  ReadEventFile(path_, copy);
  EXPECT_EQ("B", copy.Get(0));
}

}  // namespace
}  // namespace brimday
