// Rule-events in the event window, in-process on a private Xvfb: the
// Repeats More... dialog saves a series beside the file and its next
// occurrence as the record, the table says the rule, an edit back to a kind
// makes a plain record, a removal and its undo take both files, and Check
// now moves a series on.

// GoogleTest first: X.h defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Round_Button.H>
#include <X11/X.h>
#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_dates.h"
#include "editor/editor_session.h"
#include "editor/event_dialog.h"
#include "editor/event_rows.h"
#include "editor/event_table.h"
#include "editor/main_window.h"
#include "editor/repeat_dialog.h"
#include "events/repeat_rule.h"
#include "tests/common/event_test_util.h"
#include "tests/ui/screen.h"

namespace brimday::editor {
namespace {

using ui::testing::After;
using ui::testing::CancelSteps;
using ui::testing::FocusWindow;
using ui::testing::HandleSentEvents;
using ui::testing::PressKey;
using ui::testing::Pump;
using ui::testing::ShowFocused;

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    Pump(0.02);
  }
  return done();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Every 2 weeks, 10 times.
RepeatRule Fortnightly() {
  RepeatRule rule;
  rule.interval = 2;
  rule.count = 10;
  return rule;
}

class RuleEventWindowTest : public ::testing::Test {
 protected:
  // Today is Tuesday 5 January 2027.
  RuleEventWindowTest()
      : path(dir.File("Events.Dat")),
        sidecar(SidecarPath(path)),
        session((test::WriteEventFile(path, test::Rec("2027-01-20", "3", "single")), path),
                Options()),
        window(session, "") {
    window.confirm = [](const std::string&) { return true; };
    window.Refresh();
    ShowFocused(window, *window.table);
  }
  ~RuleEventWindowTest() override { CancelSteps(); }

  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2027, 1, 5}; };
    return options;
  }

  // Adds "Bins" from Friday 25 December 2026 with More...'s rule, chosen
  // through the dialog's Alt+E; what its preview showed goes to next_dates.
  void AddWithMore(const RepeatRule& rule) {
    window.on_repeat_dialog = [&, rule](RepeatDialog& more) {
      After(0.1, [&, rule, &more = more] {
        more.SetRule(rule);
        next_dates = more.NextDates();
        more.Accept();
      });
    };
    window.on_dialog = [&](EventDialog& dialog) {
      dialog.SetInput({"2026-12-25", FlagsOf(EventKind::kOnce), "2", "Bins", false});
      After(0.1, [&] {
        PressKey(dialog, XK_e, Mod1Mask);
        HandleSentEvents();
        After(0.3, [&] {
          rule_shown = dialog.rule_box->label() != nullptr ? dialog.rule_box->label() : "";
          once_chosen = dialog.repeats_buttons[0]->value() != 0;
          dialog.Accept();
        });
      });
    };
    window.AddEvent();
    CancelSteps();
  }

  // The row of the record whose message is message; null when none.
  const Row* RowOf(const std::string& message) const {
    for (const Row& row : session.Rows()) {
      if (row.message == message) return &row;
    }
    return nullptr;
  }

  test::TempDir dir;
  std::string path;
  std::string sidecar;
  EditorSession session;
  MainWindow window;
  std::string next_dates, rule_shown;
  bool once_chosen = true;
};

TEST_F(RuleEventWindowTest, MoreSavesTheSeriesBesideTheFileAndItsNextOccurrenceAsTheRecord) {
  AddWithMore(Fortnightly());
  EXPECT_EQ("Friday 25/12/2026, Friday 08/01/2027, Friday 22/01/2027", next_dates);
  EXPECT_EQ("every 2 weeks, 10 times", rule_shown);
  EXPECT_FALSE(once_chosen) << "no kind is chosen beside the rule";

  const std::vector<RuleSeries> series = ReadSidecar(sidecar);
  ASSERT_EQ(1u, series.size());
  EXPECT_EQ(std::optional<RepeatRule>(Fortnightly()), RuleOfSeries(series[0]));
  EXPECT_EQ(std::optional<DateValue>(EncodeDate(2026, 12, 25)), SeriesStart(series[0]));
  // 25 December has passed: the record is its next occurrence, 8 January.
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 8), 2, "Bins"}), series[0].record);
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("08/01/2027", "2", "single", false, "Bins")}),
            test::ReadEventFile(path));
  const Row* row = RowOf("Bins");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ("every 2 weeks, 10 times", CellText(*row, Column::kRepeats));
  EXPECT_EQ("once", CellText(*RowOf("Dentist"), Column::kRepeats)) << "the four kinds as today";
  EXPECT_EQ("Bins", std::string(window.table->SelectedRow()->message));
}

// A rule a kind can hold chooses that kind: no sidecar.
TEST_F(RuleEventWindowTest, MoreWithAPlainWeeklyRepeatChoosesWeekly) {
  RepeatRule weekly;
  AddWithMore(weekly);
  EXPECT_EQ("", rule_shown);
  EXPECT_FALSE(Exists(sidecar));
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("08/01/2027", "2", "weekly", false, "Bins")}),
            test::ReadEventFile(path));
}

TEST_F(RuleEventWindowTest, EditingASeriesOpensWithItsRuleAndWeeklyMakesItAPlainRecord) {
  AddWithMore(Fortnightly());
  ASSERT_TRUE(Exists(sidecar));
  EventInput shown;
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.1, [&] {
      shown = dialog.Input();
      rule_shown = dialog.rule_box->label() != nullptr ? dialog.rule_box->label() : "";
      PressKey(dialog, XK_w, Mod1Mask);
      HandleSentEvents();
      dialog.Accept();
    });
  };
  window.EditEvent();
  CancelSteps();
  EXPECT_EQ("25/12/2026", shown.date) << "the repeat's first date";
  EXPECT_EQ(std::optional<RepeatRule>(Fortnightly()), shown.rule);
  EXPECT_EQ("every 2 weeks, 10 times", rule_shown);
  EXPECT_FALSE(Exists(sidecar)) << "its last series gone, the sidecar goes";
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("08/01/2027", "2", "weekly", false, "Bins")}),
            test::ReadEventFile(path));
  EXPECT_EQ("weekly", CellText(*RowOf("Bins"), Column::kRepeats));
}

TEST_F(RuleEventWindowTest, EditingASeriesRuleChangesTheSeriesAndItsRecordTogether) {
  AddWithMore(Fortnightly());
  RepeatRule monthly;
  monthly.frequency = RepeatFrequency::kMonthly;
  monthly.weekdays = {{-1, 5}};  // the last Friday
  window.on_repeat_dialog = [&](RepeatDialog& more) {
    After(0.1, [&] {
      more.SetRule(monthly);
      more.Accept();
    });
  };
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.1, [&] {
      PressKey(dialog, XK_e, Mod1Mask);
      HandleSentEvents();
      After(0.3, [&] { dialog.Accept(); });
    });
  };
  window.EditEvent();
  CancelSteps();
  const std::vector<RuleSeries> series = ReadSidecar(sidecar);
  ASSERT_EQ(1u, series.size());
  EXPECT_EQ(std::optional<RepeatRule>(monthly), RuleOfSeries(series[0]));
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 29), 2, "Bins"}), series[0].record);
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("29/01/2027", "2", "single", false, "Bins")}),
            test::ReadEventFile(path));
  EXPECT_EQ("the last Friday of each month", CellText(*RowOf("Bins"), Column::kRepeats));
}

TEST_F(RuleEventWindowTest, RemovingASeriesRemovesBothAndCtrlZPutsBothBackByteForByte) {
  AddWithMore(Fortnightly());
  const std::string file_before = test::ReadBytes(path);
  const std::string sidecar_before = test::ReadBytes(sidecar);
  int asked = 0;
  window.confirm = [&](const std::string&) {
    ++asked;
    return true;
  };
  window.RemoveEvent();
  EXPECT_EQ(1, asked) << "the window's one question";
  EXPECT_FALSE(Exists(sidecar));
  EXPECT_EQ(test::Rec("2027-01-20", "3", "single"), test::ReadEventFile(path));
  PressKey(window, XK_z, ControlMask);
  HandleSentEvents();
  EXPECT_EQ(file_before, test::ReadBytes(path));
  ASSERT_TRUE(Exists(sidecar));
  EXPECT_EQ(sidecar_before, test::ReadBytes(sidecar));
  ASSERT_NE(nullptr, RowOf("Bins"));
  EXPECT_EQ("every 2 weeks, 10 times", CellText(*RowOf("Bins"), Column::kRepeats));

  // And the undo of an add takes the series out again.
  test::WriteEventFile(path, test::Rec("2027-01-20", "3", "single"));
  ::unlink(sidecar.c_str());
  window.KeepUp(true);
  const std::string plain = test::ReadBytes(path);
  AddWithMore(Fortnightly());
  ASSERT_TRUE(Exists(sidecar));
  window.UndoChange();
  EXPECT_EQ(plain, test::ReadBytes(path));
  EXPECT_FALSE(Exists(sidecar));
}

TEST_F(RuleEventWindowTest, SeveralRemovedWithASeriesAmongThemComeBackWholeWithOneUndo) {
  AddWithMore(Fortnightly());
  const std::string file_before = test::ReadBytes(path);
  const std::string sidecar_before = test::ReadBytes(sidecar);
  int asked = 0;
  window.confirm = [&](const std::string&) {
    ++asked;
    return true;
  };
  window.table->SelectAll();
  ASSERT_EQ(2u, window.table->SelectedRecords().size());
  window.RemoveEvent();
  EXPECT_EQ(1, asked);
  EXPECT_FALSE(Exists(sidecar));
  EXPECT_TRUE(test::ReadEventFile(path).empty());
  window.UndoChange();
  EXPECT_EQ(file_before, test::ReadBytes(path));
  ASSERT_TRUE(Exists(sidecar));
  EXPECT_EQ(sidecar_before, test::ReadBytes(sidecar));
}

// The Acknowledged box of a series' record is its record's, as any other's:
// the series still finds its record.
TEST_F(RuleEventWindowTest, AcknowledgingASeriesRecordKeepsItTheSeries) {
  AddWithMore(Fortnightly());
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.1, [&] {
      PressKey(dialog, XK_a, Mod1Mask);
      HandleSentEvents();
      dialog.Accept();
    });
  };
  window.EditEvent();
  CancelSteps();
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("08/01/2027", "2", "single", true, "Bins")}),
            test::ReadEventFile(path));
  ASSERT_EQ(1u, ReadSidecar(sidecar).size());
  EXPECT_EQ("every 2 weeks, 10 times", CellText(*RowOf("Bins"), Column::kRepeats));
  window.UndoChange();
  EXPECT_EQ(test::Join({test::Rec("2027-01-20", "3", "single"),
                        test::Rec("08/01/2027", "2", "single", false, "Bins")}),
            test::ReadEventFile(path));
}

// The list keeps up with the sidecar as with the file: a series another
// program writes shows in words, once its sidecar lands.
TEST_F(RuleEventWindowTest, ASidecarWrittenByAnotherProgramShowsWithoutAClick) {
  AddWithMore(Fortnightly());
  const std::string text = test::ReadBytes(sidecar);
  ::unlink(sidecar.c_str());
  ASSERT_TRUE(PumpUntil([&] { return RowOf("Bins") && RowOf("Bins")->repeats == nullptr; }, 5));
  EXPECT_EQ("once", CellText(*RowOf("Bins"), Column::kRepeats));
  test::WriteBytes(sidecar, text);
  ASSERT_TRUE(PumpUntil([&] { return RowOf("Bins") && RowOf("Bins")->repeats != nullptr; }, 5));
  EXPECT_EQ("every 2 weeks, 10 times", CellText(*RowOf("Bins"), Column::kRepeats));
}

// Check now on a series whose day has come: the check finishes its record
// as any one-off's, and the step after it writes the next occurrence.
TEST(RuleEventCheckNowTest, MovesTheSeriesOnOnceTheCheckHasFinishedItsRecord) {
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat");
  const std::string check = dir.File("check");
  EditorSession::Options options;
  options.today = [] { return Ymd{2027, 1, 8}; };
  EditorSession session(path, options);
  EventInput input{"2027-01-08", KindFlags{}, "0", "Bins", false, Fortnightly(), ""};
  session.Add(input);
  ASSERT_EQ(test::Rec("08/01/2027", "0", "single", false, "Bins"), test::ReadEventFile(path));
  // The check shows the record and removes it, as it does a one-off's.
  test::WriteBytes(check, "#!/bin/sh\n: > Events.Dat\n");
  ASSERT_EQ(0, ::chmod(check.c_str(), 0700));
  MainWindow window(session, check);
  window.Refresh();
  window.show();
  Pump(0.2);
  window.CheckNow();
  ASSERT_TRUE(PumpUntil([&] { return !window.Checking(); }, 10));
  EXPECT_EQ(test::Rec("22/01/2027", "0", "single", false, "Bins"), test::ReadEventFile(path));
  const std::vector<RuleSeries> series = ReadSidecar(SidecarPath(path));
  ASSERT_EQ(1u, series.size());
  EXPECT_EQ((RuleRecord{EncodeDate(2027, 1, 22), 0, "Bins"}), series[0].record);
  EXPECT_NE(std::string::npos, window.StatusText().find("22/01/2027")) << window.StatusText();
  ASSERT_EQ(1, window.table->RowCount());
  EXPECT_EQ("every 2 weeks, 10 times", CellText(session.Rows()[0], Column::kRepeats));
  window.hide();
  Pump(0.1);
  CancelSteps();
}

}  // namespace
}  // namespace brimday::editor
