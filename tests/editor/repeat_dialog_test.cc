// The Repeats "More..." dialog on a private Xvfb: keys and clicks sent
// through the X server, the next dates from a stand-in for the expansion.

// GoogleTest first: X.h defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/repeat_dialog.h"
#include "events/repeat_rule.h"
#include "tests/ui/screen.h"

namespace brimday::editor {
namespace {

using ui::testing::After;
using ui::testing::CancelSteps;
using ui::testing::Click;
using ui::testing::PressKey;

// Friday 8 January 2027.
const DateValue kStart = EncodeDate(2027, 1, 8);

// Each test builds its own dialog from Hooks(), so what the dialog asked of the date expansion can
// be read afterwards in asked.
class RepeatDialogTest : public ::testing::Test {
 protected:
  // Steps hold references to a test's locals, and the 5 second fallback is still pending when a
  // dialog closes early, so steps left over are dropped before the next test.
  ~RepeatDialogTest() override { CancelSteps(); }

  // The hook captures this, so the fixture must outlive the dialog; it does, as each dialog is a
  // local of a test body.
  RepeatDialog::Hooks Hooks() {
    RepeatDialog::Hooks hooks;
    // Every n-th week from start is enough to see what the dialog asked.
    hooks.next_dates = [this](const RepeatRule& rule, DateValue start, int n) {
      asked.push_back(RruleText(rule));
      std::vector<DateValue> dates;
      // Dates count in days: interval 2 from 8 January gives 8 January, 22 January and 5 February.
      // The rule's frequency and end are ignored here, so only the interval shows in the dates.
      for (int i = 0; i < n; ++i) dates.push_back(start + 7.0 * rule.interval * i);
      return dates;
    };
    hooks.read_date = [](const std::string& text) { return ReadIsoDate(text); };
    return hooks;
  }

  // One rule text for each request for dates, oldest first; back() is the latest rule the dialog
  // asked about.
  std::vector<std::string> asked;
};

// The centre of widget w, inside its window.
void ClickOn(Fl_Window& window, const Fl_Widget& w) {
  // FLTK gives a widget's x and y relative to its window, so no screen offset is added.
  Click(window, w.x() + w.w() / 2, w.y() + w.h() / 2);
}

// The steps run inside Run(), which blocks until the dialog closes. They are spaced out so that
// the keys and clicks of one step have been handled before the next step types or reads.
TEST_F(RepeatDialogTest, EveryTwoWeeksEndingAfterTenTimesIsTheRuleOkGives) {
  RepeatDialog dialog(kStart, std::nullopt, Hooks());
  std::string next_before;
  After(0.3, [&] {
    next_before = dialog.NextDates();
    // The number of the interval typed over.
    dialog.interval_input->take_focus();
    // Sets cursor and mark around the whole text, so the 2 replaces what is there instead of being
    // added to it.
    dialog.interval_input->position(0, dialog.interval_input->size());
    PressKey(dialog, XK_2);
  });
  // Typing the number of times chooses "After".
  After(0.5, [&] { ClickOn(dialog, *dialog.times_input); });
  // The digits land in the times field only because the click of the step before gave it the
  // focus.
  After(0.7, [&] {
    PressKey(dialog, XK_1);
    PressKey(dialog, XK_0);
  });
  std::string next, problem;
  bool after_chosen = false;
  After(0.9, [&] {
    // Read while the dialog is still open, before Return closes it, and kept in locals for the
    // checks after Run().
    next = dialog.NextDates();
    problem = dialog.Problem();
    after_chosen = dialog.ends_after_button->value() != 0;
    PressKey(dialog, XK_Return);
  });
  // If Return fails to close the dialog, this ends Run() with no rule, so the test fails instead
  // of hanging.
  After(5, [&] { dialog.Cancel(); });
  const std::optional<RepeatRule> rule = dialog.Run(nullptr);
  ASSERT_TRUE(rule);
  EXPECT_EQ("FREQ=WEEKLY;INTERVAL=2;COUNT=10", RruleText(*rule));
  EXPECT_EQ("Friday 2027-01-08, Friday 2027-01-15, Friday 2027-01-22", next_before);
  EXPECT_EQ("Friday 2027-01-08, Friday 2027-01-22, Friday 2027-02-05", next);
  EXPECT_EQ("", problem);
  EXPECT_TRUE(after_chosen);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ("FREQ=WEEKLY;INTERVAL=2;COUNT=10", asked.back());
}

TEST_F(RepeatDialogTest, FieldsThatMakeNoRepeatAreSaidAndOkStaysOpen) {
  RepeatDialog dialog(kStart, std::nullopt, Hooks());
  static const struct {
    const char* interval;
    int ends;  // 0 never, 1 on, 2 after
    const char* end;
    const char* problem;
  } cases[] = {
      {"0", 0, "", "Every: give a number from 1 to 999"},
      {"", 0, "", "Every: give a number from 1 to 999"},
      {"1000", 0, "", "Every: give a number from 1 to 999"},
      {"x", 0, "", "Every: give a number from 1 to 999"},
      {"1", 1, "soon", "Ends on: 'soon' is not a date"},
      {"1", 1, "2027-01-07", "Ends on: 2027-01-07 is before the event's date 2027-01-08"},
      {"1", 2, "0", "Ends after: give a number of times from 1 to 9999"},
      {"1", 2, "", "Ends after: give a number of times from 1 to 9999"},
      {"1", 2, "10000", "Ends after: give a number of times from 1 to 9999"},
  };
  std::vector<std::string> problems;
  bool open_after_ok = false;
  After(0.3, [&] {
    for (const auto& c : cases) {
      dialog.interval_input->value(c.interval);
      Fl_Round_Button* ends[] = {dialog.ends_never_button, dialog.ends_on_button,
                                 dialog.ends_after_button};
      // Turns this radio button on and the others of its group off. With ends 0 the empty end text
      // goes into the until field.
      ends[c.ends]->setonly();
      (c.ends == 2 ? dialog.times_input : dialog.until_input)->value(c.end);
      // Setting a value from code runs no callback in FLTK, so it is run by hand as an edit would
      // run it.
      dialog.interval_input->do_callback();
      problems.push_back(dialog.Problem());
    }
    // No weekday at all.
    dialog.interval_input->value("1");
    // The interval and the end are made valid again, so the missing weekday is the only problem
    // left to report.
    dialog.ends_never_button->setonly();
    for (Fl_Check_Button* check : dialog.weekday_checks) check->value(0);
    dialog.weekday_checks[0]->do_callback();
    problems.push_back(dialog.Problem());
    dialog.ok_button->do_callback();
    // Must be read before Cancel(), which closes the dialog whatever OK did.
    open_after_ok = dialog.shown();
    dialog.Cancel();
  });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(nullptr));
  // Stops here if the steps did not run to the end, since the loop below indexes problems by case;
  // the extra one is the case without weekdays.
  ASSERT_EQ(std::size(cases) + 1, problems.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].problem, problems[i]) << cases[i].interval << " / " << cases[i].end;
  }
  EXPECT_EQ("On: choose at least one weekday", problems.back());
  EXPECT_TRUE(open_after_ok);
}

TEST_F(RepeatDialogTest, EscapeGivesNoRule) {
  RepeatDialog dialog(kStart, ReadRrule("FREQ=MONTHLY"), Hooks());
  After(0.3, [&] { PressKey(dialog, XK_Escape); });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(nullptr));
}

TEST_F(RepeatDialogTest, ShowsARuleAndGivesItBack) {
  // Each rule is one the fields show whole: the dialog gives it back as
  // it was (the parts that restate the start left out) and says nothing.
  static const struct {
    const char* rule;
    const char* given_back;
  } cases[] = {
      {"FREQ=DAILY;INTERVAL=10", "FREQ=DAILY;INTERVAL=10"},
      {"FREQ=WEEKLY", "FREQ=WEEKLY"},
      {"FREQ=WEEKLY;BYDAY=FR", "FREQ=WEEKLY"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"},
      {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU"},
      {"FREQ=MONTHLY;INTERVAL=3", "FREQ=MONTHLY;INTERVAL=3"},
      {"FREQ=MONTHLY;BYMONTHDAY=8", "FREQ=MONTHLY"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", "FREQ=MONTHLY;BYMONTHDAY=15"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", "FREQ=MONTHLY;BYMONTHDAY=-1"},
      {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20270630", "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20270630"},
      {"FREQ=MONTHLY;BYDAY=2TU", "FREQ=MONTHLY;BYDAY=2TU"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"FREQ=YEARLY", "FREQ=YEARLY"},
      {"FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=8", "FREQ=YEARLY"},
      {"FREQ=YEARLY;BYMONTH=1;BYDAY=2FR;COUNT=3", "FREQ=YEARLY;BYMONTH=1;BYDAY=2FR;COUNT=3"},
      {"FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=-1",
       "FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=-1"},
  };
  // One dialog takes all the rules in turn, so SetRule must also clear what the last one set: the
  // COUNT=10 of one case must not show up in the next.
  RepeatDialog dialog(kStart, std::nullopt, Hooks());
  for (const auto& c : cases) {
    RepeatRule rule = ReadRrule(c.rule);
    // Leaves out 22 January. The excluded dates are compared apart from the rule text, and must
    // come through the dialog unchanged.
    rule.exdates = {kStart + 14};
    dialog.SetRule(rule);
    const RepeatRule back = dialog.Rule();
    EXPECT_EQ(c.given_back, RruleText(back)) << c.rule;
    EXPECT_EQ(rule.exdates, back.exdates) << c.rule;
    EXPECT_EQ("", dialog.Problem()) << c.rule;
    EXPECT_STREQ("", dialog.problem_box->label()) << c.rule;
  }
}

TEST_F(RepeatDialogTest, ChoosingTheNthWeekdayOfTheMonth) {
  RepeatDialog dialog(kStart, ReadRrule("FREQ=MONTHLY"), Hooks());
  // The 8th of January is its 2nd Friday: the choices start there.
  EXPECT_EQ(1, dialog.nth_choice->value());
  EXPECT_EQ(4, dialog.weekday_choice->value());
  // Starting from a plain monthly rule, touching this choice alone switches to the nth weekday
  // form, with Friday kept from the start date.
  dialog.nth_choice->value(5);  // last
  dialog.nth_choice->do_callback();
  EXPECT_EQ("FREQ=MONTHLY;BYDAY=-1FR", RruleText(dialog.Rule()));
  dialog.weekday_choice->value(7);  // weekday
  dialog.weekday_choice->do_callback();
  // BYSETPOS=-1 picks the last day of the whole Monday to Friday set; -1 on each weekday would
  // instead give five dates a month.
  EXPECT_EQ("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", RruleText(dialog.Rule()));
  dialog.day_choice->value(31);  // last
  dialog.day_choice->do_callback();
  EXPECT_EQ("FREQ=MONTHLY;BYMONTHDAY=-1", RruleText(dialog.Rule()));
  dialog.unit_choice->value(3);  // years: in the start's month
  dialog.unit_choice->do_callback();
  EXPECT_EQ("FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=-1", RruleText(dialog.Rule()));
}

TEST_F(RepeatDialogTest, SaysThatOkReplacesARuleItCannotShowWhole) {
  // Two months in one year, a weekday joined with a day of the month, and a daily rule limited to
  // weekdays.
  for (const char* text : {"FREQ=YEARLY;BYMONTH=1,7", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
                           "FREQ=DAILY;BYDAY=MO,TU"}) {
    RepeatDialog dialog(kStart, ReadRrule(text), Hooks());
    // The notice is no problem: the fields themselves make a valid repeat, so Problem() stays
    // empty and only the box carries the text.
    EXPECT_EQ("", dialog.Problem()) << text;
    ASSERT_NE(nullptr, dialog.problem_box->label()) << text;
    EXPECT_STREQ(
        "This repeat has parts these fields cannot show: OK replaces it with what they show.",
        dialog.problem_box->label())
        << text;
  }
}

}  // namespace
}  // namespace brimday::editor
