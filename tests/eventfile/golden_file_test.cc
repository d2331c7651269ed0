// The event file's bytes pinned by files worked out by hand from
// docs/event-file-format.md (tests/eventfile/golden/work_out.py shows the
// working): every other test scrambles its files with this program's own
// code, so only these notice a change to the cipher or the line breaks that
// would leave every file written before unreadable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventfile/event_file.h"
#include "eventfile/working_copy.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

const std::string kGolden = BRIMDAY_GOLDEN_DIR;

// The plain lines of both files: a one-off record, one cut short by the
// next separator, and an acknowledged weekly one with UTF-8 and a tab.
const std::vector<std::string> kPlainLines = {
    "********************", "20/06/2024", "7",   "Dentist", "Yes",
    "No",                   "No",         "No",  "No",      "********************",
    "01/01/2025",           "$A",         "B",   "Yes",     "********************",
    "14/06/2024",           " -2",        "Caf\xC3\xA9\tmeeting",
    "No",                   "Yes",        "No",  "No",      "Yes",
};

class GoldenFileTest : public testing::Test {
 protected:
  // A copy of the named golden file as the event file of a fresh folder.
  std::string Planted(const std::string& name) {
    test::WriteBytes(path_, test::ReadBytes(kGolden + "/" + name));
    return path_;
  }

  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
};

TEST_F(GoldenFileTest, LoadsTheLinesWorkedOutByHand) {
  // Events.Dat as this program writes it (CR LF after every line);
  // Events-any-breaks.Dat with CR LF, lone LF and lone CR, no final break.
  static const struct {
    const char* name;
    bool ends_with_break;
  } cases[] = {{"Events.Dat", true}, {"Events-any-breaks.Dat", false}};
  for (const auto& c : cases) {
    EventFile file(Planted(c.name));
    WorkingCopy copy;
    file.Load(copy);
    EXPECT_EQ(kPlainLines, test::LinesOf(copy)) << c.name;
    EXPECT_EQ(c.ends_with_break, copy.EndsWithBreak()) << c.name;
  }
}

TEST_F(GoldenFileTest, SavesTheBytesWorkedOutByHand) {
  const std::string golden = test::ReadBytes(kGolden + "/Events.Dat");
  ASSERT_EQ("\r\n", golden.substr(golden.size() - 2));

  // Loaded and saved back: byte for byte.
  {
    EventFile file(Planted("Events.Dat"));
    WorkingCopy copy;
    file.Load(copy);
    file.Save(copy);
  }
  EXPECT_EQ(golden, test::ReadBytes(path_));

  // The plain lines saved afresh: the same bytes.
  test::TempDir other;
  {
    EventFile file(other.File("Events.Dat"), EventFile::IfMissing::kCreate);
    WorkingCopy copy = test::CopyOf(kPlainLines);
    file.Save(copy);
  }
  EXPECT_EQ(golden, test::ReadBytes(other.File("Events.Dat")));

  // Any breaks are written back as CR LF, and no break after the last line
  // stays none.
  {
    EventFile file(Planted("Events-any-breaks.Dat"));
    WorkingCopy copy;
    file.Load(copy);
    file.Save(copy);
  }
  EXPECT_EQ(golden.substr(0, golden.size() - 2), test::ReadBytes(path_));
}

}  // namespace
}  // namespace brimday
