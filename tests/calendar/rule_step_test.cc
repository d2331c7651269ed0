// The step that moves rule-events on, on a real event file and sidecar in a
// temporary folder: what it decides for each state a series' record can be
// in, the check run between two steps, a step killed at each of its writes
// and run again, and a file without a sidecar left byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_step.h"
#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/error.h"
#include "events/event_index.h"
#include "tests/calendar/calendar_test_util.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

DateValue Day(const char* iso) { return *ReadIsoDate(iso); }

// A record as the tests write and compare it: "18/01/2027 3 Bins".
struct Fields {
  const char* due;
  int warn;
  const char* message;
};

std::string SeriesText(const std::string& uid, const std::string& rule, const Fields& record) {
  const Ymd d = DecodeDate(ReadDate(record.due, DateSettings(), 2027));
  char due[16];
  std::snprintf(due, sizeof due, "%04d%02d%02d", d.year, d.month, d.day);
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART;VALUE=DATE:20270104\r\nRRULE:" + rule +
         "\r\nSUMMARY:" + record.message + "\r\nX-BRIMDAY-RECORD;X-DUE=" + due +
         ";X-WARN-DAYS=" + std::to_string(record.warn) + ":\"" + record.message +
         "\"\r\nEND:VEVENT\r\n";
}

class RuleStepTest : public ::testing::Test {
 protected:
  // The event file holding one one-off record of each of records.
  void WriteRecords(const std::vector<Fields>& records) {
    std::vector<std::string> lines;
    for (const Fields& r : records) {
      const std::vector<std::string> rec =
          test::Rec(r.due, std::to_string(r.warn), "single", false, r.message);
      lines.insert(lines.end(), rec.begin(), rec.end());
    }
    test::WriteEventFile(path_, lines);
  }
  // The sidecar holding each of series' texts (SeriesText).
  void WriteSeries(const std::vector<std::string>& series) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (const std::string& s : series) text += s;
    test::WriteBytes(sidecar_, text + "END:VCALENDAR\r\n");
  }

  std::string Step(const char* today, RuleStepOptions options = {}) {
    std::string said;
    for (const std::string& s : StepRuleEvents(path_, DateSettings(), Day(today), options)) {
      said += s + "\n";
    }
    return said;
  }

  // "18/01/2027 3 once Bins" for each record, joined by "|".
  std::string Records() const { return test::RecordsOf(path_); }
  // "bins 18/01/2027 3 Bins" for each series, with "+N" for N overrides,
  // joined by "|"; "no sidecar" when there is none.
  std::string Series() const {
    struct stat st;
    if (::stat(sidecar_.c_str(), &st) != 0) return "no sidecar";
    std::string out;
    for (const RuleSeries& s : ReadSidecar(sidecar_)) {
      if (!out.empty()) out += "|";
      out += s.Uid() + " " + WriteDate(s.record.due_date, DateSettings()) + " " +
             std::to_string(s.record.warn_days) + " " + s.record.message;
      if (!s.overrides.empty()) out += " +" + std::to_string(s.overrides.size());
    }
    return out;
  }

  test::TempDir dir_;
  std::string path_ = dir_.File("Events.Dat");
  std::string sidecar_ = path_ + ".ics";
};

// Every other Monday from 4 January 2027: 4 and 18 January, 1 and 15
// February, 1 March...
constexpr char kFortnightly[] = "FREQ=WEEKLY;INTERVAL=2";
constexpr Fields kRemembered = {"18/01/2027", 3, "Bins"};

TEST_F(RuleStepTest, DecidesByWhatBecameOfTheRecord) {
  static const struct {
    const char* name;
    std::vector<Fields> records;
    const char* rule;
    const char* today;
    const char* records_after;
    const char* series_after;
    const char* said;
  } cases[] = {
      {"there before its day",
       {kRemembered},
       kFortnightly,
       "2027-01-10",
       "18/01/2027 3 once Bins",
       "bins 18/01/2027 3 Bins",
       ""},
      {"there after its day (no check yet)",
       {kRemembered},
       kFortnightly,
       "2027-01-25",
       "18/01/2027 3 once Bins",
       "bins 18/01/2027 3 Bins",
       ""},
      {"renamed",
       {{"18/01/2027", 3, "Green bin"}},
       kFortnightly,
       "2027-01-10",
       "18/01/2027 3 once Green bin",
       "bins 18/01/2027 3 Green bin",
       "\"Bins\" was renamed \"Green bin\" outside Brimday: its repeat follows\n"},
      {"warning days changed",
       {{"18/01/2027", 5, "Bins"}},
       kFortnightly,
       "2027-01-10",
       "18/01/2027 5 once Bins",
       "bins 18/01/2027 5 Bins",
       "\"Bins\" now warns 5 days ahead, as changed outside Brimday: its repeat follows\n"},
      {"moved",
       {{"19/01/2027", 3, "Bins"}},
       kFortnightly,
       "2027-01-10",
       "19/01/2027 3 once Bins",
       "bins 19/01/2027 3 Bins +1",
       "\"Bins\" of 18/01/2027 was moved to 19/01/2027 outside Brimday: that one occurrence "
       "moves\n"},
      {"finished on its day",
       {},
       kFortnightly,
       "2027-01-18",
       "01/02/2027 3 once Bins",
       "bins 01/02/2027 3 Bins",
       "\"Bins\" next falls on 01/02/2027\n"},
      {"finished, the computer off 3 weeks",
       {},
       kFortnightly,
       "2027-02-08",
       "15/02/2027 3 once Bins",
       "bins 15/02/2027 3 Bins",
       "\"Bins\" next falls on 15/02/2027\n"},
      {"finished, off until a day it falls on",
       {},
       kFortnightly,
       "2027-02-15",
       "15/02/2027 3 once Bins",
       "bins 15/02/2027 3 Bins",
       "\"Bins\" next falls on 15/02/2027\n"},
      {"finished, the next already there",
       {{"01/02/2027", 3, "Bins"}},
       kFortnightly,
       "2027-01-18",
       "01/02/2027 3 once Bins",
       "bins 01/02/2027 3 Bins",
       "\"Bins\" next falls on 01/02/2027\n"},
      {"finished, the series over",
       {},
       "FREQ=WEEKLY;INTERVAL=2;COUNT=2",
       "2027-01-18",
       "",
       "no sidecar",
       "\"Bins\": its repeat has ended\n"},
      {"finished, over by its end date",
       {},
       "FREQ=WEEKLY;INTERVAL=2;UNTIL=20270131",
       "2027-01-20",
       "",
       "no sidecar",
       "\"Bins\": its repeat has ended\n"},
      {"removed before its day",
       {},
       kFortnightly,
       "2027-01-10",
       "",
       "no sidecar",
       "\"Bins\" of 18/01/2027 was removed outside Brimday: its repeat is removed too\n"},
      {"changed in two fields: a removal",
       {{"19/01/2027", 3, "Green bin"}},
       kFortnightly,
       "2027-01-10",
       "19/01/2027 3 once Green bin",
       "no sidecar",
       "\"Bins\" of 18/01/2027 was removed outside Brimday: its repeat is removed too\n"},
  };
  for (const auto& c : cases) {
    WriteRecords(c.records);
    WriteSeries({SeriesText("bins", c.rule, kRemembered)});
    // A step that only looks says the same and leaves both files as they are.
    const std::string file_before = test::ReadBytes(path_);
    const std::string sidecar_before = test::ReadBytes(sidecar_);
    RuleStepOptions look;
    look.write = false;
    EXPECT_EQ(c.said, Step(c.today, look)) << c.name;
    EXPECT_EQ(file_before, test::ReadBytes(path_)) << c.name;
    EXPECT_EQ(sidecar_before, test::ReadBytes(sidecar_)) << c.name;
    EXPECT_EQ(c.said, Step(c.today)) << c.name;
    EXPECT_EQ(c.records_after, Records()) << c.name;
    EXPECT_EQ(c.series_after, Series()) << c.name;
    // Run again on the same day, a step finds nothing more to do.
    EXPECT_EQ("", Step(c.today)) << c.name;
    EXPECT_EQ(c.records_after, Records()) << c.name;
  }
}

TEST_F(RuleStepTest, TheSeriesTakesTheChangedFieldAsItsOwn) {
  static const struct {
    Fields changed;
    const char* sidecar_holds;
  } cases[] = {
      {{"18/01/2027", 3, "Green bin"}, "SUMMARY:Green bin\r\n"},
      {{"18/01/2027", 5, "Bins"}, "TRIGGER;RELATED=START:-P5D\r\n"},
      {{"18/01/2027", 0, "Bins"}, "TRIGGER;RELATED=START:PT0S\r\n"},
      {{"20/01/2027", 3, "Bins"},
       "RECURRENCE-ID;VALUE=DATE:20270118\r\nDTSTART;VALUE=DATE:20270120\r\n"},
  };
  for (const auto& c : cases) {
    WriteRecords({c.changed});
    WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
    Step("2027-01-10");
    const std::string text = test::ReadBytes(sidecar_);
    EXPECT_NE(std::string::npos, text.find(c.sidecar_holds)) << c.sidecar_holds << "\n" << text;
  }
}

TEST_F(RuleStepTest, ASeriesLeftAloneKeepsItsBytes) {
  // As another program may have written it: LF line breaks, a property of
  // its own, a folded line.
  const std::string other =
      "BEGIN:VEVENT\nUID:other\nDTSTART;VALUE=DATE:20270104\nRRULE:FREQ=WEEKLY\n"
      "X-PHONE-COLOUR:green\nSUMMARY:Pilates\nX-BRIMDAY-RECORD;X-DUE=20270125;X-WARN-DAYS=0:\"Pil\n"
      " ates\"\nEND:VEVENT\n";
  WriteRecords({{"25/01/2027", 0, "Pilates"}});
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered), other});
  EXPECT_EQ("\"Bins\" next falls on 01/02/2027\n", Step("2027-01-18"));
  EXPECT_NE(std::string::npos, test::ReadBytes(sidecar_).find(other));
  EXPECT_EQ("bins 01/02/2027 3 Bins|other 25/01/2027 0 Pilates", Series());
}

TEST_F(RuleStepTest, OtherRecordsAreNeitherTakenNorTouched) {
  // A weekly record and one of another message look like the series' own
  // but are not: the series' record is gone after its day, and moves on.
  test::WriteEventFile(path_, test::Join({test::Rec("18/01/2027", "3", "weekly", false, "Bins"),
                                          test::Rec("20/01/2027", "0", "single", false, "Dentist"),
                                          {"a line outside any record"}}));
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
  EXPECT_EQ("\"Bins\" next falls on 01/02/2027\n", Step("2027-01-18"));
  EXPECT_EQ("18/01/2027 3 weekly Bins|20/01/2027 0 once Dentist|01/02/2027 3 once Bins", Records());
  const std::vector<std::string> lines = test::ReadEventFile(path_);
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "a line outside any record"));
}

TEST_F(RuleStepTest, EachSeriesFindsItsOwnRecord) {
  // Two series of one message: each keeps its own record, exact matches
  // first, so a changed one cannot take the other's.
  WriteRecords({{"18/01/2027", 3, "Bins"}, {"20/01/2027", 3, "Bins"}});
  WriteSeries({SeriesText("a", "FREQ=WEEKLY;INTERVAL=2", {"19/01/2027", 3, "Bins"}),
               SeriesText("b", "FREQ=WEEKLY", {"18/01/2027", 3, "Bins"})});
  EXPECT_EQ(
      "\"Bins\" of 19/01/2027 was moved to 20/01/2027 outside Brimday: that one occurrence "
      "moves\n",
      Step("2027-01-10"));
  EXPECT_EQ("a 20/01/2027 3 Bins +1|b 18/01/2027 3 Bins", Series());
}

TEST_F(RuleStepTest, AMovedOccurrenceMovesOnFromItsNewDay) {
  WriteRecords({{"19/01/2027", 3, "Bins"}});
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
  Step("2027-01-10");
  WriteRecords({});  // the check finished it on the 19th
  EXPECT_EQ("\"Bins\" next falls on 01/02/2027\n", Step("2027-01-19"));
  // Moved again, the same occurrence's override follows.
  WriteRecords({{"03/02/2027", 3, "Bins"}});
  Step("2027-01-20");
  EXPECT_EQ("bins 03/02/2027 3 Bins +2", Series());
  WriteRecords({});
  EXPECT_EQ("\"Bins\" next falls on 15/02/2027\n", Step("2027-02-03"));
}

// An override's own summary and alarm are that occurrence's record; the
// next occurrence is the series' own again.
TEST_F(RuleStepTest, AnOverriddenOccurrenceIsRemindedOfAsTheOverrideSays) {
  WriteRecords({});  // the check finished 18 January
  const std::string alarm =
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Bins\r\nTRIGGER;RELATED=START:-P3D\r\n"
      "END:VALARM\r\n";
  test::WriteBytes(
      sidecar_,
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
      "BEGIN:VEVENT\r\nUID:bins\r\nDTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
      "SUMMARY:Bins\r\nX-BRIMDAY-RECORD;X-DUE=20270118;X-WARN-DAYS=3:\"Bins\"\r\n" +
          alarm +
          "END:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:bins\r\nRECURRENCE-ID;VALUE=DATE:20270201\r\n"
          "DTSTART;VALUE=DATE:20270202\r\nSUMMARY:Bins (holiday)\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Bins\r\n"
          "TRIGGER;RELATED=START:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ("\"Bins (holiday)\" next falls on 02/02/2027\n", Step("2027-01-19"));
  EXPECT_EQ("02/02/2027 1 once Bins (holiday)", Records());
  EXPECT_EQ("bins 02/02/2027 1 Bins (holiday) +1", Series());
  EXPECT_EQ("", Step("2027-01-25")) << "the override's record is the series' own";
  WriteRecords({});  // the check finished it on the 2nd
  EXPECT_EQ("\"Bins\" next falls on 15/02/2027\n", Step("2027-02-02"));
  EXPECT_EQ("15/02/2027 3 once Bins", Records());
}

// The check as the launcher runs it, the step before it and after it:
// three weeks off, one notice for the occurrence missed, and the record at
// the next one.
TEST_F(RuleStepTest, ThreeWeeksOffGiveOneNoticeAndTheNextRecord) {
  WriteRecords({kRemembered});
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
  const Ymd today{2027, 2, 10};
  EXPECT_EQ("", Step("2027-02-10"));
  RecordingShell shell;
  Check check(shell, DateSettings(), [today] { return today; });
  RunCheck(check, path_);
  ASSERT_EQ(1u, shell.notices().size());
  EXPECT_EQ("Bins\r\rDue in ** EXPIRED ** days.", shell.notices()[0].text);
  EXPECT_EQ("\"Bins\" next falls on 15/02/2027\n", Step("2027-02-10"));
  EXPECT_EQ("15/02/2027 3 once Bins", Records());

  // Checks up to its warning days show nothing; from them on, it is shown.
  RecordingShell later;
  Check on_time(later, DateSettings(), [] { return Ymd{2027, 2, 12}; });
  RunCheck(on_time, path_);
  ASSERT_EQ(1u, later.notices().size());
  EXPECT_EQ("Bins\r\rDue in 3 days.", later.notices()[0].text);
}

TEST_F(RuleStepTest, AFileWithoutSidecarIsNeverWritten) {
  WriteRecords({kRemembered});
  // An old time, so that any write would show.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path_.c_str(), old, 0));
  const std::string bytes = test::ReadBytes(path_);
  EXPECT_EQ("", Step("2027-01-20"));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
  EXPECT_EQ(bytes, test::ReadBytes(path_));
  EXPECT_NE(0, ::stat(sidecar_.c_str(), &st));
}

TEST_F(RuleStepTest, NothingToDoWritesNothing) {
  WriteRecords({kRemembered});
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path_.c_str(), old, 0));
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, sidecar_.c_str(), old, 0));
  EXPECT_EQ("", Step("2027-01-12"));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
  ASSERT_EQ(0, ::stat(sidecar_.c_str(), &st));
  EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
}

TEST_F(RuleStepTest, ASidecarWithoutItsFileMakesNone) {
  WriteSeries({SeriesText("bins", kFortnightly, kRemembered)});
  const std::string bytes = test::ReadBytes(sidecar_);
  EXPECT_EQ("", Step("2027-01-20"));
  struct stat st;
  EXPECT_NE(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(bytes, test::ReadBytes(sidecar_));
}

TEST_F(RuleStepTest, ADamagedSidecarChangesNothing) {
  WriteRecords({});
  test::WriteBytes(sidecar_, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nbroken\r\n");
  const std::string bytes = test::ReadBytes(path_);
  try {
    Step("2027-01-20");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(sidecar_ + ":4: the line does not read as iCalendar", std::string(e.what()));
  }
  EXPECT_EQ(bytes, test::ReadBytes(path_));
}

// Three series, one that moves on (both files written), one removed before
// its day (the sidecar) and one kept, on 18 January.
class KilledStepTest : public RuleStepTest {
 protected:
  void Start() {
    WriteRecords({{"25/01/2027", 0, "Kept"}});
    WriteSeries({SeriesText("moves", kFortnightly, kRemembered),
                 SeriesText("removed", "FREQ=WEEKLY", {"21/01/2027", 1, "Gone"}),
                 SeriesText("kept", "FREQ=WEEKLY", {"25/01/2027", 0, "Kept"})});
  }
  static constexpr char kRecordsAfter[] = "25/01/2027 0 once Kept|01/02/2027 3 once Bins";
  static constexpr char kSeriesAfter[] = "moves 01/02/2027 3 Bins|kept 25/01/2027 0 Kept";

  // Runs the step in a child that options end; true when it was killed.
  bool StepInChild(const RuleStepOptions& options) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Step("2027-01-18", options);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(child, ::waitpid(child, &status, 0));
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_F(KilledStepTest, KilledBeforeAnyWriteTheNextStepFinishes) {
  int killed = 0;
  for (int at = 1;; ++at) {
    Start();
    RuleStepOptions options;
    int writes = 0;
    options.before_write = [&writes, at] {
      if (++writes == at) ::raise(SIGKILL);
    };
    if (!StepInChild(options)) break;
    ++killed;
    Step("2027-01-18");
    EXPECT_EQ(kRecordsAfter, Records()) << "killed before write " << at;
    EXPECT_EQ(kSeriesAfter, Series()) << "killed before write " << at;
  }
  EXPECT_EQ(2, killed);
}

TEST_F(KilledStepTest, KilledInsideTheEventFilesSaveTheNextStepFinishes) {
  int killed = 0;
  for (size_t budget = 1;; budget += 29) {
    Start();
    RuleStepOptions options;
    options.file.save_buffer_size = 16;
    options.file.write = [budget](int fd, const void* data, size_t size) mutable -> ssize_t {
      const size_t n = std::min(size, budget);
      if (n > 0 && ::write(fd, data, n) != static_cast<ssize_t>(n)) _exit(3);
      budget -= n;
      if (budget == 0) ::raise(SIGKILL);
      return static_cast<ssize_t>(n);
    };
    // Past the file's size the save is whole and the step goes through.
    if (!StepInChild(options)) break;
    ++killed;
    Step("2027-01-18");
    EXPECT_EQ(kRecordsAfter, Records()) << budget;
    EXPECT_EQ(kSeriesAfter, Series()) << budget;
  }
  EXPECT_GE(killed, 3);
}

}  // namespace
}  // namespace brimday
