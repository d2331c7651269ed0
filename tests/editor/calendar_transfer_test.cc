// The window's Import... and Export... without a display: the table of what
// the files hold, the chosen events added in one save, the calendar written.

#include "editor/calendar_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_changes.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "tests/common/event_test_util.h"

namespace brimday::editor {
namespace {

constexpr char kCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240625\r\n"
    "SUMMARY:Summer party\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240603\r\n"
    "RRULE:FREQ=WEEKLY\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:3\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240620\r\n"
    "SUMMARY:Dentist\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:4\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240604\r\n"
    "RRULE:FREQ=HOURLY\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class TransferTest : public ::testing::Test {
 protected:
  TransferTest() : path(dir.File("Events.Dat")), session(path, Options()) {
    test::WriteEventFile(path, {"********************", "20/06/2024", "7", "Dentist", "Yes", "No",
                                "No", "No", "No"});
    test::WriteBytes(dir.File("cal.ics"), kCalendar);
    session.Reload();
  }
  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2024, 6, 14}; };
    return options;
  }
  test::TempDir dir;
  std::string path;
  EditorSession session;
};

TEST_F(TransferTest, ImportShowsTheTableAndAddsOnlyTheChosen) {
  CalendarImport import({dir.File("cal.ics")}, session);
  std::vector<std::string> rows;
  for (const ImportRow& r : import.Rows()) rows.push_back(r.what + " " + r.date + " " + r.message);
  EXPECT_EQ((std::vector<std::string>{"add 25/06/2024 Summer party", "add 17/06/2024 Yoga",
                                      "already there 20/06/2024 Dentist",
                                      "skip 04/06/2024 Review"}),
            rows);
  EXPECT_TRUE(import.Choosable(0));
  EXPECT_FALSE(import.Choosable(2));
  EXPECT_EQ("would add 2, already there 1, skipped 1 (several times a day)", import.Summary());

  EXPECT_EQ("added 1, already there 1, skipped 1 (several times a day)",
            import.Add(session, {true, false, false, false}));
  ASSERT_EQ(2u, session.Rows().size()) << "the list is read again";
  EXPECT_EQ("Summer party", session.Rows()[1].message);
}

// Ctrl+Z after an import once said "Nothing to undo".
TEST_F(TransferTest, AnImportIsUndoneInOneStepAndItsRowsAreNamed) {
  const std::string before = test::ReadBytes(path);
  CalendarImport import({dir.File("cal.ics")}, session);
  std::vector<int> added;
  import.Add(session, {}, &added);
  EXPECT_EQ((std::vector<int>{2, 3}), added);
  ASSERT_EQ(3u, session.Rows().size());
  EXPECT_EQ("Summer party", session.Rows()[1].message);
  EXPECT_EQ("Yoga", session.Rows()[2].message);
  ASSERT_TRUE(session.CanUndo());
  // Another program adds an event meanwhile: it stays.
  const std::vector<std::string> other = {"********************", "01/08/2024", "0", "Other",
                                          "Yes", "No", "No", "No", "No"};
  test::WriteEventFile(path, test::Join({test::ReadEventFile(path), other}));
  const ChangeResult undone = session.Undo();
  EXPECT_EQ("Undone: the 2 imported events were removed again.", undone.note);
  EXPECT_EQ(test::Join({{"********************", "20/06/2024", "7", "Dentist", "Yes", "No", "No",
                         "No", "No"},
                        other}),
            test::ReadEventFile(path));
  EXPECT_FALSE(session.CanUndo());

  // Refused whole when one of them has changed since: nothing written.
  test::WriteBytes(path, before);
  session.Reload();
  import = CalendarImport({dir.File("cal.ics")}, session);
  import.Add(session, {});
  std::vector<std::string> lines = test::ReadEventFile(path);
  std::replace(lines.begin(), lines.end(), std::string("Yoga"), std::string("Pilates"));
  test::WriteEventFile(path, lines);
  const std::string changed = test::ReadBytes(path);
  try {
    session.Undo();
    ADD_FAILURE() << "undone";
  } catch (const Error& e) {
    EXPECT_EQ(
        "Some of the 2 imported events have changed since (another program or a check changed "
        "them), so nothing was undone.",
        std::string(e.what()));
  }
  EXPECT_EQ(changed, test::ReadBytes(path));
}

TEST_F(TransferTest, AFileThatIsNoCalendarIsNamed) {
  test::WriteBytes(dir.File("notes.ics"), "just notes\n");
  try {
    CalendarImport import({dir.File("cal.ics"), dir.File("notes.ics")}, session);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(dir.File("notes.ics") + " holds no calendar (BEGIN:VCALENDAR); is it an iCalendar "
                                      "file?",
              e.what());
  }
}

TEST_F(TransferTest, ExportWritesTheCalendarAndSaysSo) {
  const std::string out = dir.File("out.ics");
  EXPECT_EQ("exported 1 event to " + out, ExportCalendar(session, out));
  EXPECT_EQ(0u, test::ReadBytes(out).find("BEGIN:VCALENDAR\r\n"));
  EXPECT_NE(std::string::npos, test::ReadBytes(out).find("SUMMARY:Dentist\r\n"));
  EXPECT_THROW(ExportCalendar(session, dir.File("no/such/out.ics")), Error);
}

constexpr char kSeriesCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:bins@phone\r\nDTSTAMP:20240101T000000Z\r\n"
    "DTSTART;VALUE=DATE:20240603\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Bins\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:5\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240625\r\n"
    "SUMMARY:Summer party\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Without the sidecar taken back too, the next step would find the series'
// record gone before its day and remove the series "outside Brimday".
TEST_F(TransferTest, UndoOfAnImportWithASeriesPutsBackBothFilesByteForByte) {
  const std::string sidecar = SidecarPath(path);
  static const struct {
    const char* name;
    bool sidecar_before;
  } cases[] = {{"no sidecar before", false}, {"a sidecar before", true}};
  for (const auto& c : cases) {
    test::WriteEventFile(path, {"********************", "20/06/2024", "7", "Dentist", "Yes", "No",
                                "No", "No", "No"});
    ::unlink(sidecar.c_str());
    if (c.sidecar_before) {
      RuleEventFields fields;
      fields.date = EncodeDate(2024, 6, 20);
      fields.message = "Yoga";
      fields.rule = ReadRrule("FREQ=DAILY;INTERVAL=3");
      AddRuleEvent(path, fields, session.Settings(), EncodeDate(2024, 6, 14));
    }
    session.Reload();
    const std::string file_before = test::ReadBytes(path);
    const bool had_sidecar = EventFileExists(sidecar);
    const std::string sidecar_before = had_sidecar ? test::ReadBytes(sidecar) : "";
    test::WriteBytes(dir.File("series.ics"), kSeriesCalendar);
    CalendarImport import({dir.File("series.ics")}, session);
    import.Add(session, {});
    ASSERT_TRUE(EventFileExists(sidecar)) << c.name;
    ASSERT_NE(std::string::npos, test::ReadBytes(sidecar).find("INTERVAL=2")) << c.name;

    EXPECT_EQ("Undone: the 2 imported events were removed again.", session.Undo().note) << c.name;
    EXPECT_EQ(file_before, test::ReadBytes(path)) << c.name;
    ASSERT_EQ(had_sidecar, EventFileExists(sidecar)) << c.name;
    if (had_sidecar) {
      EXPECT_EQ(sidecar_before, test::ReadBytes(sidecar)) << c.name;
    }
    EXPECT_EQ(std::vector<std::string>{}, session.StepRules()) << c.name;
  }
}

TEST_F(TransferTest, ExportWritesASeriesByItsRule) {
  test::WriteBytes(dir.File("series.ics"), kSeriesCalendar);
  CalendarImport import({dir.File("series.ics")}, session);
  import.Add(session, {});
  const std::string out = dir.File("out.ics");
  EXPECT_EQ("exported 3 events to " + out, ExportCalendar(session, out));
  const std::string text = test::ReadBytes(out);
  EXPECT_NE(std::string::npos, text.find("UID:bins@phone\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("DTSTART;VALUE=DATE:20240603\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n")) << text;
}

}  // namespace
}  // namespace brimday::editor
