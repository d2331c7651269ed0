// The event window's model with rule-events, without a display: what the
// dialog says of a repeat before it is saved, a sidecar that cannot be read,
// and an undo refused once the series has changed since.

#include <gtest/gtest.h>

#include <string>

#include "calendar/repeat_sidecar.h"
#include "editor/editor_session.h"
#include "events/repeat_rule.h"
#include "tests/common/event_test_util.h"

namespace brimday::editor {
namespace {

class SessionRulesTest : public ::testing::Test {
 protected:
  // Today is Tuesday 5 January 2027.
  SessionRulesTest() : path(dir.File("Events.Dat")), session(path, Options()) {}

  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2027, 1, 5}; };
    return options;
  }

  static EventInput Input(const std::string& date, const std::string& rrule) {
    return EventInput{date, KindFlags{}, "0", "Bins", false, ReadRrule(rrule), ""};
  }

  test::TempDir dir;
  std::string path;
  EditorSession session;
};

TEST_F(SessionRulesTest, PreviewSaysTheNextDateOrWhyTheRepeatCannotBeTaken) {
  static const struct {
    const char* date;
    const char* rrule;
    const char* remark;
    bool acceptable;
  } cases[] = {
      {"2027-01-08", "FREQ=WEEKLY;INTERVAL=2", "", true},
      {"2026-12-25", "FREQ=WEEKLY;INTERVAL=2",
       "It comes next on 08/01/2027: the check shows that date first", true},
      {"2026-12-01", "FREQ=DAILY;COUNT=3",
       "The repeat has no date left from today on: choose a later end or first date", false},
      {"not a date", "FREQ=WEEKLY",
       "'not a date' is not a date; write YYYY-MM-DD, dd/mm/yyyy, today, tomorrow, +3, in 2 "
       "weeks, friday, the 15th or 20 Dec",
       false},
  };
  for (const auto& c : cases) {
    const InputPreview preview = session.Preview(Input(c.date, c.rrule));
    EXPECT_EQ(c.remark, preview.remark) << c.date << " " << c.rrule;
    EXPECT_EQ(c.acceptable, preview.acceptable) << c.date << " " << c.rrule;
    EXPECT_EQ("", preview.kind_remark) << c.date << " " << c.rrule;
  }
  // A repeat's notice is its record's: the next occurrence, a one-off.
  const InputPreview next = session.Preview(Input("2026-12-25", "FREQ=WEEKLY;INTERVAL=2"));
  EXPECT_EQ("Shown on 08/01/2027", next.notice_day);
}

TEST_F(SessionRulesTest, ASidecarThatCannotBeReadIsSaidAndItsRecordsListedAsTheyStand) {
  test::WriteEventFile(path, test::Rec("08/01/2027", "0", "single", false, "Bins"));
  test::WriteBytes(SidecarPath(path), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
  session.Reload();
  ASSERT_EQ(1u, session.Rows().size());
  EXPECT_EQ("once", CellText(session.Rows()[0], Column::kRepeats));
  EXPECT_EQ(nullptr, session.SeriesOf(1));
  EXPECT_NE(std::string::npos, session.FileProblem().find(SidecarPath(path)))
      << session.FileProblem();
}

// A plain record given a rule becomes a series; Ctrl+Z makes it the plain
// record it was, the sidecar gone again.
TEST_F(SessionRulesTest, APlainRecordGivenARuleBecomesASeriesAndUndoMakesItPlainAgain) {
  test::WriteEventFile(path, test::Join({test::Rec("08/01/2027", "1", "weekly", false, "Bins"),
                                         test::Rec("20/01/2027", "0", "single")}));
  session.Reload();
  const std::string plain = test::ReadBytes(path);
  EventInput input = session.InputOf(1);
  input.kinds = KindFlags{};
  input.rule = ReadRrule("FREQ=WEEKLY;INTERVAL=3");
  session.Edit(1, input);
  ASSERT_NE(nullptr, session.SeriesOf(1));
  EXPECT_EQ("every 3 weeks", CellText(session.Rows()[0], Column::kRepeats));
  EXPECT_EQ(test::Join({test::Rec("08/01/2027", "1", "single", false, "Bins"),
                        test::Rec("20/01/2027", "0", "single")}),
            test::ReadEventFile(path));
  session.Undo();
  EXPECT_EQ(plain, test::ReadBytes(path));
  EXPECT_FALSE(ReadSidecarText(SidecarPath(path)).has_value());
  EXPECT_EQ(nullptr, session.SeriesOf(1));
}

TEST_F(SessionRulesTest, UndoIsRefusedOnceTheSeriesHasChangedSinceAndWritesNothing) {
  session.Add(Input("2027-01-08", "FREQ=WEEKLY;INTERVAL=2"));
  ASSERT_NE(nullptr, session.SeriesOf(1));
  // Another program renames the series (its record and its SUMMARY).
  std::vector<RuleSeries> series = ReadSidecar(SidecarPath(path));
  ASSERT_EQ(1u, series.size());
  series[0].record.message = "Recycling";
  WriteSidecar(SidecarPath(path), series);
  test::WriteEventFile(path, test::Rec("08/01/2027", "0", "single", false, "Recycling"));
  const std::string file = test::ReadBytes(path);
  const std::string sidecar = test::ReadBytes(SidecarPath(path));
  try {
    session.Undo();
    FAIL() << "undone";
  } catch (const Error& e) {
    EXPECT_STREQ(
        "The event has changed since (another program or a check changed it), so nothing was "
        "undone.",
        e.what());
  }
  EXPECT_EQ(file, test::ReadBytes(path));
  EXPECT_EQ(sidecar, test::ReadBytes(SidecarPath(path)));
  EXPECT_FALSE(session.CanUndo());
}

}  // namespace
}  // namespace brimday::editor
