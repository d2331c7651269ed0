/*
 * Runs Check over small in-memory event lists and compares the notices shown, the lines left in
 * the working copy and the message of an error that ended the scan. Rec builds the records, Join
 * strings them together and Day dates them as offsets from 14 June 1999. ScanLines takes them
 * through one scan with a scripted shell, whose answers are used up one per notice in the order
 * shown. Tests that need other date settings, a final line break or a moving today set up shell,
 * Check and copy themselves, and a few call the date, notice and clock functions directly.
 */
#include "engine/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "eventfile/error.h"
#include "tests/common/time_zone_guard.h"
#include "tests/engine/engine_test_util.h"

namespace brimday {
namespace {

using test::Day;
using test::Join;
using test::kToday;
using test::Notice;
using test::Rec;
using test::ScanLines;
using test::ScanResult;

const std::string kSep = "********************";

// A notice appears once the days left are no more than the warning days, so 5 days left shows at
// "5" but not at "4". Overdue records skip that comparison: one day late with a warning of "-30"
// is still shown, while a record due today with "-1" is not, since 0 is above -1. The last two
// rows fix how the number is read: "$1" is hexadecimal 1, and a leading blank is accepted.
TEST(DueTest, WarningWindowAndOverdue) {
  static const struct {
    int due;  // days from today
    const char* warn;
    bool shown;
  } cases[] = {
      {5, "7", true},   {5, "5", true},   {5, "4", false}, {5, "3", false},
      {0, "0", true},   {0, "-1", false}, {-1, "0", true}, {-1, "-30", true},
      {-400, "2", true}, {1, "$1", true}, {1, " 0", false},
  };
  for (const auto& c : cases) {
    const ScanResult r = ScanLines(Rec(Day(c.due), c.warn, "single", false));
    // Comparing with exactly one notice makes a record shown twice fail the rows that expect it to
    // be shown.
    EXPECT_EQ(c.shown, r.notices.size() == 1) << "due " << c.due << " warn '" << c.warn << "'";
    EXPECT_EQ("", r.error);
  }
}

// Both records lie inside their warning window and both scripted answers are Acknowledge, so a
// handler that ran without its flag would show a notice or change a line.
TEST(DueTest, RecordWithoutKindFlagIsNeverActedOn) {
  const auto lines = Join({Rec(Day(-3), "7", ""), Rec(Day(0), "7", "")});
  const ScanResult r = ScanLines(lines, {true, true});
  EXPECT_TRUE(r.notices.empty());
  EXPECT_EQ(lines, r.lines);
}

// One record, scanned on 14/06/1999 (a Monday) with one answer from the user.
TEST(Handlers, NoticesAndChangesPerKindAndDay) {
  // Each row starts from a record with a warning of 7 days, wide enough that the window hides none
  // of them; a missing notice therefore comes from the acknowledged line. Acknowledgement silences
  // the notice but not the upkeep: an expired one-off is still removed, and an expired weekly
  // event still moves on, from 12/06 to 19/06 in the row at -2, and loses its mark. A repeating
  // event moves a single step from its own due date, not from today, so the one 30 days late goes
  // from 15/05 to 22/05 and stays in the past.
  static const struct {
    const char* kind;
    int due;
    bool acknowledged;
    bool press_acknowledge;
    const char* notice;  // nullptr: no notice is shown
    bool due_today;
    bool removed;
    // Left empty in rows where the record is removed, because the check on the lines then doesn't
    // use it.
    const char* new_due;  // the record's due-date line afterwards
    bool new_ack;         // the record's acknowledged line afterwards is "Yes"
  } cases[] = {
      {"single", 5, false, false, "Dentist\r\rDue in 5 days.", false, false, "19/06/1999", false},
      {"single", 1, false, false, "Dentist\r\rDue Tomorrow", false, false, "15/06/1999", false},
      {"single", 0, false, false, "Dentist\r\rDue Today", true, true, "", false},
      {"single", -3, false, false, "Dentist\r\rDue in ** EXPIRED ** days.", false, true, "", false},
      {"single", 3, false, true, "Dentist\r\rDue in 3 days.", false, false, "17/06/1999", true},
      {"single", 3, true, true, nullptr, false, false, "17/06/1999", true},
      // Acknowledged, but shown on its day, with Acknowledge disabled.
      {"single", 0, true, true, "Dentist\r\rDue Today", true, true, "", false},
      {"single", -1, false, true, "Dentist\r\rDue in ** EXPIRED ** days.", false, true, "", false},
      {"single", -1, true, false, nullptr, false, true, "", false},
      {"weekly", 0, false, true, "Dentist\r\rDue Today\rEvent Next Due 21/06/1999", true, false,
       "21/06/1999", false},
      {"weekly", 0, true, false, "Dentist\r\rDue Today\rEvent Next Due 21/06/1999", true, false,
       "21/06/1999", false},
      {"weekly", 1, false, false, "Dentist\r\rDue Tomorrow", false, false, "15/06/1999", false},
      {"weekly", -3, false, false,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 18/06/1999", false, false,
       "18/06/1999", false},
      // The next occurrence of an expired event being tomorrow still reads expired.
      {"weekly", -6, false, false,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 15/06/1999", false, false,
       "15/06/1999", false},
      // Acknowledging an expired event marks its next occurrence...
      {"weekly", -3, false, true,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 18/06/1999", false, false,
       "18/06/1999", true},
      // ...unless that occurrence is today.
      {"weekly", -7, false, true,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 14/06/1999", false, false,
       "14/06/1999", false},
      {"weekly", -2, true, false, nullptr, false, false, "19/06/1999", false},
      {"weekly", -30, false, false,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 22/05/1999", false, false,
       "22/05/1999", false},
      {"monthly", 0, false, false, "Dentist\r\rDue Today\rEvent Next Due 14/07/1999", true, false,
       "14/07/1999", false},
      {"monthly", 1, false, false, "Dentist\r\rDue Tomorrow", false, false, "15/06/1999", false},
      {"monthly", 2, false, true, "Dentist\r\rDue in 2 days.", false, false, "16/06/1999", true},
      {"yearly", 1, false, false, "Dentist\r\rDue Tomorrow", false, false, "15/06/1999", false},
      {"yearly", 0, false, false, "Dentist\r\rDue Today\rEvent Next Due 14/06/2000", true, false,
       "14/06/2000", false},
      {"yearly", -1, false, false,
       "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 13/06/2000", false, false,
       "13/06/2000", false},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.kind) + " due " + std::to_string(c.due) +
                             (c.acknowledged ? " acknowledged" : "") +
                             (c.press_acknowledge ? " answered Acknowledge" : " answered OK");
    // A single answer is enough because a record with one kind flag shows at most one notice per
    // scan.
    const ScanResult r = ScanLines(Rec(Day(c.due), "7", c.kind, c.acknowledged), {c.press_acknowledge});
    EXPECT_EQ("", r.error) << name;
    if (c.notice == nullptr) {
      EXPECT_TRUE(r.notices.empty()) << name;
    } else {
      // ASSERT rather than EXPECT, since the next line indexes the first notice and must not run
      // on an empty list.
      ASSERT_EQ(1u, r.notices.size()) << name;
      EXPECT_EQ((Notice{c.notice, c.due_today}), r.notices[0]) << name;
    }
    // The record is the only content of the copy, so its removal has to leave no lines at all, not
    // even the separator.
    if (c.removed) {
      EXPECT_TRUE(r.lines.empty()) << name;
    } else {
      // Comparing the whole record also proves that the warning, message and kind lines come
      // through unchanged.
      EXPECT_EQ(Rec(c.new_due, "7", c.kind, c.new_ack), r.lines) << name;
    }
  }
}

// The notice names the next date as the locale writes short dates; the file
// keeps day, month, four-digit year with the locale's separator.
TEST(Handlers, NextDueUsesTheShortDateFormAndTheFileTheFixedForm) {
  // The separator and the short format are set apart so that the two uses can be told from each
  // other: 21 June 1999 has to read 1999-06-21 in the notice and 21-06-1999 in the record. The
  // yearly row also shows that a loosely written date, 14-6-99, is rewritten in full as 14-06-2000
  // once the event moves on.
  DateSettings settings;
  settings.separator = '-';
  settings.short_format = "%Y-%m-%d";
  static const struct {
    const char* kind;
    const char* due;
    const char* notice;
    const char* new_due;
  } cases[] = {
      {"weekly", "14-06-1999", "Dentist\r\rDue Today\rEvent Next Due 1999-06-21", "21-06-1999"},
      {"monthly", "11-06-1999", "Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 1999-07-11",
       "11-07-1999"},
      {"yearly", "14-6-99", "Dentist\r\rDue Today\rEvent Next Due 2000-06-14", "14-06-2000"},
  };
  for (const auto& c : cases) {
    // ScanLines works with default date settings, so the shell, the check and the copy are put
    // together here by hand.
    RecordingShell shell;
    Check check(shell, settings, [] { return kToday; });
    WorkingCopy copy = test::CopyOf(Rec(c.due, "2", c.kind));
    check.Scan(copy);
    ASSERT_EQ(1u, shell.notices().size()) << c.kind;
    EXPECT_EQ(c.notice, shell.notices()[0].text) << c.kind;
    EXPECT_EQ(Rec(c.new_due, "2", c.kind), test::LinesOf(copy)) << c.kind;
  }
}

// The day of the month is kept when the target month has it and otherwise drops to that month's
// last day: 31 January gives 29 February in 2000 but 28 February in 2001. The yearly step needs
// this only for 29 February, which becomes the 28th in 2025. December rows check that the monthly
// step carries into the next year.
TEST(Handlers, MonthEndsClampToTheLastDayOfTheTargetMonth) {
  static const struct {
    Ymd due;
    Ymd next_monthly;
    Ymd next_yearly;
  } cases[] = {
      {{2000, 1, 31}, {2000, 2, 29}, {2001, 1, 31}},
      {{2001, 1, 31}, {2001, 2, 28}, {2002, 1, 31}},
      {{2001, 1, 29}, {2001, 2, 28}, {2002, 1, 29}},
      {{1999, 3, 31}, {1999, 4, 30}, {2000, 3, 31}},
      {{2024, 2, 29}, {2024, 3, 29}, {2025, 2, 28}},
      {{2000, 2, 29}, {2000, 3, 29}, {2001, 2, 28}},
      {{1999, 12, 15}, {2000, 1, 15}, {2000, 12, 15}},
      {{1999, 12, 31}, {2000, 1, 31}, {2000, 12, 31}},
      {{1999, 3, 10}, {1999, 4, 10}, {2000, 3, 10}},
  };
  for (const auto& c : cases) {
    // The step functions are called on encoded dates without a scan, so a failure here points at
    // the calendar arithmetic and not at the handlers.
    const DateValue due = EncodeDate(c.due.year, c.due.month, c.due.day);
    const std::string name = WriteDate(due, DateSettings());
    EXPECT_EQ(EncodeDate(c.next_monthly.year, c.next_monthly.month, c.next_monthly.day),
              NextMonthlyDate(due)) << name;
    EXPECT_EQ(EncodeDate(c.next_yearly.year, c.next_yearly.month, c.next_yearly.day),
              NextYearlyDate(due)) << name;
  }
}

// The clamped date is what the record keeps, and the original 31 is stored nowhere else. The next
// step therefore starts from 29 February and leads to 29 March, as the table of month ends above
// shows.
TEST(Handlers, MonthlyOnThe31stWritesTheClampedDate) {
  const Ymd today{2000, 1, 31};
  const ScanResult r = ScanLines(Rec("31/01/2000", "3", "monthly"), {}, today);
  EXPECT_EQ("", r.error);
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ("Dentist\r\rDue Today\rEvent Next Due 29/02/2000", r.notices[0].text);
  EXPECT_EQ(Rec("29/02/2000", "3", "monthly"), r.lines);
}

TEST(Handlers, OneOffAndRepeatingRecordIsRemovedOnlyOnce) {
  // Due in 20 days with a warning of 2, so this record gives no notice of its own and must come
  // through untouched.
  const auto next = Rec(Day(20), "2", "weekly", false, "Next");
  // The one-off handler acts first and removes the record. The weekly and yearly flags must then
  // do nothing, because the lines at that position now belong to the record that follows, and a
  // second removal or a date change would hit it.
  const ScanResult r = ScanLines(Join({Rec(Day(0), "7", "single+weekly+yearly"), next}));
  EXPECT_EQ("", r.error);
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ("Dentist\r\rDue Today", r.notices[0].text);
  EXPECT_EQ(next, r.lines);
}

// With nothing removed or moved, each flagged handler shows its own notice, so the same text
// appears twice for one record.
TEST(Handlers, OneOffAndRepeatingRecordNotYetDueShowsBothNotices) {
  const ScanResult r = ScanLines(Rec(Day(2), "7", "single+weekly"));
  ASSERT_EQ(2u, r.notices.size());
  EXPECT_EQ("Dentist\r\rDue in 2 days.", r.notices[0].text);
  EXPECT_EQ("Dentist\r\rDue in 2 days.", r.notices[1].text);
}

TEST(Handlers, SeveralRepeatingFlagsSeeTheDateTheFirstMovedOn) {
  // The warning of 7 days matters here: once the weekly handler has moved the date to 21/06, the
  // event is exactly 7 days away and still inside the window when the monthly handler looks at it.
  const ScanResult r = ScanLines(Rec(Day(0), "7", "weekly+monthly"));
  ASSERT_EQ(2u, r.notices.size());
  EXPECT_EQ((Notice{"Dentist\r\rDue Today\rEvent Next Due 21/06/1999", true}), r.notices[0]);
  // The monthly handler sees the week-on date, not yet due; today's record
  // keeps Acknowledge disabled.
  EXPECT_EQ((Notice{"Dentist\r\rDue in 7 days.", true}), r.notices[1]);
  // Only the weekly step is written. The monthly handler finds a date that is not yet due and
  // leaves it alone.
  EXPECT_EQ(Rec("21/06/1999", "7", "weekly+monthly"), r.lines);
}

TEST(NoticeText, OneLinePerMessageThenTheDueLineThenTheNextDate) {
  const DateValue next = EncodeDate(1999, 6, 21);
  // The next date is printed only when the event is due today or expired; rows with 5 days left or
  // due tomorrow are given one and must leave it out. Without a next date, as for a one-off, the
  // line is dropped for each status tested. The day count appears only in the "in days" form, so
  // the -3 of an expired event never reaches the text.
  static const struct {
    DueStatus status;
    double days;
    bool repeating;
    const char* text;
  } cases[] = {
      {DueStatus::kInDays, 5, false, "A\rB\r\rDue in 5 days."},
      {DueStatus::kInDays, 5, true, "A\rB\r\rDue in 5 days."},
      {DueStatus::kToday, 0, false, "A\rB\r\rDue Today"},
      {DueStatus::kToday, 0, true, "A\rB\r\rDue Today\rEvent Next Due 21/06/1999"},
      {DueStatus::kTomorrow, 1, true, "A\rB\r\rDue Tomorrow"},
      {DueStatus::kExpired, -3, false, "A\rB\r\rDue in ** EXPIRED ** days."},
      {DueStatus::kExpired, -3, true,
       "A\rB\r\rDue in ** EXPIRED ** days.\rEvent Next Due 21/06/1999"},
  };
  for (const auto& c : cases) {
    const std::optional<DateValue> next_due =
        c.repeating ? std::optional<DateValue>(next) : std::nullopt;
    EXPECT_EQ(c.text, NoticeText({"A", "B"}, c.status, c.days, next_due, DateSettings())) << c.text;
  }
}

// The lines hold a date equal to today and a "Yes", yet they are not read as a record because
// nothing but a separator starts one.
TEST(Scan, FileWithoutSeparatorIsLeftAsItIs) {
  const std::vector<std::string> lines = {"Memo1", "14/06/1999", "0", "Yes"};
  const ScanResult r = ScanLines(lines);
  EXPECT_TRUE(r.notices.empty());
  EXPECT_EQ(lines, r.lines);
}

// The empty error is the point: had a record been started here, its missing due date would have
// ended the scan with a date error.
TEST(Scan, SeparatorOnTheLastLineStartsNoRecord) {
  const std::vector<std::string> lines = {"note", kSep};
  const ScanResult r = ScanLines(lines);
  EXPECT_EQ("", r.error);
  EXPECT_EQ(lines, r.lines);
}

TEST(Scan, RecordCutShortByTheEndOfTheFileRaisesForItsMissingLine) {
  // The date is present here, so reading gets as far as the warning days and fails on the missing
  // number. In the next case the second separator ends the first record after one line, so the
  // date itself is missing and is reported, even though a complete date stands further down.
  EXPECT_EQ("'' is not a valid integer value", ScanLines({kSep, Day(0)}).error);
  EXPECT_EQ("'' is not a valid date", ScanLines({kSep, kSep, Day(0), "1"}).error);
}

TEST(Scan, LinesOutsideRecordsArePassedOverAndKept) {
  const auto lines = Join({{"before", "the first record"},
                           Rec(Day(-3), "1", "weekly"),
                           {"after", "the", "record"},
                           Rec(Day(-1), "1", "single", false, "Gone"),
                           {"trailing"},
                           Rec(Day(9), "1", "weekly", false, "Later")});
  // Two changes happen in one pass: the weekly record is rewritten in place and the one-off is cut
  // out, which moves all later lines up by nine. The loose lines around them must keep their text
  // and order. The record due in 9 days has a warning of 1 and stays silent.
  const ScanResult r = ScanLines(lines);
  EXPECT_EQ("", r.error);
  ASSERT_EQ(2u, r.notices.size());  // each due record once, however many lines follow it
  EXPECT_EQ("Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 18/06/1999", r.notices[0].text);
  EXPECT_EQ("Gone\r\rDue in ** EXPIRED ** days.", r.notices[1].text);
  EXPECT_EQ(Join({{"before", "the first record"},
                  Rec("18/06/1999", "1", "weekly"),
                  {"after", "the", "record"},
                  {"trailing"},
                  Rec(Day(9), "1", "weekly", false, "Later")}),
            r.lines);
}

TEST(Scan, ShortRecordEndsAtTheNextSeparatorAndKeepsItIntact) {
  // Seven lines: the acknowledged line is missing.
  auto short_weekly = Rec(Day(0), "2", "weekly");
  // The next record's separator now stands where the acknowledged line would be. Moving a weekly
  // event on also clears its mark, and a write at that place would destroy the separator and join
  // the two records.
  short_weekly.pop_back();
  const auto next = Rec(Day(1), "3", "single", false, "Next");
  // The answers are taken in order: OK for the weekly event, Acknowledge for the record after it,
  // which proves that the scan still finds that record.
  const ScanResult r = ScanLines(Join({short_weekly, next}), {false, true});
  EXPECT_EQ("", r.error);
  ASSERT_EQ(2u, r.notices.size());
  EXPECT_EQ((Notice{"Dentist\r\rDue Today\rEvent Next Due 21/06/1999", true}), r.notices[0]);
  EXPECT_EQ((Notice{"Next\r\rDue Tomorrow", false}), r.notices[1]);
  auto moved = short_weekly;
  moved[1] = "21/06/1999";
  EXPECT_EQ(Join({moved, Rec(Day(1), "3", "single", true, "Next")}), r.lines);
}

TEST(Scan, ShortLastRecordGainsItsAcknowledgedLineAfterAFinalLineBreak) {
  // Eight lines: the acknowledged line is missing. After a final line break
  // its place is the empty line there, which a write fills; without one
  // there is no such place and nothing is written.
  auto eight = [](const std::string& due, const std::string& kind) {
    auto lines = Rec(due, "5", kind);
    lines.pop_back();
    return lines;
  };
  // The break matters only when the handler has something to write. Acknowledging in time writes
  // "Yes", moving on an event that is due today writes "No" whatever the answer, and closing a
  // one-off notice with OK writes nothing, so the final break stays. An expired weekly event does
  // both steps: the date goes from yesterday to six days ahead, then "Yes" is added.
  static const struct {
    const char* what;
    std::vector<std::string> lines;
    bool ends_with_break;
    bool acknowledge;
    std::vector<std::string> after;
  } cases[] = {
      {"one-off acknowledged", eight(Day(3), "single"), true, true,
       Join({eight(Day(3), "single"), {"Yes"}})},
      {"one-off, no final break", eight(Day(3), "single"), false, true, eight(Day(3), "single")},
      {"one-off closed with OK", eight(Day(3), "single"), true, false, eight(Day(3), "single")},
      {"weekly expired, acknowledged", eight(Day(-1), "weekly"), true, true,
       Join({eight(Day(6), "weekly"), {"Yes"}})},
      {"weekly due today", eight(Day(0), "weekly"), true, true,
       Join({eight(Day(7), "weekly"), {"No"}})},
  };
  for (const auto& c : cases) {
    RecordingShell shell({c.acknowledge});
    Check check(shell, DateSettings(), [] { return kToday; });
    WorkingCopy copy;
    // The final break is passed in explicitly because it decides whether an empty last place
    // exists to be filled.
    copy.SetLines(c.lines, c.ends_with_break);
    check.Scan(copy);
    EXPECT_EQ(1u, shell.notices().size()) << c.what;
    EXPECT_EQ(c.after, test::LinesOf(copy)) << c.what;
    // Once filled, the text ends with the acknowledged line.
    EXPECT_EQ(c.ends_with_break && c.after.size() == c.lines.size(), copy.EndsWithBreak())
        << c.what;
  }
}

// The short record has five lines, so a write at offset 8 would land on offset 3 of the next
// record and replace its message "Next" with "Yes". The answer is therefore dropped, and the whole
// copy has to stay the same.
TEST(Scan, AcknowledgingAShortRecordWritesNothingOutsideIt) {
  const std::vector<std::string> short_single = {kSep, Day(3), "5", "Short", "Yes"};
  const auto next = Rec(Day(30), "3", "single", false, "Next");
  const auto lines = Join({short_single, next});
  const ScanResult r = ScanLines(lines, {true});
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ("Short\r\rDue in 3 days.", r.notices[0].text);
  EXPECT_EQ(lines, r.lines);
}

// Removal takes the five lines the record really has. Taking nine would also swallow the
// separator, date, warning and message of the next record, which then could not give its own
// notice.
TEST(Scan, ShortOneOffIsRemovedUpToTheNextSeparator) {
  const std::vector<std::string> short_single = {kSep, Day(0), "5", "Short", "Yes"};
  const auto next = Rec(Day(0), "3", "single", false, "Next");
  const auto last = Rec(Day(30), "3", "weekly", false, "Last");
  const ScanResult r = ScanLines(Join({short_single, next, last}));
  ASSERT_EQ(2u, r.notices.size());
  EXPECT_EQ("Next\r\rDue Today", r.notices[1].text);
  EXPECT_EQ(last, r.lines);
}

// After the first removal the second record starts at the same position. The scan has to look
// there again; stepping on by nine lines would skip it and leave it in the copy.
TEST(Scan, TwoOneOffsDueTodayInARowBothGo) {
  const auto after = Rec(Day(1), "1", "weekly", false, "After");
  const ScanResult r = ScanLines(Join({Rec(Day(0), "1", "single", false, "First"),
                                       Rec(Day(0), "1", "single", false, "Second"), after}));
  ASSERT_EQ(3u, r.notices.size());
  EXPECT_EQ((Notice{"First\r\rDue Today", true}), r.notices[0]);
  EXPECT_EQ((Notice{"Second\r\rDue Today", true}), r.notices[1]);
  EXPECT_EQ((Notice{"After\r\rDue Tomorrow", false}), r.notices[2]);
  EXPECT_EQ(after, r.lines);
}

// Once removed, the record's acknowledged line is the next record's: an
// Acknowledge on the expired notice must write nothing.
TEST(Scan, AcknowledgedExpiredOneOffIsRemovedAndNoOtherRecordChanges) {
  // Not yet in its warning window and unmarked, so a "Yes" appearing in it could come only from
  // the answer given to the removed record.
  const auto after = Rec(Day(30), "1", "weekly", false, "After");
  const ScanResult r = ScanLines(Join({Rec(Day(-2), "1", "single", false, "Gone"), after}), {true});
  EXPECT_EQ("", r.error);
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ((Notice{"Gone\r\rDue in ** EXPIRED ** days.", false}), r.notices[0]);
  EXPECT_EQ(after, r.lines);
}

// The removal leaves nothing at the scan's position, so it has to notice the new, shorter end of
// the copy instead of reading a record there.
TEST(Scan, LastRecordOneOffDueTodayIsRemovedAndTheScanEnds) {
  const auto first = Rec(Day(8), "1", "weekly", false, "First");
  const ScanResult r = ScanLines(Join({first, Rec(Day(0), "1", "single")}));
  EXPECT_EQ("", r.error);
  EXPECT_EQ(1u, r.notices.size());
  EXPECT_EQ(first, r.lines);
}

// Records are read one at a time as the scan reaches them, so a bad date further down doesn't hold
// back the notices before it. The notice is still available after the error because the shell
// keeps it.
TEST(Scan, SecondRecordsBadDateEndsTheScanAfterTheFirstNotice) {
  const ScanResult r = ScanLines(Join({Rec(Day(0), "1", "single", false, "First"),
                                       Rec("31/02/1999", "1", "single", false, "Second")}));
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ("First\r\rDue Today", r.notices[0].text);
  EXPECT_EQ("'31/02/1999' is not a valid date", r.error);
}

// A trailing blank makes the number invalid, whereas the leading blank in the warning window test
// is accepted.
TEST(Scan, BadWarningDaysEndTheScan) {
  EXPECT_EQ("'7 ' is not a valid integer value", ScanLines(Rec(Day(0), "7 ", "single")).error);
}

TEST(Scan, TwoDigitYearsLieInTodaysCentury) {
  // Today is in 2005 so that "05" has to become 2005; read as 1905 the event would be long expired
  // instead of due tomorrow.
  const Ymd today{2005, 6, 14};
  const ScanResult r = ScanLines(Rec("15/06/05", "1", "single"), {}, today);
  ASSERT_EQ(1u, r.notices.size());
  EXPECT_EQ("Dentist\r\rDue Tomorrow", r.notices[0].text);
  // A date without a year is in today's year.
  EXPECT_EQ("Dentist\r\rDue Today", ScanLines(Rec("14/6", "1", "single"), {}, today).notices[0].text);
}

TEST(Scan, RepeatingEventMovesOneStepPerScan) {
  // Three weeks late means three scans to catch up: -21 becomes -14, then -7, then 0. Each scan
  // gives a single notice and gets the lines the previous one left, so the loop fails if a scan
  // jumps straight to a current date.
  auto lines = Rec(Day(-21), "1", "weekly");
  for (const int expected : {-14, -7, 0}) {
    const ScanResult r = ScanLines(lines);
    ASSERT_EQ(1u, r.notices.size());
    EXPECT_EQ(Day(expected), r.lines[1]);
    lines = r.lines;
  }
}

// One check scans again and again as the days pass: each scan reads today
// anew and each record afresh, whatever the scan before left behind (a
// removed record, a notice due today, an acknowledgement).
TEST(Scan, EveryScanReadsTodayAndItsRecordsAfresh) {
  Ymd today{2001, 2, 3};
  // Three answers cover four scans, because the second scan of the weekly event shows no notice
  // and so uses none.
  RecordingShell shell({true, true, true});
  // Today is captured by reference, so assigning to it between scans changes what this same check
  // sees.
  Check check(shell, DateSettings(), [&today] { return today; });

  WorkingCopy gone = test::CopyOf(Rec("03/02/2001", "0", "single", false, "Stale"));
  check.Scan(gone);
  EXPECT_EQ(std::vector<std::string>{}, test::LinesOf(gone));

  // A weekly event after a line outside any record: its warning day shows
  // it and Acknowledge marks it; a second scan that day shows nothing; on
  // its day it is shown all the same, moves on a week and is unmarked.
  WorkingCopy copy = test::CopyOf(Join({{"x"}, Rec("20/02/2001", "1", "weekly", false, "M")}));
  today = {2001, 2, 19};
  check.Scan(copy);
  EXPECT_EQ(Join({{"x"}, Rec("20/02/2001", "1", "weekly", true, "M")}), test::LinesOf(copy));
  check.Scan(copy);
  EXPECT_EQ(Join({{"x"}, Rec("20/02/2001", "1", "weekly", true, "M")}), test::LinesOf(copy));
  today = {2001, 2, 20};
  check.Scan(copy);
  EXPECT_EQ(Join({{"x"}, Rec("27/02/2001", "1", "weekly", false, "M")}), test::LinesOf(copy));

  // The shell gathers notices across all four scans, so this list also proves that the repeated
  // scan on the 19th added nothing.
  const std::vector<Notice> expected = {{"Stale\r\rDue Today", true},
                                        {"M\r\rDue Tomorrow", false},
                                        {"M\r\rDue Today\rEvent Next Due 27/02/2001", true}};
  EXPECT_EQ(expected, shell.notices());
}

// The handlers work on the record that the scan has reached. Called directly, with no scan
// running, they must raise an Error rather than act on a position that means nothing.
TEST(Scan, HandlersOutsideAScanRaise) {
  RecordingShell shell;
  Check check(shell, DateSettings());
  EXPECT_THROW(check.gosingle(), Error);
}

// Today is the date in the local time zone: the whole days since 1 January
// 1970 at the zone's offset from UTC, in zones a day apart.
TEST(SystemToday, IsTheDateInTheLocalTimeZone) {
  // POSIX zone strings count hours west of UTC, so "<+14>-14" is 14 hours ahead and "<-12>+12" is
  // 12 behind. Those two lie 26 hours apart and never share a date, so a version that ignored the
  // zone would fail in at least one of them at whatever hour the test runs.
  static const struct {
    const char* zone;
    int hours_ahead_of_utc;
  } cases[] = {{"UTC0", 0}, {"<+14>-14", 14}, {"<-12>+12", -12}};
  for (const auto& c : cases) {
    test::TimeZoneGuard zone(c.zone);
    auto date_at = [&](std::time_t t) {
      // Rounding down, not toward zero, keeps times before 1970 right: at time 0 in the zone 12
      // hours behind, -43200 / 86400 is -0.5, which must give day -1, 31 December 1969.
      const double seconds = static_cast<double>(t) + c.hours_ahead_of_utc * 3600.0;
      return EncodeDate(1970, 1, 1) + std::floor(seconds / 86400);
    };
    // The clock is read on both sides of the call because the date may change in between; either
    // reading's date is then accepted.
    const std::time_t before = std::time(nullptr);
    const Ymd today = SystemToday();
    const std::time_t after = std::time(nullptr);
    // The two readings straddle midnight at most once.
    const DateValue got = EncodeDate(today.year, today.month, today.day);
    EXPECT_TRUE(got == date_at(before) || got == date_at(after))
        << c.zone << ": " << WriteDate(got, DateSettings()) << " against "
        << WriteDate(date_at(before), DateSettings());
  }
}

}  // namespace
}  // namespace brimday
