// The sentences every front end shows for a failure, each naming its cause.
#include "eventfile/explain_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using Kind = Error::Kind;

class ExplainErrorTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so no sentence is checked against a
  // half-built folder. The empty file, the subfolder and the FIFO are what the table rows find on
  // disk when a sentence tells what now stands at a name.
  void SetUp() override {
    test::WriteBytes(dir_.File("file"), "");
    ASSERT_EQ(0, ::mkdir(dir_.File("folder").c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(dir_.File("fifo").c_str(), 0600));
  }

  // The sentence for an error of kind and errno about the file at name in
  // the folder ("" for an error about no file).
  std::string Explain(const std::string& message, Kind kind, int error_number,
                      const std::string& name) const {
    Error e(message, kind, error_number);
    // An empty name leaves the error without a path, so its sentence can draw on the message and
    // errno alone.
    return ExplainError(name.empty() ? e : e.AtPath(folder_ + "/" + name));
  }

  // Declared before folder_, which is initialised from it: members are built in the order of their
  // declaration.
  test::TempDir dir_;
  // The folder as the system names it, links resolved, as the sentences do.
  const std::string folder_ = Resolved(dir_.path());

 private:
  static std::string Resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which the caller must free. On failure
    // it returns null; the path is then kept as given, and freeing null does nothing.
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string result = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return result;
  }
};

TEST_F(ExplainErrorTest, EachFailureOfTheFileNamesItsCause) {
  const std::string d = folder_;
  // Errors are built by hand, so causes that are hard to provoke, such as a full disk or a
  // symbolic link loop, need no real failure. Where a folder is missing, the sentence names the
  // outermost missing one: for no/more/Events.Dat it is <d>/no, not <d>/no/more. The ESTALE rows
  // differ only in what SetUp put at the name, or in "gone" not being there.
  static const struct {
    const char* message;
    Kind kind;
    // Zero means no system reason, so the plain write error row expects its message back with
    // nothing added.
    int error_number;
    const char* name;
    const char* sentence;  // "<d>" stands for the folder
  } cases[] = {
      {"Cannot open file <d>/missing", Kind::kCannotOpen, ENOENT, "missing",
       "<d>/missing does not exist"},
      {"Cannot open file <d>/no/Events.Dat", Kind::kCannotOpen, ENOENT, "no/Events.Dat",
       "<d>/no/Events.Dat does not exist: there is no folder <d>/no"},
      {"Cannot open file <d>/no/more/Events.Dat", Kind::kCannotOpen, ENOENT, "no/more/Events.Dat",
       "<d>/no/more/Events.Dat does not exist: there is no folder <d>/no"},
      {"Cannot open file <d>/file/Events.Dat", Kind::kCannotOpen, ENOTDIR, "file/Events.Dat",
       "Cannot open file <d>/file/Events.Dat: <d>/file is not a folder"},
      {"Cannot open file <d>/folder", Kind::kCannotOpen, EISDIR, "folder",
       "<d>/folder is a directory, not an event file"},
      {"Cannot open file <d>/file", Kind::kCannotOpen, EACCES, "file",
       "Cannot open file <d>/file: Permission denied"},
      {"Cannot open file <d>/file", Kind::kCannotOpen, ELOOP, "file",
       "Cannot open file <d>/file: Too many levels of symbolic links"},
      {"Cannot open file <d>/fifo", Kind::kNotRegularFile, 0, "fifo",
       "Cannot open file <d>/fifo: it is a FIFO, not a regular file"},
      {"Cannot open file <d>/file", Kind::kLockHeld, 0, "file",
       "Cannot open file <d>/file: another program holds its lock; try again when it has "
       "finished"},
      {"Cannot create file <d>/file", Kind::kCannotCreate, EACCES, "file",
       "Cannot create file <d>/file: cannot write in the folder <d> (Permission denied)"},
      {"Cannot create file <d>/file", Kind::kCannotCreate, EROFS, "file",
       "Cannot create file <d>/file: cannot write in the folder <d> (Read-only file system)"},
      {"Cannot create file <d>/file", Kind::kReadOnly, 0, "file",
       "Cannot create file <d>/file: the file is read-only"},
      // The name no longer holds the file that was open: what holds it now.
      {"Cannot create file <d>/folder", Kind::kCannotCreate, ESTALE, "folder",
       "Cannot create file <d>/folder: the file was replaced by a directory while it was open; "
       "nothing was written"},
      {"Cannot create file <d>/fifo", Kind::kCannotCreate, ESTALE, "fifo",
       "Cannot create file <d>/fifo: the file was replaced by a FIFO while it was open; nothing "
       "was written"},
      {"Cannot create file <d>/file", Kind::kCannotCreate, ESTALE, "file",
       "Cannot create file <d>/file: the file was replaced by another file while it was open; "
       "nothing was written"},
      {"Cannot create file <d>/gone", Kind::kCannotCreate, ESTALE, "gone",
       "Cannot create file <d>/gone: the file was moved or removed while it was open; nothing "
       "was written"},
      {"Stream write error", Kind::kWriteError, ENOSPC, "",
       "Stream write error: No space left on device"},
      {"Stream write error", Kind::kWriteError, EFBIG, "", "Stream write error: File too large"},
      {"Stream write error", Kind::kWriteError, 0, "", "Stream write error"},
      // Errors about no file say all there is.
      {"'x' is not a valid date", Kind::kBadDate, 0, "", "'x' is not a valid date"},
      {"Cannot open file notes.txt", Kind::kCannotOpen, ENOENT, "", "Cannot open file notes.txt"},
  };
  auto in_folder = [&d](std::string text) {
    // Each pass searches from the start and replaces one mark, until none is left. This ends
    // because the folder's own path does not contain "<d>".
    for (size_t at; (at = text.find("<d>")) != std::string::npos;) text.replace(at, 3, d);
    return text;
  };
  for (const auto& c : cases) {
    // Message and sentence are both expanded with the same folder, while a failure prints the
    // row's sentence with its mark, which is easy to find in the table.
    EXPECT_EQ(in_folder(c.sentence), Explain(in_folder(c.message), c.kind, c.error_number, c.name))
        << c.sentence;
  }
}

// The errno alone does not decide: "missing" and "no/Events.Dat" both carry ENOENT, but only the
// first has an existing folder to be created in.
TEST_F(ExplainErrorTest, OnlyAFileMissingFromAFolderThatIsThereIsOneToCreate) {
  static const struct {
    const char* name;
    int error_number;
    bool to_create;
  } cases[] = {
      {"missing", ENOENT, true},
      {"no/Events.Dat", ENOENT, false},
      {"file/Events.Dat", ENOTDIR, false},
      {"file", EACCES, false},
  };
  for (const auto& c : cases) {
    const Error e =
        Error("Cannot open file", Kind::kCannotOpen, c.error_number).AtPath(folder_ + "/" + c.name);
    EXPECT_EQ(c.to_create, MissingFromItsFolder(e)) << c.name;
  }
  // Without a path there is no folder to look at, so even ENOENT does not count as a file to
  // create.
  EXPECT_FALSE(MissingFromItsFolder(Error("Cannot open file x", Kind::kCannotOpen, ENOENT)));
}

TEST(ErrorPath, TravelsWithTheErrorAndItsLine) {
  const Error e = Error("Cannot open file a", Kind::kCannotOpen, EACCES).AtPath("a/b");
  EXPECT_EQ("a/b", e.path());
  // AtLine has to carry the path over to the error it returns, or a failure on a known line would
  // lose its file.
  EXPECT_EQ("a/b", e.AtLine(3).path());
  EXPECT_EQ(3, e.AtLine(3).line());
  // An error that was never given a path reports an empty one, not some part of its message.
  EXPECT_EQ("", Error("no file").path());
}

}  // namespace
}  // namespace brimday
