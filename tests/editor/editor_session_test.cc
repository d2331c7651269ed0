#include "editor/editor_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/scramble.h"
#include "tests/common/event_test_util.h"

namespace brimday::editor {
namespace {

using test::ReadBytes;
using test::ReadEventFile;
using test::WriteEventFile;

const char* const kSep = "********************";

std::vector<std::string> Rec(const std::string& date, const std::string& warn,
                             const std::string& message, const std::string& kind,
                             const std::string& ack = "No") {
  std::vector<std::string> lines = {kSep, date, warn, message};
  for (const char* k : {"once", "weekly", "monthly", "yearly"}) {
    lines.push_back(kind == k ? "Yes" : "No");
  }
  lines.push_back(ack);
  return lines;
}

EventInput Input(const std::string& date, EventKind repeats, const std::string& warn,
                 const std::string& message, bool ack = false) {
  return EventInput{date, FlagsOf(repeats), warn, message, ack};
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : path(dir.File("Events.Dat")), session(path, Options()) {}

  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2024, 6, 14}; };
    options.lock_wait = std::chrono::milliseconds(100);
    return options;
  }

  // Writes the file and reads it into the session.
  void Write(std::initializer_list<std::vector<std::string>> records) {
    WriteEventFile(path, test::Join(records));
    session.Reload();
  }

  // "record due when repeats warn ack message" for each row in table order.
  std::vector<std::string> Table() {
    std::vector<std::string> rows;
    const std::vector<Row>& all = session.Rows();
    for (int i : SortedOrder(all, Column::kDue, true)) {
      const Row& r = all[i];
      const std::string due =
          r.readable() ? session.DueText(r.due_date) : CellText(r, Column::kDue);
      rows.push_back(std::to_string(r.number) + " " + due + " " + CellText(r, Column::kWhen) + " " +
                     CellText(r, Column::kRepeats) + " " + CellText(r, Column::kWarn) + " " +
                     CellText(r, Column::kAcknowledged) + " " + CellText(r, Column::kMessage));
    }
    return rows;
  }

  // The message of the Error the change throws; empty when none.
  template <typename F>
  std::string Refusal(F change) {
    try {
      change();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  test::TempDir dir;
  std::string path;
  EditorSession session;
};

TEST_F(SessionTest, RowsShowEveryRecordAndTheCheckersProblemWithItsLine) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("14/06/2024", "2", "Team", "weekly"),
         Rec("31/02/2024", "3", "Broken date", "monthly"),
         Rec("10/06/2024", "x", "Broken warn", "yearly", "Yes"),
         Rec("11/06/2024", "0", "No kind", "none"),
         // Cut short by the end of the file: no acknowledged line.
         {kSep, "12/06/2024", "1", "Short", "Yes", "No", "No", "No"}});
  EXPECT_EQ("", session.LoadProblem());
  // Records the check stops at, passes over or finds cut short come first,
  // each with what to mend.
  const std::vector<std::string> expected = {
      "3 31/02/2024 cannot be read monthly  No line 20: '31/02/2024' is not a valid date "
      "\xE2\x80\x94 Broken date",
      "4 10/06/2024 cannot be read yearly  Yes line 30: 'x' is not a valid integer value "
      "\xE2\x80\x94 Broken warn",
      "5 11/06/2024 3 days overdue - 0 No line 41: no notice ever shows: none of the kind "
      "lines 41-44 ('No', 'No', 'No', 'No') is exactly 'Yes' \xE2\x80\x94 No kind",
      "6 12/06/2024 2 days overdue once 1 No line 46: record has only 8 of its 9 lines "
      "\xE2\x80\x94 Short",
      "2 14/06/2024 Today weekly 2 No Team",
      "1 20/06/2024 in 6 days once 7 No Dentist",
  };
  EXPECT_EQ(expected, Table());
}

TEST_F(SessionTest, SharedRowsStayReadableAfterTheFileIsReadAgain) {
  // The table holds rows that are views of the file as read; a reload while
  // it still shows them must not pull their text away.
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("31/02/2024", "3", "Broken", "once")});
  const RowList shown = session.SharedRows();
  Write({Rec("21/06/2024", "1", "Something else entirely", "weekly")});
  session.Reload();
  ASSERT_EQ(2u, shown->size());
  EXPECT_EQ("Dentist", CellText((*shown)[0], Column::kMessage));
  EXPECT_EQ("31/02/2024", CellText((*shown)[1], Column::kDue));
  EXPECT_EQ("line 11: '31/02/2024' is not a valid date \xE2\x80\x94 Broken",
            CellText((*shown)[1], Column::kMessage));
  ASSERT_EQ(1u, session.Rows().size());
  EXPECT_EQ("Something else entirely", CellText(session.Rows()[0], Column::kMessage));
}

// The window reads the file again whenever it may have changed, its own
// saves too: only a file that holds something else is shown anew, and the
// selected event is followed to where it is now, also when its record
// number has changed or the check has moved it on.
TEST_F(SessionTest, RereadShowsOnlyAChangedFileAndFollowsTheSelectedEvent) {
  const auto dentist = Rec("20/06/2024", "7", "Dentist", "once");
  const auto bins = Rec("14/06/2024", "0", "Bins", "weekly");
  const auto bins_moved_on = Rec("21/06/2024", "0", "Bins", "weekly");
  const auto team = Rec("17/06/2024", "1", "Team", "weekly");
  static const struct {
    const char* what;
    std::vector<std::vector<std::string>> now;
    bool reread;
    int follow;  // where record 2 (Bins) of the first file is now
  } cases[] = {
      {"the same file", {dentist, bins, team}, false, 2},
      {"an event removed before it", {bins, team}, true, 1},
      {"moved on by the check, after another", {dentist, team, bins_moved_on}, true, 3},
      {"the nearer of two changed the same way",
       {team, dentist, bins_moved_on, dentist, bins_moved_on}, true, 3},
      {"removed", {dentist, team}, true, 0},
  };
  for (const auto& c : cases) {
    Write({dentist, bins, team});
    const RowList before = session.SharedRows();
    std::vector<std::string> lines;
    for (const auto& record : c.now) lines.insert(lines.end(), record.begin(), record.end());
    WriteEventFile(path, lines);
    int follow = 2;
    EXPECT_EQ(c.reread, session.Reread(&follow)) << c.what;
    EXPECT_EQ(c.follow, follow) << c.what;
    EXPECT_EQ(c.reread, before.get() != session.SharedRows().get()) << c.what;
    EXPECT_EQ(c.now.size(), session.Rows().size()) << c.what;
  }
  // F5 reads it all the same.
  int follow = 1;
  EXPECT_TRUE(session.Reread(&follow, true));
  EXPECT_EQ(1, follow);
  // A file that can no longer be read is news; so is one that can again.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0));
  if (::access(path.c_str(), R_OK) != 0) {  // not when the tests run as root
    EXPECT_TRUE(session.Reread(&follow));
    EXPECT_NE("", session.LoadProblem());
    EXPECT_FALSE(session.Reread(&follow));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    EXPECT_TRUE(session.Reread(&follow));
    EXPECT_EQ("", session.LoadProblem());
  }
}

// Several selected events are followed each to where it is now: those
// gone drop out, in the order given, and two that lead to the same event
// (the nearest of the same message) keep it once.
TEST_F(SessionTest, RereadFollowsSeveralEventsAtOnce) {
  const auto dentist = Rec("20/06/2024", "7", "Dentist", "once");
  const auto bins = Rec("14/06/2024", "0", "Bins", "weekly");
  const auto bins_moved_on = Rec("21/06/2024", "0", "Bins", "weekly");
  const auto bins_later = Rec("28/06/2024", "0", "Bins", "weekly");
  const auto team = Rec("17/06/2024", "1", "Team", "weekly");
  const auto other = Rec("15/06/2024", "0", "Other", "once");
  static const struct {
    const char* what;
    std::vector<std::vector<std::string>> before, now;
    std::vector<int> follow;  // where records 3, 1 and 2 of before are now
  } cases[] = {
      {"an event put first", {bins, dentist, team}, {other, bins, dentist, team}, {4, 2, 3}},
      {"one removed, one moved on by the check",
       {bins, dentist, team},
       {bins_moved_on, team},
       {2, 1}},
      {"two Bins that both lead to one", {bins, dentist, bins_moved_on}, {dentist, bins_later},
       {2, 1}},
      {"all gone", {bins, dentist, team}, {other}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& record : c.before) lines.insert(lines.end(), record.begin(), record.end());
    WriteEventFile(path, lines);
    session.Reload();
    lines.clear();
    for (const auto& record : c.now) lines.insert(lines.end(), record.begin(), record.end());
    WriteEventFile(path, lines);
    std::vector<int> follow{3, 1, 2};
    ASSERT_TRUE(session.Reread(&follow)) << c.what;
    EXPECT_EQ(c.follow, follow) << c.what;
  }
}

// The window reads the file again when another program saves it, between
// a change and its undo: Undo still finds the event by its content, wherever
// the other program's change moved it, and keeps that change.
TEST_F(SessionTest, UndoTakesBackTheLastChangeAfterTheListKeptUpWithAnotherProgram) {
  const auto dentist = Rec("20/06/2024", "7", "Dentist", "once");
  const auto bins = Rec("21/06/2024", "1", "Bins", "weekly");
  const auto other = Rec("15/06/2024", "0", "Other", "once");
  static const struct {
    const char* what;
    std::function<void(EditorSession&)> change;
    const char* note;
  } cases[] = {
      {"add",
       [](EditorSession& s) { s.Add(Input("2024-07-01", EventKind::kOnce, "0", "New")); },
       "Undone: the event \xE2\x80\x9C" "New\xE2\x80\x9D you added was removed again."},
      {"change",
       [](EditorSession& s) { s.Edit(2, Input("2024-06-28", EventKind::kWeekly, "2", "Bins")); },
       "Undone: your change to \xE2\x80\x9C" "Bins\xE2\x80\x9D was taken back."},
      {"removal", [](EditorSession& s) { s.Remove(2); },
       "Undone: the event \xE2\x80\x9C" "Bins\xE2\x80\x9D was put back."},
  };
  for (const auto& c : cases) {
    Write({dentist, bins});
    c.change(session);
    // Another program puts an event first: every record number moves.
    WriteEventFile(path, test::Join({other, ReadEventFile(path)}));
    int follow = 1;
    ASSERT_TRUE(session.Reread(&follow)) << c.what;
    EXPECT_EQ(2, follow) << c.what;
    ASSERT_TRUE(session.CanUndo()) << c.what;
    EXPECT_EQ(c.note, session.Undo().note) << c.what;
    EXPECT_EQ(test::Join({other, dentist, bins}), ReadEventFile(path)) << c.what;
    EXPECT_EQ(3u, session.Rows().size()) << c.what;
  }
}

TEST_F(SessionTest, MissingFileIsEmptyAndAnUnreadableOneIsNamedAndNeverWritten) {
  session.Reload();
  EXPECT_TRUE(session.Rows().empty());
  EXPECT_EQ("", session.LoadProblem());
  EXPECT_NE(0, ::access(path.c_str(), F_OK));

  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  session.Reload();  // returns: a FIFO is never opened for reading
  const std::string fifo = "Cannot open file " + path + ": it is a FIFO, not a regular file";
  EXPECT_EQ(fifo, session.LoadProblem());
  EXPECT_EQ(fifo, Refusal([&] { session.Add(Input("2024-06-20", EventKind::kOnce, "0", "x")); }));
}

TEST_F(SessionTest, AZeroByteIsNamedWithItsLineAndTheRecordsBeforeItListed) {
  std::string bytes;
  for (const std::string& line : Rec("20/06/2024", "7", "Dentist", "once")) {
    bytes += ScrambleLine(line) + "\r\n";
  }
  bytes += std::string("\0", 1) + "what follows is kept";
  test::WriteBytes(path, bytes);
  session.Reload();
  EXPECT_EQ("", session.LoadProblem());
  EXPECT_EQ(
      "line 10: line holds a zero byte: the file's text ends there (the bytes from it on are "
      "kept, but not read)",
      session.FileProblem());
  EXPECT_EQ(1u, session.Rows().size());

  Write({Rec("20/06/2024", "7", "Dentist", "once")});
  EXPECT_EQ("", session.FileProblem());
}

TEST_F(SessionTest, AddStoresTheRecordAndMovesAPastRepeatingDateOn) {
  static const struct {
    const char* date;
    EventKind repeats;
    const char* stored;
    const char* note;
  } cases[] = {
      {"2024-06-20", EventKind::kOnce, "20/06/2024", ""},
      {"14/06/2024", EventKind::kOnce, "14/06/2024", ""},
      // the words the companion takes; 14 June 2024 is a Friday
      {"tomorrow", EventKind::kOnce, "15/06/2024", ""},
      {"+3", EventKind::kOnce, "17/06/2024", ""},
      {"fri", EventKind::kOnce, "21/06/2024", ""},
      {"20 Jun", EventKind::kOnce, "20/06/2024", ""},
      {"2024-06-10", EventKind::kWeekly, "17/06/2024",
       "The date had passed: stored at its next occurrence, 17/06/2024 (from 10/06/2024)"},
      {"2024-05-14", EventKind::kMonthly, "14/06/2024",
       "The date had passed: stored at its next occurrence, 14/06/2024 (from 14/05/2024)"},
      {"1980-03-02", EventKind::kYearly, "02/03/2025",
       "The date had passed: stored at its next occurrence, 02/03/2025 (from 02/03/1980)"},
      // Where a shorter month takes it matters more: the dialog said it was
      // moved on.
      {"2024-01-31", EventKind::kMonthly, "30/06/2024",
       "On the 31st: shorter months move it to their last day for good."},
      {"2020-02-29", EventKind::kYearly, "28/02/2025",
       "On 29 February: common years move it to the 28th for good."},
      {"2024-07-31", EventKind::kMonthly, "31/07/2024",
       "On the 31st: shorter months move it to their last day for good."},
      {"2024-07-31", EventKind::kWeekly, "31/07/2024", ""},
  };
  for (const auto& c : cases) {
    ::unlink(path.c_str());
    session.Reload();
    const ChangeResult result = session.Add(Input(c.date, c.repeats, "5", "Anna", false));
    EXPECT_EQ(c.note, result.note) << c.date;
    EXPECT_EQ(1, result.record) << c.date;
    const std::vector<std::string> lines = ReadEventFile(path);
    ASSERT_EQ(9u, lines.size()) << c.date;
    EXPECT_EQ(c.stored, lines[1]) << c.date;
    EXPECT_EQ(lines,
              test::Join({Rec(c.stored, "5", "Anna", std::string(KindText(FlagsOf(c.repeats))))}))
        << c.date;
    ASSERT_EQ(1u, session.Rows().size()) << c.date;
  }
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(SessionTest, RefusedInputWritesNothing) {
  Write({Rec("20/06/2024", "7", "Dentist", "once")});
  const std::string before = ReadBytes(path);
  static const struct {
    EventInput input;
    const char* refusal;
  } cases[] = {
      {{"2024-06-13", FlagsOf(EventKind::kOnce), "0", "late", false},
       "That day has passed: a one-off event needs a date from today on"},
      {{"2024-02-30", FlagsOf(EventKind::kOnce), "0", "x", false},
       "'2024-02-30' does not exist: February 2024 has 29 days"},
      {{"soon", FlagsOf(EventKind::kOnce), "0", "x", false},
       "'soon' is not a date; write YYYY-MM-DD, dd/mm/yyyy, today, tomorrow, +3, in 2 weeks, "
       "friday, the 15th or 20 Dec"},
      // Each field by the companion's rules, with its words.
      {{" ", FlagsOf(EventKind::kOnce), "0", "x", false},
       "the date is empty; say when the event is"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "0", "", false},
       "the message is empty; say what the event is"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "367", "x", false},
       "'367' is above the maximum; warning days are 0 to 366"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "-1", "x", false},
       "'-1' is negative; warning days are 0 to 366"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "7 days", "x", false},
       "'7 days' is not a whole number; warning days are 0 to 366"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "", "x", false},
       "the warning days are empty; give a whole number from 0 to 366"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "0", std::string(256, 'm'), false},
       "the message is 256 bytes long; at most 255 fit"},
      {{"2024-06-20", KindFlags{}, "0", "x", false}, "Choose how the event repeats"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "0", "two\nlines", false},
       "the message holds a line break; a message is one line"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.refusal, Refusal([&] { session.Add(c.input); })) << c.input.date;
    EXPECT_EQ(c.refusal, Refusal([&] { session.Edit(1, c.input); })) << c.input.date;
    EXPECT_EQ(before, ReadBytes(path)) << c.input.date;
  }
}

TEST_F(SessionTest, EditRepairsAnUnreadableRecordAndKeepsAStoredPastDate) {
  Write({Rec("31/02/2024", "3", "Broken", "once"), Rec("10/06/2024", "1", "Overdue", "weekly")});
  EventInput repaired = session.InputOf(1);
  EXPECT_EQ("31/02/2024", repaired.date);
  EXPECT_EQ("3", repaired.warn_days);
  repaired.date = "2024-02-29";  // passed, but a one-off needs today or later
  EXPECT_EQ("That day has passed: a one-off event needs a date from today on",
            Refusal([&] { session.Edit(1, repaired); }));
  repaired.date = "2024-07-01";
  EXPECT_EQ("", session.Edit(1, repaired).note);
  // An overdue weekly event edited without a new date stays where it is, so
  // the check still shows it.
  EventInput overdue = session.InputOf(2);
  EXPECT_EQ("10/06/2024", overdue.date);
  overdue.message = "Overdue, renamed";
  overdue.acknowledged = true;
  session.Edit(2, overdue);
  EXPECT_EQ(test::Join({Rec("01/07/2024", "3", "Broken", "once"),
                        Rec("10/06/2024", "1", "Overdue, renamed", "weekly", "Yes")}),
            ReadEventFile(path));
}

// Records in each form the file may hold but the dialog could not give:
// the dialog shows every field as it is, and a change to one field writes
// that field alone, every other line of the file byte for byte.
struct OddRecord {
  const char* name;
  std::vector<std::string> lines;
  EventInput shown;  // what the dialog first shows
};

std::vector<OddRecord> OddRecords() {
  const std::string long_message(300, 'L');
  const KindFlags once = FlagsOf(EventKind::kOnce);
  return {
      {"negative warning days",
       {kSep, "20/06/2024", "-5", "Negative", "Yes", "No", "No", "No", "No"},
       {"20/06/2024", once, "-5", "Negative", false}},
      {"huge warning days",
       {kSep, "20/06/2024", "9999", "Huge", "Yes", "No", "No", "No", "No"},
       {"20/06/2024", once, "9999", "Huge", false}},
      {"weekly and yearly",
       {kSep, "20/06/2024", "2", "Both", "No", "Yes", "No", "Yes", "No"},
       {"20/06/2024", KindFlags{false, true, false, true}, "2", "Both", false}},
      {"no kind flag",
       {kSep, "20/06/2024", "2", "None", "No", "No", "No", "No", "No"},
       {"20/06/2024", KindFlags{}, "2", "None", false}},
      {"lower-case yes",
       {kSep, "20/06/2024", "2", "Lower", "No", "No", "No", "yes", "yes"},
       {"20/06/2024", KindFlags{}, "2", "Lower", false}},
      {"300-byte message",
       {kSep, "20/06/2024", "2", long_message, "Yes", "No", "No", "No", "Yes"},
       {"20/06/2024", once, "2", long_message, true}},
      {"the date's own form",
       {kSep, " 1/7/24 ", "$A", "Odd", "No", "No", "Yes", "No", "No"},
       {"01/07/2024", FlagsOf(EventKind::kMonthly), "10", "Odd", false}},
      {"unreadable date",
       {kSep, "31/02/2024", "2", "Broken", "Yes", "No", "No", "No", "No"},
       {"31/02/2024", once, "2", "Broken", false}},
      {"unreadable warning days",
       {kSep, "20/06/2024", "x", "Broken", "Yes", "No", "No", "No", "No"},
       {"20/06/2024", once, "x", "Broken", false}},
  };
}

std::vector<std::string> Around(const std::vector<std::string>& record) {
  return test::Join(
      {Rec("19/06/2024", "1", "Before", "once"), record, Rec("21/06/2024", "1", "After", "once")});
}

std::string Describe(const EventInput& in) {
  return in.date + "|" + std::string(KindText(in.kinds)) + "|" + in.warn_days + "|" + in.message +
         "|" + (in.acknowledged ? "ack" : "-");
}

TEST_F(SessionTest, TheDialogShowsEveryFieldAsStored) {
  for (const OddRecord& r : OddRecords()) {
    Write({Around(r.lines)});
    EXPECT_EQ(Describe(r.shown), Describe(session.InputOf(2))) << r.name;
    EXPECT_EQ(Describe(r.shown), Describe(session.Choose(2).shown)) << r.name;
  }
}

TEST_F(SessionTest, EditWritesOnlyTheChangedFieldOfAnOddRecord) {
  const struct {
    const char* name;
    std::function<void(EventInput&)> change;
    std::vector<std::pair<int, std::string>> lines;  // by offset in the record
  } fields[] = {
      {"date", [](EventInput& in) { in.date = "2024-07-02"; }, {{1, "02/07/2024"}}},
      {"warning days", [](EventInput& in) { in.warn_days = "3"; }, {{2, "3"}}},
      {"message", [](EventInput& in) { in.message = "Changed"; }, {{3, "Changed"}}},
      {"kind",
       [](EventInput& in) { in.kinds = FlagsOf(EventKind::kMonthly); },
       {{4, "No"}, {5, "No"}, {6, "Yes"}, {7, "No"}}},
      {"acknowledged", [](EventInput& in) { in.acknowledged = true; }, {{8, "Yes"}}},
      {"not acknowledged", [](EventInput& in) { in.acknowledged = false; }, {{8, "No"}}},
  };
  for (const OddRecord& r : OddRecords()) {
    for (const auto& f : fields) {
      Write({Around(r.lines)});
      EventInput input = session.InputOf(2);
      f.change(input);
      const std::vector<std::string> before = ReadEventFile(path);
      EXPECT_EQ("", Refusal([&] { session.Edit(2, input); })) << r.name << ", " << f.name;
      std::vector<std::string> expected = before;
      // A flag set as it was shown is no change at all.
      if (!(f.lines.size() == 1 && f.lines[0].first == 8 &&
            input.acknowledged == r.shown.acknowledged)) {
        for (const auto& [offset, text] : f.lines) expected[9 + offset] = text;
      }
      EXPECT_EQ(expected, ReadEventFile(path)) << r.name << ", " << f.name;
    }
  }
}

TEST_F(SessionTest, OkWithNothingChangedWritesNothing) {
  for (const OddRecord& r : OddRecords()) {
    Write({Around(r.lines)});
    struct stat before, after;
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    const std::string bytes = ReadBytes(path);
    EventInput input = session.InputOf(2);
    // The stored day typed in another form is no change either.
    if (r.shown.date == "2024-06-20") input.date = "20 Jun";
    EXPECT_EQ(2, session.Edit(2, input).record) << r.name;
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << r.name << ": the file was replaced";
    EXPECT_EQ(bytes, ReadBytes(path)) << r.name;
  }
}

TEST_F(SessionTest, OkWithNothingChangedReadsTheListAgainAsAnyChangeDoes) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly")});
  const EditorSession::Chosen bins = session.Choose(2);
  // The companion adds a record before both meanwhile.
  WriteEventFile(path, test::Join({Rec("01/07/2024", "0", "New", "once"),
                                   Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("21/06/2024", "1", "Bins", "weekly")}));
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(3, session.Edit(bins, bins.shown).record);
  EXPECT_EQ(bytes, ReadBytes(path));
  ASSERT_EQ(3u, session.Rows().size());
  EXPECT_EQ("New", session.Rows()[0].message);
}

TEST_F(SessionTest, PreviewKeepsAStoredOddValueAndSaysWhyATypedOneIsRefused) {
  const std::vector<OddRecord> odd = OddRecords();
  const struct {
    size_t record;  // in OddRecords()
    std::string warn_days;
    const char* warn_remark;
    const char* remark;
    bool acceptable;
  } cases[] = {
      {0, "-5", "", "", true},
      {1, "9999", "", "", true},
      {0, "-6", "'-6' is negative; warning days are 0 to 366", "", false},
      {1, "9998", "'9998' is above the maximum; warning days are 0 to 366", "", false},
      {1, "lots", "'lots' is not a whole number; warning days are 0 to 366", "", false},
      {0, "7", "", "", true},
      {7, "2", "", "'31/02/2024' is not a valid date; kept as it is, the check stops at this event",
       true},
      {8, "x", "'x' is not a valid integer value; kept as it is, the check stops at this event", "",
       true},
      {8, "y", "'y' is not a whole number; warning days are 0 to 366", "", false},
  };
  for (const auto& c : cases) {
    const OddRecord& r = odd[c.record];
    Write({Around(r.lines)});
    const EditorSession::Chosen chosen = session.Choose(2);
    EventInput input = chosen.shown;
    input.warn_days = c.warn_days;
    const InputPreview preview = session.Preview(input, &chosen);
    EXPECT_EQ(c.warn_remark, preview.warn_remark) << r.name << " " << c.warn_days;
    EXPECT_EQ(c.remark, preview.remark) << r.name << " " << c.warn_days;
    EXPECT_EQ(c.acceptable, preview.acceptable) << r.name << " " << c.warn_days;
  }
}

TEST_F(SessionTest, ChangesFollowTheChosenRecordWhenTheFileChangedMeanwhile) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly")});
  // The companion adds a record before both, and a check moves Bins on.
  WriteEventFile(path, test::Join({Rec("01/07/2024", "0", "New", "once"),
                                   Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("28/06/2024", "1", "Bins", "weekly")}));
  const ChangeResult edited =
      session.Edit(1, Input("2024-06-25", EventKind::kOnce, "7", "Dentist"));
  EXPECT_EQ(
      "The file had been changed by another program; the list was updated. Your change to "
      "\xE2\x80\x9C" "Dentist\xE2\x80\x9D was applied.",
      edited.note);
  EXPECT_EQ(2, edited.record);
  EXPECT_EQ(test::Join({Rec("01/07/2024", "0", "New", "once"),
                        Rec("25/06/2024", "7", "Dentist", "once"),
                        Rec("28/06/2024", "1", "Bins", "weekly")}),
            ReadEventFile(path));
}

TEST_F(SessionTest, AChangeToARecordThatIsGoneIsRefusedAndTheListUpdated) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly")});
  // Bins is moved on by a check: its lines are no longer those listed.
  WriteEventFile(path, test::Join({Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("28/06/2024", "1", "Bins", "weekly")}));
  const std::string before = ReadBytes(path);
  EXPECT_EQ(
      "The file had been changed by another program; the list was updated. The event "
      "\xE2\x80\x9C" "Bins\xE2\x80\x9D is no longer in the file, so your change was not applied.",
      Refusal([&] { session.Edit(2, Input("2024-06-30", EventKind::kWeekly, "1", "Bins")); }));
  EXPECT_EQ(before, ReadBytes(path));
  // The list now shows the file as it is, and the same change goes through.
  ASSERT_EQ(2u, session.Rows().size());
  EXPECT_EQ("28/06/2024", session.DueText(session.Rows()[1].due_date));
  EXPECT_EQ("", session.Edit(2, Input("2024-06-30", EventKind::kWeekly, "1", "Bins")).note);

  WriteEventFile(path, test::Join({Rec("30/06/2024", "1", "Bins", "weekly")}));
  EXPECT_EQ(
      "The file had been changed by another program; the list was updated. The event "
      "\xE2\x80\x9C" "Dentist\xE2\x80\x9D is no longer in the file, so nothing was removed.",
      Refusal([&] { session.Remove(1); }));
  EXPECT_EQ(1u, session.Rows().size());
}

TEST_F(SessionTest, AChosenEventStaysChosenAcrossARefusalThatReadTheListAgain) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly")});
  const EditorSession::Chosen bins = session.Choose(2);
  // A check moves Bins on and the companion adds an event before it.
  WriteEventFile(path, test::Join({Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("22/06/2024", "0", "New", "once"),
                                   Rec("28/06/2024", "1", "Bins", "weekly")}));
  const std::string before = ReadBytes(path);
  const EventInput input = Input("2024-06-30", EventKind::kWeekly, "1", "Bins renamed");
  const std::string gone = Refusal([&] { session.Edit(bins, input); });
  EXPECT_NE("", gone);
  // The list was read again: event 2 is now New, which OK again must not touch.
  EXPECT_EQ("New", session.Rows()[1].message);
  EXPECT_EQ(gone, Refusal([&] { session.Edit(bins, input); }));
  EXPECT_EQ(gone.substr(0, gone.find("so ")) + "so nothing was removed.",
            Refusal([&] { session.Remove(bins); }));
  EXPECT_EQ(before, ReadBytes(path));
}

TEST_F(SessionTest, RemoveTakesTheMatchingRecordOfTwoAlike) {
  Write({Rec("20/06/2024", "7", "Same", "once"), Rec("21/06/2024", "1", "Other", "once"),
         Rec("20/06/2024", "7", "Same", "once")});
  EXPECT_EQ("", session.Remove(3).note);
  EXPECT_EQ(test::Join({Rec("20/06/2024", "7", "Same", "once"),
                        Rec("21/06/2024", "1", "Other", "once")}),
            ReadEventFile(path));
}

TEST_F(SessionTest, ALockHeldLongerThanTheWaitIsReportedAndNothingWritten) {
  Write({Rec("20/06/2024", "7", "Dentist", "once")});
  const std::string before = ReadBytes(path);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::flock(fd, LOCK_EX));
  const std::string held = "Cannot open file " + path +
                           ": another program holds its lock; try again when it has finished";
  EXPECT_EQ(held, Refusal([&] { session.Add(Input("2024-06-20", EventKind::kOnce, "0", "x")); }));
  EXPECT_EQ(held, Refusal([&] { session.Remove(1); }));
  ::close(fd);
  EXPECT_EQ(before, ReadBytes(path));
  EXPECT_EQ("", session.Remove(1).note);
}

TEST_F(SessionTest, AFailedSaveLeavesTheFileAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in a read-only folder";
  Write({Rec("20/06/2024", "7", "Dentist", "once")});
  const std::string before = ReadBytes(path);
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0500));
  const std::string refusal =
      Refusal([&] { session.Add(Input("2024-06-21", EventKind::kOnce, "0", "x")); });
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(0u, refusal.rfind("Cannot create file " + path, 0)) << refusal;
  EXPECT_EQ(before, ReadBytes(path));
}

TEST_F(SessionTest, UndoTakesBackTheLastAddChangeOrRemove) {
  // A record no one could type: its lines come back as they were.
  Write({Rec("20/06/2024", "-5", "Dentist", "once+weekly"), Rec("21/06/2024", "1", "Bins", "weekly"),
         Rec("22/06/2024", "0", "Rent", "monthly")});
  const std::string original = ReadBytes(path);
  EXPECT_FALSE(session.CanUndo());
  EXPECT_EQ("Nothing to undo", Refusal([&] { session.Undo(); }));

  session.Edit(1, Input("2024-06-25", EventKind::kOnce, "3", "Dentist at nine"));
  ChangeResult undone = session.Undo();
  EXPECT_EQ("Undone: your change to \xE2\x80\x9C" "Dentist\xE2\x80\x9D was taken back.",
            undone.note);
  EXPECT_EQ(1, undone.record);
  EXPECT_EQ(original, ReadBytes(path));
  EXPECT_FALSE(session.CanUndo());

  session.Remove(2);
  undone = session.Undo();
  EXPECT_EQ("Undone: the event \xE2\x80\x9C" "Bins\xE2\x80\x9D was put back.", undone.note);
  EXPECT_EQ(2, undone.record);
  EXPECT_EQ(original, ReadBytes(path));

  session.Add(Input("2024-07-01", EventKind::kOnce, "0", "New"));
  // Another program adds an event meanwhile: it stays.
  WriteEventFile(path, test::Join({ReadEventFile(path), Rec("01/08/2024", "0", "Other", "once")}));
  EXPECT_EQ("Undone: the event \xE2\x80\x9C" "New\xE2\x80\x9D you added was removed again.",
            session.Undo().note);
  EXPECT_EQ(test::Join({Rec("20/06/2024", "-5", "Dentist", "once+weekly"),
                        Rec("21/06/2024", "1", "Bins", "weekly"),
                        Rec("22/06/2024", "0", "Rent", "monthly"),
                        Rec("01/08/2024", "0", "Other", "once")}),
            ReadEventFile(path));
  EXPECT_EQ(4u, session.Rows().size());

  // A change Undo cannot take back (an import) leaves nothing to undo.
  session.Remove(4);
  session.ChangeStore([](EventStore& store) { store.AddNew({}); });
  EXPECT_EQ("Nothing to undo", Refusal([&] { session.Undo(); }));
}

// Several events removed at once go in one save and come back in one undo,
// each where it was, another program's change meanwhile kept.
TEST_F(SessionTest, RemoveAllTakesSeveralInOneSaveAndUndoPutsThemBack) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly"),
         Rec("22/06/2024", "0", "Rent", "monthly"), Rec("23/06/2024", "0", "Gym", "weekly")});
  const std::string original = ReadBytes(path);
  std::vector<EditorSession::Chosen> chosen = {session.Choose(2), session.Choose(3),
                                               session.Choose(1)};
  session.RemoveAll(chosen);
  EXPECT_EQ(test::Join({Rec("23/06/2024", "0", "Gym", "weekly")}), ReadEventFile(path));
  ASSERT_EQ(1u, session.Rows().size());
  ChangeResult undone = session.Undo();
  EXPECT_EQ("Undone: the 3 events removed were put back.", undone.note);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), undone.records);
  EXPECT_EQ(original, ReadBytes(path));
  EXPECT_FALSE(session.CanUndo());

  // One of them gone meanwhile: refused, nothing written.
  chosen = {session.Choose(1), session.Choose(4)};
  WriteEventFile(path, test::Join({Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("21/06/2024", "1", "Bins", "weekly")}));
  const std::string changed = ReadBytes(path);
  EXPECT_EQ(
      "The file had been changed by another program; the list was updated. The event "
      "\xE2\x80\x9C" "Gym\xE2\x80\x9D is no longer in the file, so nothing was removed.",
      Refusal([&] { session.RemoveAll(chosen); }));
  EXPECT_EQ(changed, ReadBytes(path));
  EXPECT_EQ(2u, session.Rows().size());
}

TEST_F(SessionTest, UndoIsRefusedWhenTheEventChangedSince) {
  Write({Rec("20/06/2024", "7", "Dentist", "once"), Rec("21/06/2024", "1", "Bins", "weekly")});
  session.Edit(2, Input("2024-06-21", EventKind::kWeekly, "2", "Bins"));
  // A check moves Bins on.
  WriteEventFile(path, test::Join({Rec("20/06/2024", "7", "Dentist", "once"),
                                   Rec("28/06/2024", "2", "Bins", "weekly")}));
  const std::string before = ReadBytes(path);
  EXPECT_EQ(
      "The event \xE2\x80\x9C" "Bins\xE2\x80\x9D has changed since (another program or a check "
      "changed it), so nothing was undone.",
      Refusal([&] { session.Undo(); }));
  EXPECT_EQ(before, ReadBytes(path));
  EXPECT_FALSE(session.CanUndo());
  // The list shows the file as it is.
  EXPECT_EQ("28/06/2024", session.DueText(session.Rows()[1].due_date));
}

TEST_F(SessionTest, PreviewIsTheNoticeOfTheFirstReminderDay) {
  static const struct {
    EventInput input;
    const char* notice;
    bool due_today;   // Acknowledge disabled, as the notice of the event's own day has it
    const char* day;  // on which day the notice first shows
    const char* remark;
    bool acceptable;
  } cases[] = {
      {{"2024-07-04", FlagsOf(EventKind::kOnce), "7", "Dentist", false},
       "Dentist\r\rDue in 7 days.", false, "Shown on 27/06/2024", "", true},
      {{"2024-06-14", FlagsOf(EventKind::kOnce), "0", "Today", false},
       "Today\r\rDue Today", true, "Shown today", "", true},
      {{"2024-06-15", FlagsOf(EventKind::kWeekly), "3", "Bins", false},
       "Bins\r\rDue Tomorrow", false, "Shown today", "", true},
      // No warning: first shown on its own day, tomorrow.
      {{"2024-06-15", FlagsOf(EventKind::kOnce), "0", "Party", false},
       "Party\r\rDue Today", true, "Shown tomorrow, 15/06/2024", "", true},
      // Acknowledged: quiet until its own day.
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "7", "Quiet", true},
       "Quiet\r\rDue Today", true, "Shown on 20/06/2024", "", true},
      {{"2024-06-10", FlagsOf(EventKind::kWeekly), "0", "Past", false},
       "Past\r\rDue Today\rEvent Next Due 24/06/2024", true, "Shown on 17/06/2024",
       "A past date: it will be stored at its next occurrence, 17/06/2024", true},
      {{"2024-06-01", FlagsOf(EventKind::kOnce), "0", "Gone", false}, "Gone", false, "",
       "That day has passed: a one-off event needs a date from today on", false},
      // The notice as it will look once a message is typed; OK waits for one.
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "1", "", false}, "\r\rDue Tomorrow", false,
       "Shown on 19/06/2024", "", false},
      // A day shorter months lack: where it will stay.
      {{"2024-07-31", FlagsOf(EventKind::kMonthly), "0", "Rent", false},
       "Rent\r\rDue Today\rEvent Next Due 31/08/2024", true, "Shown on 31/07/2024",
       "On the 31st: shorter months move it to their last day for good.", true},
      {{"2024-07-31", FlagsOf(EventKind::kOnce), "0", "Once", false}, "Once\r\rDue Today", true,
       "Shown on 31/07/2024", "", true},
      // Stored as the companion stores it; the check of that day cannot move
      // it on, and says so in words rather than the date encoder's.
      {{"9999-12-31", FlagsOf(EventKind::kYearly), "0", "Last", false}, "Last", false, "",
       "The check of 31/12/9999 will stop at this event: its next date would lie past the year "
       "9999",
       true},
      {{"9999-12-20", FlagsOf(EventKind::kMonthly), "0", "Last", false}, "Last", false, "",
       "The check of 20/12/9999 will stop at this event: its next date would lie past the year "
       "9999",
       true},
  };
  for (const auto& c : cases) {
    const InputPreview preview = session.Preview(c.input);
    EXPECT_EQ(c.notice, preview.notice) << c.input.message;
    EXPECT_EQ(c.due_today, preview.notice_due_today) << c.input.message;
    EXPECT_EQ(c.day, preview.notice_day) << c.input.message;
    EXPECT_EQ(c.remark, preview.remark) << c.input.message;
    EXPECT_EQ(c.acceptable, preview.acceptable) << c.input.message;
  }
}

TEST_F(SessionTest, EditOfARecordWithoutAKindSaysNoCheckShowsIt) {
  Write({Rec("20/06/2024", "0", "Nothing", "none")});
  const EditorSession::Chosen chosen = session.Choose(1);
  InputPreview preview = session.Preview(chosen.shown, &chosen);
  // Said under the repeats, whose field it is.
  EXPECT_EQ("No kind is chosen: no check will show this event", preview.kind_remark);
  EXPECT_EQ("", preview.remark);
  EXPECT_TRUE(preview.acceptable);
  // Given one on a day shorter months lack, it says where it will stay, in
  // the dialog and once saved.
  EventInput input = chosen.shown;
  input.kinds = FlagsOf(EventKind::kMonthly);
  input.date = "2024-06-30";
  const std::string note =
      "On the 30th: shorter months move it to their last day for good.";
  preview = session.Preview(input, &chosen);
  EXPECT_EQ(note, preview.remark);
  EXPECT_EQ(note, session.Edit(chosen, input).note);
  // A change of its message alone is not told again.
  input = session.InputOf(1);
  input.message = "Something";
  EXPECT_EQ("", session.Edit(1, input).note);
  EXPECT_FALSE(NeedsMending(session.Rows()[0]));
}

// Each field's refusal is said once, beside that field, whatever else is
// wrong; the date's remark says nothing of the message.
TEST_F(SessionTest, PreviewSaysEachFieldsRefusalBesideItAlone) {
  static const struct {
    EventInput input;
    const char* date;
    const char* kind;
    const char* warn;
    const char* message;
  } cases[] = {
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "0", std::string(256, 'm'), false}, "", "", "",
       "the message is 256 bytes long; at most 255 fit"},
      {{"2024-06-20", FlagsOf(EventKind::kOnce), "0", "", false}, "", "", "",
       "the message is empty; say what the event is"},
      {{"soon", KindFlags{}, "x", "two\nlines", false},
       "'soon' is not a date; write YYYY-MM-DD, dd/mm/yyyy, today, tomorrow, +3, in 2 weeks, "
       "friday, the 15th or 20 Dec",
       "Choose how the event repeats", "'x' is not a whole number; warning days are 0 to 366",
       "the message holds a line break; a message is one line"},
      {{"2024-06-01", KindFlags{}, "0", "x", false},
       "That day has passed: choose how the event repeats to store it at its next occurrence",
       "Choose how the event repeats", "", ""},
  };
  for (const auto& c : cases) {
    const InputPreview preview = session.Preview(c.input);
    EXPECT_EQ(c.date, preview.remark) << c.input.message;
    EXPECT_EQ(*c.date != '\0', preview.date_problem) << c.input.message;
    EXPECT_EQ(c.kind, preview.kind_remark) << c.input.message;
    EXPECT_EQ(c.warn, preview.warn_remark) << c.input.message;
    EXPECT_EQ(c.message, preview.message_remark) << c.input.message;
    EXPECT_FALSE(preview.acceptable) << c.input.message;
  }
}

TEST(SessionPreview, EveryKeystrokeOfADateUnderAMonthFirstLocaleSaysWhatItReads) {
  // The dialog previews its input on every keystroke. Under a locale that
  // writes the month first, typing 01/06/2027 once aborted the window at
  // "01/0" (and 10-05 at "10-0", 3.0 at "3.0").
  test::TempDir dir;
  EditorSession::Options options;
  options.settings.short_format = "%m/%d/%y";  // as C and en_US write dates
  options.today = [] { return Ymd{2024, 6, 14}; };
  const EditorSession session(dir.File("Events.Dat"), options);
  for (const std::string typed : {"01/06/2027", "10-05", "3.0", "12.0.27", "0/1"}) {
    for (size_t n = 1; n <= typed.size(); ++n) {
      EventInput input = Input(typed.substr(0, n), EventKind::kOnce, "0", "Dentist");
      const InputPreview preview = session.Preview(input);
      // "01/06/2" is 6 January 2002.
      const std::optional<DateValue> read = session.ReadDateText(input.date);
      if (read && *read < EncodeDate(2024, 6, 14)) {
        EXPECT_EQ("That day has passed: a one-off event needs a date from today on",
                  preview.remark)
            << input.date;
        continue;
      }
      if (!preview.acceptable) {
        EXPECT_EQ(0u, preview.remark.rfind("'" + input.date + "' ", 0))
            << input.date << ": " << preview.remark;
      }
      EXPECT_EQ(preview.acceptable, session.ReadDateText(input.date).has_value()) << input.date;
    }
  }
  EXPECT_EQ("'01/0' does not exist: January 2025 has 31 days",
            session.Preview(Input("01/0", EventKind::kOnce, "0", "x")).remark);
  // Month first, as the table shows dates.
  EXPECT_EQ(EncodeDate(2027, 1, 6), session.ReadDateText("01/06/2027"));
  EXPECT_EQ("", session.Preview(Input("01/06/2027", EventKind::kOnce, "0", "x")).remark);
}

TEST(SessionDates, TheDateFieldShowsTheFormTheTableShowsAndReadsItBack) {
  // Under a month-first locale the field once held 2024-06-20 beside a
  // table of 06/20/2024, and a date typed as the table wrote it was refused.
  static const struct {
    const char* format;
    int year, month, day;
    const char* field;
    const char* table;
  } cases[] = {
      {"%m/%d/%Y", 2024, 6, 20, "06/20/2024", "06/20/2024"},  // en_US
      {"%d/%m/%y", 2024, 6, 20, "20/06/24", "20/06/24"},      // en_GB
      {"%d.%m.%Y", 2024, 6, 20, "20.06.2024", "20.06.2024"},  // de_DE
      {"%m/%d/%y", 2024, 6, 20, "06/20/24", "06/20/24"},      // C
      {"%Y-%m-%d", 2024, 6, 20, "2024-06-20", "2024-06-20"},
      // A two-digit year of another century would read back as this one's.
      {"%m/%d/%y", 1980, 3, 2, "1980-03-02", "03/02/80"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    EditorSession::Options options;
    options.settings.short_format = c.format;
    options.settings.separator = DateSeparatorOf(c.format);
    options.today = [] { return Ymd{2024, 6, 14}; };
    EditorSession session(dir.File("Events.Dat"), options);
    const DateValue date = EncodeDate(c.year, c.month, c.day);
    EXPECT_EQ(c.field, session.DateFieldText(date)) << c.format;
    EXPECT_EQ(c.table, session.DueText(date)) << c.format;
    EXPECT_EQ(date, session.ReadDateText(c.field)) << c.format;

    // An event's field as stored, and a change that keeps it.
    const Ymd ymd = DecodeDate(date);
    char line[16];
    std::snprintf(line, sizeof line, "%02d%c%02d%c%04d", ymd.day, options.settings.separator,
                  ymd.month, options.settings.separator, ymd.year);
    WriteEventFile(dir.File("Events.Dat"), Rec(line, "1", "Dentist", "yearly"));
    session.Reload();
    EventInput input = session.InputOf(1);
    EXPECT_EQ(c.field, input.date) << c.format;
    input.warn_days = "2";
    session.Edit(1, input);
    EXPECT_EQ(line, ReadEventFile(dir.File("Events.Dat"))[1]) << c.format;
  }
}

}  // namespace
}  // namespace brimday::editor
