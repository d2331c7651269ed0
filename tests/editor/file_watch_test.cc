// The event window's watch on its file: what wakes it and what does not.
// inotify queues an event before the call that caused it returns, so each
// check reads at once, without waiting.
#include "editor/file_watch.h"

#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/common/event_test_util.h"

namespace brimday::editor {
namespace {

bool Readable(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(FileWatchTest, WakesForChangesOfTheFileAndForNothingElse) {
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat");
  const std::string other = dir.File("Other.Dat");
  test::WriteEventFile(path, test::Rec("20/06/2024", "3", "single"));
  FileWatch watch(path);
  ASSERT_GE(watch.fd(), 0);
  static const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& other)> action;
    bool changed;
  } cases[] = {
      {"read as the window reads it", [](auto& p, auto&) { test::ReadEventFile(p); }, false},
      {"saved (replaced by rename)",
       [](auto& p, auto&) { test::WriteEventFile(p, test::Rec("21/06/2024", "3", "single")); },
       true},
      {"another event file saved beside it",
       [](auto&, auto& o) { test::WriteEventFile(o, test::Rec("21/06/2024", "3", "single")); },
       false},
      {"another file renamed beside it",
       [](auto&, auto& o) { ::rename(o.c_str(), (o + ".old").c_str()); }, false},
      {"written in place", [](auto& p, auto&) { test::WriteBytes(p, test::ReadBytes(p)); }, true},
      {"made unreadable", [](auto& p, auto&) { ::chmod(p.c_str(), 0); }, true},
      {"moved away", [](auto& p, auto& o) { ::rename(p.c_str(), o.c_str()); }, true},
      {"moved back", [](auto& p, auto& o) { ::rename(o.c_str(), p.c_str()); }, true},
      {"removed", [](auto& p, auto&) { ::unlink(p.c_str()); }, true},
      {"created", [](auto& p, auto&) { test::WriteBytes(p, ""); }, true},
  };
  for (const auto& c : cases) {
    c.action(path, other);
    // The window waits on the descriptor for news to read.
    if (c.changed) {
      EXPECT_TRUE(Readable(watch.fd())) << c.what;
    }
    EXPECT_EQ(c.changed, watch.Changed()) << c.what;
    EXPECT_FALSE(watch.Changed()) << c.what;  // each change is told once
  }
}

// A new account has no Brimday folder yet: the companion's first add makes
// it, and the window must see the file that appears in it.
TEST(FileWatchTest, AwaitsAFolderThatDoesNotExistYet) {
  test::TempDir dir;
  const std::string top = dir.File("share");
  const std::string folder = top + "/brimday";
  const std::string path = folder + "/Events.Dat";
  FileWatch watch(path);
  static const struct {
    const char* what;
    std::function<void(const std::string& top, const std::string& folder,
                       const std::string& path)>
        action;
    bool changed;
  } cases[] = {
      {"another file made where the folders are to come", [](auto&, auto&, auto&) {}, false},
      {"the folder above it made", [](auto& t, auto&, auto&) { ::mkdir(t.c_str(), 0700); }, true},
      {"the folder made", [](auto&, auto& f, auto&) { ::mkdir(f.c_str(), 0700); }, true},
      {"the file saved",
       [](auto&, auto&, auto& p) {
         test::WriteEventFile(p, test::Rec("20/06/2024", "3", "single"));
       },
       true},
      {"the folder removed",
       [](auto&, auto& f, auto& p) {
         ::unlink(p.c_str());
         ::rmdir(f.c_str());
       },
       true},
      {"the folder made again", [](auto&, auto& f, auto&) { ::mkdir(f.c_str(), 0700); }, true},
      {"the file saved again",
       [](auto&, auto&, auto& p) {
         test::WriteEventFile(p, test::Rec("20/06/2024", "3", "single"));
       },
       true},
  };
  for (const auto& c : cases) {
    test::WriteBytes(dir.File("unrelated"), "x");
    c.action(top, folder, path);
    EXPECT_EQ(c.changed, watch.Changed()) << c.what;
    EXPECT_FALSE(watch.Changed()) << c.what;
  }
}

// A file kept elsewhere behind a link: a save replaces the file the link
// names, in that file's folder.
TEST(FileWatchTest, FollowsALinkToWhereTheFileIs) {
  test::TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.File("a").c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(dir.File("b").c_str(), 0700));
  const std::string first = dir.File("a/events.dat");
  const std::string second = dir.File("b/events.dat");
  const std::string path = dir.File("Events.Dat");
  ASSERT_EQ(0, ::symlink(first.c_str(), path.c_str()));
  FileWatch watch(path);
  test::WriteEventFile(first, test::Rec("20/06/2024", "3", "single"));
  EXPECT_TRUE(watch.Changed()) << "saved where the link leads";
  test::WriteEventFile(second, test::Rec("20/06/2024", "3", "single"));
  EXPECT_FALSE(watch.Changed()) << "another file saved";
  ASSERT_EQ(0, ::unlink(path.c_str()));
  ASSERT_EQ(0, ::symlink(second.c_str(), path.c_str()));
  EXPECT_TRUE(watch.Changed()) << "the link made to lead elsewhere";
  test::WriteEventFile(second, test::Rec("21/06/2024", "3", "single"));
  EXPECT_TRUE(watch.Changed()) << "saved where it leads now";
  test::WriteEventFile(first, test::Rec("21/06/2024", "3", "single"));
  EXPECT_FALSE(watch.Changed()) << "saved where it led before";
}

}  // namespace
}  // namespace brimday::editor
