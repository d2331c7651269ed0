/*
 * Drives EventFile against real files in a temporary folder. A typical test writes scrambled
 * bytes, loads them into a WorkingCopy, edits its plain lines, saves, and compares the bytes on
 * disk with what ScrambleLine gives. The locking tests open the same path twice, in one process or
 * across a fork, and expect the later open to fail or to wait. The failure tests replace the write
 * function in EventFileOptions, or take permissions away, and check that the old content stays
 * whole and which side files remain. Children leave through _exit or a signal, so they run none of
 * the parent's cleanup.
 */
#include "eventfile/event_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::BracketedLines;

// A fresh folder per test.
class EventFileTest : public testing::Test {
 protected:
  // Gives the owner full access to the folder again, in case a test made it read-only and stopped
  // early. dir_ is destroyed after TearDown, so it finds a folder whose entries can be removed.
  void TearDown() override { ::chmod(dir_.path().c_str(), 0700); }

  // Replaces the whole content. Binary mode keeps CR, LF and zero bytes as given. A failed ASSERT
  // returns from this helper only, so the calling test records the failure but runs on.
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }
  static std::string ReadFile(const std::string& path) { return test::ReadBytes(path); }
  // The names in the folder other than the event file.
  std::vector<std::string> Others(const std::string& dir) const {
    // Names come in readdir's order, which is not sorted, so the tests that compare a whole list
    // expect at most one name in it.
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name != "Events.Dat") names.push_back(name);
    }
    ::closedir(d);
    return names;
  }
  std::vector<std::string> Others() const { return Others(dir_.path()); }

  // Loads the event file, lets change edit the copy, saves.
  template <typename F>
  void LoadChangeSave(F change, EventFileOptions options = {}) {
    // The file object lives until this function ends, so the lock covers the load, the change and
    // the save. An Error from any of them reaches the test after the lock has been released.
    EventFile file(path_, EventFile::IfMissing::kFail, std::move(options));
    WorkingCopy copy;
    file.Load(copy);
    change(copy);
    file.Save(copy);
  }

  // Must stay declared before path_, whose initializer calls dir_.File.
  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
};

TEST_F(EventFileTest, LoadsEveryKindOfBreakAndSavesWithCrLf) {
  static const struct {
    // The bytes after a line may be any break or none. In A LF, empty CR, B CR, the LF followed by
    // CR counts as two breaks, so an empty line lies between A and B, and the save writes A CRLF
    // CRLF B CRLF.
    std::vector<std::pair<std::string, std::string>> file;  // plain line, bytes after it
    const char* lines;
    bool ends_with_break;
    // The value is built with an explicit length of 7 because it starts with a zero byte, at which
    // a plain C string would end. A load stops its lines there, yet the save has to carry those
    // bytes over unchanged, including the CR LF inside them.
    std::string tail = "";  // what the save keeps after the text: from a zero byte on
  } cases[] = {
      {{{"A", "\r\n"}, {"B", ""}}, "[A][B]", false},
      {{{"A", "\r\n"}, {"B", "\r\n"}}, "[A][B]", true},
      {{{"A", "\r\n"}, {"", "\r\n"}}, "[A][]", true},
      {{{"A", "\r"}, {"B", "\n"}, {"C", "\r\n"}, {"D", ""}}, "[A][B][C][D]", false},
      {{{"A", "\n"}, {"", "\r"}, {"B", "\r"}}, "[A][][B]", true},
      {{{"A", "\r\n"}, {"B", std::string("\0\r\nkept", 7)}},
       "[A][B]",
       false,
       std::string("\0\r\nkept", 7)},
      {{{"", ""}}, "", false},
      {{{"********************", "\r\n"}, {"25/12/1998", "\r\n"}, {"\tcaf\xC3\xA9 ~", ""}},
       "[********************][25/12/1998][\tcaf\xC3\xA9 ~]", false},
  };
  for (const auto& c : cases) {
    std::string bytes;
    std::string expected_save;
    for (size_t i = 0; i < c.file.size(); ++i) {
      bytes += ScrambleLine(c.file[i].first) + c.file[i].second;
      // CR LF goes between lines, so none is added before the first. A break after the last line
      // is expected only where the loaded file had one.
      if (i > 0) expected_save += "\r\n";
      expected_save += ScrambleLine(c.file[i].first);
    }
    if (c.ends_with_break) expected_save += "\r\n";
    expected_save += c.tail;
    WriteFile(path_, bytes);

    EventFile file(path_);
    WorkingCopy copy;
    file.Load(copy);
    EXPECT_EQ(c.lines, BracketedLines(copy)) << c.lines;
    EXPECT_EQ(c.ends_with_break, copy.EndsWithBreak()) << c.lines;
    file.Save(copy);
    EXPECT_EQ(expected_save, ReadFile(path_)) << c.lines;
    // Checked after the save because scrambling in place would leave the copy holding cipher text,
    // and a second save would then scramble it again.
    EXPECT_EQ(c.lines, BracketedLines(copy)) << "the copy keeps its plain lines";
  }
}

TEST_F(EventFileTest, ChangesSurviveASaveAndALoad) {
  WriteFile(path_, ScrambleLine("A") + "\r\n" + ScrambleLine("B") + "\r\n" + ScrambleLine("C"));
  LoadChangeSave([](WorkingCopy& copy) {
    copy.Put(0, "first, longer than before");
    // Indexes count from zero, so this removes B. The new first line and C remain, and C still has
    // no break after it.
    copy.Delete(1);
  });
  EventFile file(path_);
  WorkingCopy copy;
  file.Load(copy);
  EXPECT_EQ("[first, longer than before][C]", BracketedLines(copy));
  EXPECT_FALSE(copy.EndsWithBreak());
}

TEST_F(EventFileTest, LongLinesAndSmallBuffersRoundTrip) {
  EventFileOptions options;
  // Far smaller than the 1000-character line, so the save has to carry one line across many
  // buffers.
  options.save_buffer_size = 64;
  const std::string long_line(1000, 'x');
  WriteFile(path_, ScrambleLine("short") + "\r\n" + ScrambleLine(long_line) + "\r\n");
  LoadChangeSave([](WorkingCopy&) {}, options);
  EXPECT_EQ(ScrambleLine("short") + "\r\n" + ScrambleLine(long_line) + "\r\n", ReadFile(path_));
}

TEST_F(EventFileTest, AFileLargerThanOneReadRoundTripsByteForByte) {
  // Lines of every length up to 300 bytes, so breaks fall on every side of
  // the load's read steps, and one line longer than a step; more than the
  // save asks the disk to start writing at once.
  std::string bytes;
  for (int i = 0; bytes.size() < (1500u << 10); ++i) {
    bytes += ScrambleLine(std::string(static_cast<size_t>(i % 301), static_cast<char>('a' + i % 26)));
    bytes += "\r\n";
    // At i = 1000 the text holds only about 142,000 bytes, well under the loop's limit of
    // 1,536,000, so the long line is sure to be included.
    if (i == 1000) bytes += ScrambleLine(std::string(300000, 'L')) + "\r\n";
  }
  WriteFile(path_, bytes);
  LoadChangeSave([](WorkingCopy&) {});
  EXPECT_EQ(bytes, ReadFile(path_));
}

TEST_F(EventFileTest, AnEmptyCopyLeavesAnEmptyFile) {
  WriteFile(path_, ScrambleLine("A") + "\r\n");
  // Removing the only line takes its break along: the file ends up with zero bytes, not with a
  // lone CR LF.
  LoadChangeSave([](WorkingCopy& copy) { copy.Delete(0); });
  EXPECT_EQ("", ReadFile(path_));
}

TEST_F(EventFileTest, AMissingFileCannotBeOpenedUnlessAskedToCreate) {
  try {
    EventFile file(path_);
    // FAIL records the failure and returns from the test, so what follows the catch block runs
    // only if the open threw. The other tests here rely on the same pattern.
    FAIL() << "opened a missing file";
  } catch (const Error& e) {
    EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
    EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
    EXPECT_EQ(ENOENT, e.error_number());
  }
  EXPECT_TRUE(Others().empty());

  EventFile file(path_, EventFile::IfMissing::kCreate);
  WorkingCopy copy;
  file.Load(copy);
  EXPECT_EQ(0, copy.Count());
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  // The mask drops the file type and keeps the permission, set-ID and sticky bits. A created file
  // must be open to its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(EventFileTest, ADirectoryIsNoEventFile) {
  ASSERT_EQ(0, ::mkdir(path_.c_str(), 0700));
  // Something does exist at the path, but a directory does not count as an event file.
  EXPECT_FALSE(EventFileExists(path_));
  try {
    EventFile file(path_);
    FAIL() << "opened a directory";
  } catch (const Error& e) {
    EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
    EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
    EXPECT_EQ(EISDIR, e.error_number());
  }
}

TEST_F(EventFileTest, ExistenceFollowsSymbolicLinks) {
  EXPECT_FALSE(EventFileExists(path_));
  WriteFile(dir_.File("real"), "");
  // A relative link target is resolved from the link's own folder, so the working directory does
  // not matter. Once the target is unlinked the link itself remains, and existence must then be
  // false.
  ASSERT_EQ(0, ::symlink("real", path_.c_str()));
  EXPECT_TRUE(EventFileExists(path_));
  ASSERT_EQ(0, ::unlink(dir_.File("real").c_str()));
  EXPECT_FALSE(EventFileExists(path_));
}

TEST_F(EventFileTest, ASecondRunCannotTakeTheLockAndWritesNothing) {
  WriteFile(path_, ScrambleLine("A"));
  {
    EventFile first(path_);
    const std::string message = "Cannot open file " + path_;
    try {
      // Both objects are in one process, so the lock must also shut out a second open by its own
      // process. Plain POSIX record locks would let it through.
      EventFile second(path_);
      FAIL() << "two runs hold the lock";
    } catch (const Error& e) {
      EXPECT_EQ(message, std::string(e.what()));
      EXPECT_EQ(Error::Kind::kLockHeld, e.kind());
    }
    // The lock passes to the file a save puts in place.
    WorkingCopy copy;
    first.Load(copy);
    copy.Put(0, "B");
    first.Save(copy);
    try {
      EventFile second(path_);
      FAIL() << "the saved file is not locked";
    } catch (const Error& e) {
      EXPECT_EQ(message, std::string(e.what()));
      EXPECT_EQ(Error::Kind::kLockHeld, e.kind());
    }
  }
  EventFile later(path_);  // released with the first
  EXPECT_EQ(ScrambleLine("B"), ReadFile(path_));
}

TEST_F(EventFileTest, OpeningWaitsForALockReleasedMeanwhile) {
  WriteFile(path_, ScrambleLine("A"));
  EventFileOptions wait;
  wait.lock_wait_seconds = 30;
  // The holder saves (a new file takes the place of the one the waiter may
  // have opened) and then lets go, as a companion's edit does.
  auto holder = std::make_unique<EventFile>(path_);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WorkingCopy copy;
    holder->Load(copy);
    copy.Put(0, "B");
    holder->Save(copy);
    holder.reset();
  });
  EventFile waiter(path_, EventFile::IfMissing::kFail, wait);
  release.join();
  WorkingCopy copy;
  waiter.Load(copy);
  // Reading [A] would mean that the waiter had locked the file the save replaced. After getting
  // the lock, an open has to make sure it holds the file now at the path.
  EXPECT_EQ("[B]", BracketedLines(copy));

  // Held for longer than the wait: the lock error, as without a wait.
  wait.lock_wait_seconds = 0.2;
  try {
    // The waiter still holds the lock and keeps it to the end of the test, so the 0.2 seconds must
    // run out.
    EventFile third(path_, EventFile::IfMissing::kFail, wait);
    FAIL() << "two hold the lock";
  } catch (const Error& e) {
    EXPECT_EQ("Cannot open file " + path_, std::string(e.what()));
    EXPECT_EQ(Error::Kind::kLockHeld, e.kind());
  }
}

TEST_F(EventFileTest, ReadingNeedsNoLock) {
  WriteFile(path_, ScrambleLine("A") + "\r\n" + ScrambleLine("B"));
  EventFile held(path_);
  WorkingCopy copy;
  // Succeeds although held has the file locked, and without disturbing that lock.
  ReadEventFile(path_, copy);
  EXPECT_EQ("[A][B]", BracketedLines(copy));
  try {
    ReadEventFile(dir_.File("missing"), copy);
    FAIL() << "read a missing file";
  } catch (const Error& e) {
    EXPECT_EQ("Cannot open file " + dir_.File("missing"), std::string(e.what()));
    EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
    EXPECT_EQ(ENOENT, e.error_number());
  }
}

TEST_F(EventFileTest, TheLockHoldsAcrossProcesses) {
  WriteFile(path_, ScrambleLine("A"));
  EventFile first(path_);
  // The child inherits the parent's open descriptors, but its second EventFile opens the path anew
  // and must be refused. It ends with _exit so that it neither destroys the inherited fixture nor
  // goes on running tests. Status 0 means the expected message, 1 that the open succeeded, 2
  // another message.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      EventFile second(path_);
      _exit(1);
    } catch (const Error& e) {
      _exit(std::string(e.what()) == "Cannot open file " + path_ ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(EventFileTest, SaveKeepsPermissionBitsAndSymbolicLinks) {
  ASSERT_EQ(0, ::mkdir(dir_.File("store").c_str(), 0700));
  const std::string target = dir_.File("store/events.real");
  WriteFile(target, ScrambleLine("A"));
  // Set with chmod because the mode of a newly created file depends on the umask.
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
  ASSERT_EQ(0, ::symlink("store/events.real", path_.c_str()));

  LoadChangeSave([](WorkingCopy& copy) { copy.Put(0, "B"); });

  struct stat st;
  ASSERT_EQ(0, ::lstat(path_.c_str(), &st));
  // A save that renamed its new file onto path_ would replace the link with a regular file, so the
  // save has to work on the link's target.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(ScrambleLine("B"), ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"events.real"}, Others(dir_.File("store")));
}

// Options whose writes store at most budget bytes in all, then fail as a
// full disk does.
EventFileOptions WithinBudget(size_t budget, size_t buffer_size) {
  EventFileOptions options;
  options.save_buffer_size = buffer_size;
  // The budget is captured by value and counts down inside the lambda, so it spans all writes of
  // one save. With a budget of 40 and writes of 16 bytes, the calls store 16, 16 and 8, and the
  // next fails with ENOSPC. The 8 is a short count, not an error: the save meets the error only by
  // trying the rest.
  options.write = [budget](int fd, const void* data, size_t size) mutable -> ssize_t {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t written = ::write(fd, data, std::min(size, budget));
    if (written > 0) budget -= static_cast<size_t>(written);
    return written;
  };
  return options;
}

TEST_F(EventFileTest, AShortWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string old = ScrambleLine("old line") + "\r\n" + ScrambleLine("another") + "\r\n";
  for (size_t budget : {size_t{0}, size_t{5}, size_t{16}, size_t{40}}) {
    WriteFile(path_, old);
    try {
      LoadChangeSave(
          [](WorkingCopy& copy) {
            // The new content takes 60 + 2 + 3 + 2 = 67 bytes, more than the largest budget of 40,
            // so the writes run out in each round.
            copy.Put(0, std::string(60, 'n'));
            copy.Put(1, "new");
          },
          WithinBudget(budget, 16));
      FAIL() << "a short write went unnoticed, budget " << budget;
    } catch (const Error& e) {
      EXPECT_EQ("Stream write error", std::string(e.what())) << budget;
      EXPECT_EQ(Error::Kind::kWriteError, e.kind()) << budget;
      EXPECT_EQ(ENOSPC, e.error_number()) << budget;
    }
    EXPECT_EQ(old, ReadFile(path_)) << budget;
    EXPECT_TRUE(Others().empty()) << budget;
  }
}

TEST_F(EventFileTest, PartialWritesAreCompleted) {
  EventFileOptions options;
  // Stores at most half of what it is asked, as a write may.
  options.write = [](int fd, const void* data, size_t size) {
    // Offered 25 bytes, it stores 12, 6, 3, 2, 1 and 1 over six calls. A single byte is written
    // whole, since half of it would round to zero and the save would make no progress.
    return ::write(fd, data, size > 1 ? size / 2 : size);
  };
  WriteFile(path_, ScrambleLine("A"));
  LoadChangeSave([](WorkingCopy& copy) { copy.Put(0, "a longer line than before"); }, options);
  EXPECT_EQ(ScrambleLine("a longer line than before"), ReadFile(path_));
}

TEST_F(EventFileTest, ALineThatWouldNotReadBackStopsTheSaveBeforeAnyWrite) {
  // A character equal to the byte it is XORed with scrambles to zero. For the first character that
  // byte comes from kCipherKey, for the later ones tried here from kCipherAddend. XORing the
  // latter with LF or CR gives the character that scrambles to that break.
  const char first_zero = static_cast<char>(kCipherKey >> 8);
  const char later_zero = static_cast<char>(kCipherAddend >> 8);
  const char later_lf = static_cast<char>((kCipherAddend >> 8) ^ '\n');
  const char later_cr = static_cast<char>((kCipherAddend >> 8) ^ '\r');
  const std::string old = ScrambleLine("A") + "\r\n" + ScrambleLine("B");
  // The bad byte stands first, second, third, and deep inside a line with text after it. Stored, a
  // break would split the line at the next load and a zero byte would end the text there.
  for (const std::string& bad :
       {std::string(1, first_zero), std::string("x") + later_zero, std::string("xy") + later_lf,
        std::string("x") + later_cr, std::string(20, 'x') + later_cr + "yyyyy"}) {
    WriteFile(path_, old);
    try {
      LoadChangeSave([&](WorkingCopy& copy) { copy.Put(1, bad); });
      FAIL() << "saved an unstorable line " << testing::PrintToString(bad);
    } catch (const Error& e) {
      EXPECT_EQ(
          "Line 2 cannot be stored in the event file: its scrambled form holds a line break or "
          "a zero byte",
          std::string(e.what()));
      EXPECT_EQ(Error::Kind::kUnstorableLine, e.kind());
      EXPECT_EQ(2, e.line());
    }
    EXPECT_EQ(old, ReadFile(path_));
    EXPECT_TRUE(Others().empty());
  }
}

TEST_F(EventFileTest, AnUnstorableTextThatWasReplacedDoesNotStopTheSave) {
  // The replaced text's bytes are still held beside the lines.
  const char later_zero = static_cast<char>(kCipherAddend >> 8);
  WriteFile(path_, ScrambleLine("A") + "\r\n" + ScrambleLine("B"));
  LoadChangeSave([&](WorkingCopy& copy) {
    copy.Put(1, std::string("x") + later_zero);
    // Only the text a line holds now may be checked. A scan over everything the copy has stored
    // would still find the bad byte.
    copy.Put(1, "a longer line than that");
  });
  EXPECT_EQ(ScrambleLine("A") + "\r\n" + ScrambleLine("a longer line than that"), ReadFile(path_));
}

// Runs f in a child process as a user that the folder's permissions bind
// (root ignores them); returns what f returns, or -1.
template <typename F>
int InChildWithoutPrivileges(F f) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group goes first: once the user ID is no longer root's, the process may not change its
    // group. A run that is not root keeps its own user, whom permissions bind already.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(99);
    // An exit status carries only eight bits, so f must return 0 to 255, and not 99, which stands
    // for a failed change of user.
    _exit(f());
  }
  int status = 0;
  // A child ended by a signal also counts as one that could not run, since it has no exit status
  // to return.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Loads path, changes its first line and saves it, as an unprivileged user:
// 0 when the save fails with "Cannot create file <path>" of the given kind
// and EACCES, 1 when it succeeds, 2 for any other error, -1 when the child
// could not run.
int EditAndSaveWithoutPrivileges(const std::string& path, Error::Kind kind) {
  return InChildWithoutPrivileges([&path, kind] {
    try {
      EventFile file(path);
      WorkingCopy copy;
      file.Load(copy);
      copy.Put(0, "B");
      file.Save(copy);
      return 1;
    } catch (const Error& e) {
      const bool expected = std::string(e.what()) == "Cannot create file " + path &&
                            e.kind() == kind && e.error_number() == EACCES;
      return expected ? 0 : 2;
    }
  });
}

TEST_F(EventFileTest, ASaveWhereNothingCanBeCreatedLeavesTheOldFile) {
  const std::string old = ScrambleLine("A") + "\r\n";
  WriteFile(path_, old);
  // Lets the unprivileged child write the file itself, so that the refusal can come only from the
  // folder.
  ASSERT_EQ(0, ::chmod(path_.c_str(), 0666));
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(dir_.path().c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0555));
  const int result = EditAndSaveWithoutPrivileges(path_, Error::Kind::kCannotCreate);
  ::chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(0, result);
  EXPECT_EQ(old, ReadFile(path_));
  EXPECT_TRUE(Others().empty());
}

TEST_F(EventFileTest, AReadOnlyFileIsNotReplaced) {
  const std::string old = ScrambleLine("A") + "\r\n";
  WriteFile(path_, old);
  if (::geteuid() == 0) {
    // As the folder's owner the child could create a new file and rename it over the old one, so
    // nothing but the file's own mode is left to stop the save.
    ASSERT_EQ(0, ::chown(dir_.path().c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chown(path_.c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, ::chmod(path_.c_str(), 0444));
  // The file itself refuses writing: no new one is made beside it.
  const int result = EditAndSaveWithoutPrivileges(path_, Error::Kind::kReadOnly);
  EXPECT_EQ(0, result);
  EXPECT_EQ(old, ReadFile(path_));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 07777);
  EXPECT_TRUE(Others().empty());
}

// Options whose writes kill their own process once budget bytes are
// stored, mid-save.
EventFileOptions ThenDie(size_t budget) {
  EventFileOptions options;
  options.save_buffer_size = 4096;
  // Stores exactly budget bytes over all calls and then kills the process, which no handler or
  // destructor can soften. A real write that falls short exits with 3, so the count of stored
  // bytes stays exact.
  options.write = [budget](int fd, const void* data, size_t size) mutable -> ssize_t {
    const size_t n = std::min(size, budget);
    if (n > 0 && ::write(fd, data, n) != static_cast<ssize_t>(n)) _exit(3);
    budget -= n;
    if (budget == 0) ::raise(SIGKILL);
    return static_cast<ssize_t>(n);
  };
  return options;
}

// Options whose writes store everything, slowly, so a kill from outside
// lands mid-save.
EventFileOptions Slowly() {
  EventFileOptions options;
  options.save_buffer_size = 8192;
  options.write = [](int fd, const void* data, size_t size) {
    ::usleep(300);
    // With 8192-byte buffers the new content of KilledSaveTest, about 309,000 bytes, needs some 38
    // writes, so its save spends over 11 milliseconds in the pauses alone.
    return ::write(fd, data, size);
  };
  return options;
}

// Saves a large text in a child that dies on the way and then checks the file from the parent. The
// old and new contents differ in every respect that counts, so a mixture or a cut-off file matches
// neither.
class KilledSaveTest : public EventFileTest {
 protected:
  void SetUp() override {
    EventFileTest::SetUp();
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) new_bytes_ += "\r\n";
      new_bytes_ += ScrambleLine("new line " + std::to_string(i));
    }
    old_bytes_ = ScrambleLine("old") + "\r\n";
  }

  // Saves the new content in a child through options.
  template <typename G>
  void SaveInChild(const EventFileOptions& options, G kill) {
    WriteFile(path_, old_bytes_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      EventFile file(path_, EventFile::IfMissing::kFail, options);
      WorkingCopy copy;
      // SetText takes plain text, so the expected bytes are unscrambled here and the save
      // scrambles them back. No load is needed, as the whole text is replaced.
      copy.SetText(DecryptAll(new_bytes_));
      file.Save(copy);
      _exit(0);
    }
    kill(child);
    int status = 0;
    // The status is not judged, because a signal sent from outside may come after the save has
    // finished. Both endings are allowed, provided the file is whole.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    const std::string now = ReadFile(path_);
    EXPECT_TRUE(now == old_bytes_ || now == new_bytes_) << "the file holds " << now.size()
                                                        << " bytes";
    // At worst an extra ".Events.Dat.XXXXXX" is left beside it.
    for (const std::string& name : Others()) {
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the name has this prefix.
      EXPECT_EQ(0u, name.rfind(".Events.Dat.", 0)) << name;
      ::unlink(dir_.File(name).c_str());
    }
  }

  // Splits at CR LF, which a scrambled line cannot contain, and unscrambles each line by itself.
  static std::string DecryptAll(const std::string& bytes) {
    std::string plain;
    size_t start = 0;
    for (;;) {
      const size_t end = bytes.find("\r\n", start);
      // On the last line end is npos, and substr cuts the huge length down to what is left. After
      // a final break start equals the size, which substr accepts, giving an empty line.
      plain += UnscrambleLine(bytes.substr(start, end - start));
      if (end == std::string::npos) break;
      plain += "\r\n";
      start = end + 2;
    }
    return plain;
  }

  std::string old_bytes_;
  std::string new_bytes_;
};

TEST_F(KilledSaveTest, AtAnyByteOfTheWriteTheFileIsOld) {
  // Covers the first byte, exactly one buffer, the middle, one byte short, and the full size. In
  // the last case all data is stored but the process dies before the new file takes the old one's
  // place, so the old content is still expected.
  for (size_t budget : {size_t{1}, size_t{4096}, new_bytes_.size() / 2, new_bytes_.size() - 1,
                        new_bytes_.size()}) {
    SaveInChild(ThenDie(budget), [](pid_t) {});
    EXPECT_EQ(old_bytes_, ReadFile(path_)) << budget;
  }
}

TEST_F(KilledSaveTest, ALaterSaveRemovesWhatAKilledSaveLeft) {
  WriteFile(path_, old_bytes_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EventFile file(path_, EventFile::IfMissing::kFail, ThenDie(4096));
    WorkingCopy copy;
    copy.SetText(DecryptAll(new_bytes_));
    file.Save(copy);
    _exit(0);
  }
  // The status is ignored: the one leftover name required below shows that the save was cut short.
  ASSERT_EQ(child, ::waitpid(child, nullptr, 0));
  const std::vector<std::string> left = Others();
  ASSERT_EQ(1u, left.size());
  const std::string temp = dir_.File(left[0]);

  // Just written, it could still be a save's that has not locked it yet.
  LoadChangeSave([](WorkingCopy& copy) { copy.Put(0, "first"); });
  EXPECT_EQ(left, Others());
  // A while later it is known for a leftover.
  const timespec a_minute_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  // Sets both the access and the modification time back. The process that wrote the file is dead
  // in both rounds, so its age is all that changes between the save that keeps it and the one that
  // removes it.
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, temp.c_str(), a_minute_ago, 0));
  LoadChangeSave([](WorkingCopy& copy) { copy.Put(0, "second"); });
  EXPECT_TRUE(Others().empty()) << left[0];
  // The CR LF comes from the old content, whose single line ended with a break.
  EXPECT_EQ(ScrambleLine("second") + "\r\n", ReadFile(path_));
}

TEST_F(KilledSaveTest, KilledFromOutsideTheFileIsOldOrNew) {
  // The delays run from before the child has opened the file to well past the 11 milliseconds that
  // the slowed writes take at least, so kills can land before, during and after the save.
  for (int delay_us : {0, 500, 2000, 5000, 10000, 20000, 40000}) {
    SaveInChild(Slowly(), [delay_us](pid_t child) {
      ::usleep(static_cast<useconds_t>(delay_us));
      ::kill(child, SIGKILL);
    });
  }
}

}  // namespace
}  // namespace brimday
