// A file written whole or not at all, in pieces: what an export of any size
// is written through.

#include "calendar/atomic_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "eventfile/error.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

// The names in the folder, so a temporary file left behind shows.
std::string Names(const test::TempDir& dir) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names += "[" + entry.path().filename().string() + "]";
  }
  return names;
}

TEST(AtomicFileWriter, PiecesOfAnySizeBecomeTheFileOnlyAtCommit) {
  test::TempDir dir;
  const std::string path = dir.File("out.ics");
  test::WriteBytes(path, "old");
  ::chmod(path.c_str(), 0640);
  // Small pieces gathered, and one larger than what is gathered at a time.
  const std::string large(size_t{200} << 10, 'L');
  std::string expected;
  {
    AtomicFileWriter writer(path);
    for (int i = 0; i < 1000; ++i) {
      const std::string piece = "line " + std::to_string(i) + "\r\n";
      writer.Write(piece);
      expected += piece;
    }
    writer.Write(large);
    writer.Write("end\r\n");
    expected += large + "end\r\n";
    EXPECT_EQ("old", test::ReadBytes(path));
    writer.Commit();
  }
  EXPECT_EQ(expected, test::ReadBytes(path));
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ("[out.ics]", Names(dir));
}

TEST(AtomicFileWriter, AWriterGoneBeforeCommitLeavesTheOldFileAndNoTrace) {
  test::TempDir dir;
  const std::string path = dir.File("out.ics");
  test::WriteBytes(path, "old");
  {
    AtomicFileWriter writer(path);
    writer.Write(std::string(size_t{300} << 10, 'x'));
  }
  EXPECT_EQ("old", test::ReadBytes(path));
  EXPECT_EQ("[out.ics]", Names(dir));
}

TEST(AtomicFileWriter, AFolderThatIsNoFileIsRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  try {
    AtomicFileWriter writer(dir.path());
    FAIL() << "a folder was taken";
  } catch (const Error& e) {
    EXPECT_EQ(Error::Kind::kNotRegularFile, e.kind());
  }
  EXPECT_EQ("", Names(dir));
}

}  // namespace
}  // namespace brimday
