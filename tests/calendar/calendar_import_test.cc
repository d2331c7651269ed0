// Imports into the event file: one save, idempotent re-import, the table and
// the closing counts.

#include "calendar/calendar_import.h"

#include <gtest/gtest.h>

#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "calendar/ics_file.h"
#include "calendar/repeat_sidecar.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using Outcome = ImportItem::Outcome;

// Makes an item by hand, with no calendar text behind it. Fields not set here keep the defaults of
// ImportItem, which the summary tests below count as an item to add; a test that needs other
// values sets them afterwards.
ImportItem ToAdd(const char* message, EventKind kind = EventKind::kYearly,
                 DateValue due = EncodeDate(2025, 7, 1)) {
  ImportItem item;
  item.source = "test";
  item.message = message;
  item.kind = kind;
  item.due_date = due;
  return item;
}

// Each test gets a folder of its own and a path in it where no event file exists yet, so a test
// that needs records writes them first.
class ImportInto : public ::testing::Test {
 protected:
  // The store's today is fixed at 15 June 2025, the same day FixtureOptions gives the reader. The
  // two must agree, or an entry read as still to come could already be past for the store.
  EventStore Store() { return EventStore(path_, DateSettings(), [] { return Ymd{2025, 6, 15}; }); }
  test::TempDir dir_;
  // Initialized from dir_, so it must stay declared after it.
  std::string path_ = dir_.File("Events.Dat");
};

TEST_F(ImportInto, ReimportingTheSameCalendarAddsNothing) {
  // Which day a timed entry falls on depends on the zone, so the zone is pinned to make the counts
  // the same on every machine.
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::string calendar = test::Fixture("desktop-calendar.ics");
  std::vector<ImportItem> first = ReadIcs(calendar, "d.ics", test::FixtureOptions());
  EventStore store = Store();
  // AddItems writes what became of each item back into the vector, and the summary is counted from
  // there. The false passed to ImportSummary gives the wording of an import done, true that of a
  // preview.
  AddItems(store, first);
  EXPECT_EQ("added 8, already there 0, skipped 4 (ended 2019; in the past; a to-do without a due "
            "date; done)",
            ImportSummary(first, false));
  const std::string bytes = test::ReadBytes(path_);

  std::vector<ImportItem> again = ReadIcs(calendar, "d.ics", test::FixtureOptions());
  // The preview asks for both the records in the event file and the UIDs in the sidecar, since an
  // item may be known by either. It changes only the items; nothing is saved.
  MarkAlreadyThere(again, store.List(), SeriesUids(path_));
  EXPECT_EQ("would add 0, already there 8, skipped 4 (ended 2019; in the past; a to-do without a "
            "due date; done)",
            ImportSummary(again, true));
  AddItems(store, again);
  EXPECT_EQ(bytes, test::ReadBytes(path_)) << "nothing new: the file is not written";
}

// Each VEVENT of an iCalendar text by its UID and RECURRENCE-ID, as its
// properties (those of its alarms among them), each as libical writes it
// back, sorted: two VEVENTs that say the same compare equal however their
// lines are ordered, folded or their rule's parts given.
std::map<std::string, std::vector<std::string>> VeventProperties(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::string unfolded;
  // Undoes folding: a CR is dropped, and a line feed followed by a space goes together with that
  // space. "SUMM\r\n ARY:x" becomes "SUMMARY:x".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ') {
      ++i;
      continue;
    }
    unfolded += text[i];
  }
  std::vector<std::string> lines;
  std::string uid, id;
  bool in_event = false;
  size_t pos = 0;
  while (pos < unfolded.size()) {
    size_t end = unfolded.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then lands past the end and
    // the loop stops.
    if (end == std::string::npos) end = unfolded.size();
    const std::string line = unfolded.substr(pos, end - pos);
    pos = end + 1;
    if (line == "BEGIN:VEVENT") {
      in_event = true;
      // Cleared at each start, so that an event without a RECURRENCE-ID does not take over the one
      // of the event before it.
      lines.clear();
      uid.clear();
      id.clear();
    } else if (line == "END:VEVENT") {
      std::sort(lines.begin(), lines.end());
      // An event without a RECURRENCE-ID gets its UID and a trailing space as key, which is how
      // the callers look up a series itself as opposed to one moved occurrence.
      out[uid + " " + id] = lines;
      in_event = false;
    } else if (in_event) {
      if (line.rfind("UID:", 0) == 0) uid = line.substr(4);
      // Unlike the UID, the whole line is kept, parameters included, so keys read like "x
      // RECURRENCE-ID;VALUE=DATE:20250901".
      if (line.rfind("RECURRENCE-ID", 0) == 0) id = line;
      // The bounds of an alarm inside the event are no properties, so libical could not parse them
      // as such; they are compared as they stand.
      if (line.rfind("BEGIN:", 0) == 0 || line.rfind("END:", 0) == 0) {
        lines.push_back(line);
        continue;
      }
      // Parsing each line and writing it back brings both sides to libical's one spelling, so that
      // only a difference in content shows.
      icalproperty* p = icalproperty_new_from_string(line.c_str());
      EXPECT_NE(nullptr, p) << line;
      if (p == nullptr) continue;
      // The _r form returns memory the caller owns. It does not belong to the property, which is
      // why the property can be freed first and the string on its own after the copy.
      char* written = icalproperty_as_ical_string_r(p);
      icalproperty_free(p);
      std::string again = written;
      std::free(written);
      // libical folds what it writes. The CRs go first, so that each fold is exactly a line feed
      // and a space, which the loop below then finds and removes along with the final line feed.
      again.erase(std::remove(again.begin(), again.end(), '\r'), again.end());
      size_t fold;
      while ((fold = again.find("\n ")) != std::string::npos) again.erase(fold, 2);
      while (!again.empty() && again.back() == '\n') again.pop_back();
      lines.push_back(again);
    }
  }
  return out;
}

// A holiday calendar as a calendar service publishes it: most holidays by
// their nth or last weekday of a month, one every 2 years, one every 4, one
// leaving a year out, one moved this year, one that ended.
TEST_F(ImportInto, AHolidayCalendarKeepsEachRuleAndExportsItAsItIs) {
  test::TimeZoneGuard zone("UTC");
  const std::string calendar = test::Fixture("us-holidays.ics");
  std::vector<ImportItem> items = ReadIcs(calendar, "us-holidays.ics", test::FixtureOptions());
  EventStore store = Store();
  AddItems(store, items);
  EXPECT_EQ("added 16, already there 0, skipped 1 (ended 2019)", ImportSummary(items, false));
  // Every holiday added has a record in the event file, those with a rule of their own too.
  EXPECT_EQ(16u, store.List().size());
  const std::vector<RuleSeries> series = ReadSidecar(SidecarPath(path_));
  // Eleven holidays have a series in the sidecar beside their record; the other five are plain
  // yearly records, 11 + 5 = 16.
  ASSERT_EQ(11u, series.size());

  // Exported, each series is its VEVENT as the calendar gave it, its moved
  // occurrence too; the plain yearly holidays are records as ever.
  const WorkingCopy copy = store.Read();
  const EventIndex index(copy, DateSettings(), 2025);
  std::string exported;
  // This form of WriteIcs hands the text on in pieces, and the callback joins them. Series from
  // the sidecar are passed beside the events so that their own VEVENTs can stand in for the
  // records.
  WriteIcs(index.events(), SeriesToExport(path_), 0,
           [&exported](std::string_view piece) { exported.append(piece); });
  const auto given = VeventProperties(calendar);
  const auto written = VeventProperties(exported);
  for (const RuleSeries& one : series) {
    const std::string uid = one.Uid();
    // The key with its trailing space finds the series itself, not a moved occurrence, which
    // shares the UID but has a RECURRENCE-ID after it.
    const auto it = given.find(uid + " ");
    ASSERT_NE(given.end(), it) << uid;
    EXPECT_EQ(it->second, written.at(uid + " ")) << uid;
  }
  // The occurrence moved this year is a second VEVENT with the UID of its series, told apart by
  // the date it replaces, 1 September 2025.
  const std::string moved = "20200907_09@holidays.example.org RECURRENCE-ID;VALUE=DATE:20250901";
  ASSERT_EQ(1u, written.count(moved)) << exported;
  EXPECT_EQ(given.at(moved), written.at(moved));
  EXPECT_EQ(std::string::npos, exported.find(kRecordProperty)) << "the sidecar's own line stays";
  // The line must equal RRULE:FREQ=YEARLY as a whole, so a yearly rule with further parts, such as
  // an INTERVAL or a BYDAY, is not counted.
  EXPECT_EQ(5, std::count_if(written.begin(), written.end(), [](const auto& e) {
              return std::find(e.second.begin(), e.second.end(),
                               "PRODID:-//Brimday//Brimday reminders//EN") == e.second.end() &&
                     std::find(e.second.begin(), e.second.end(), "RRULE:FREQ=YEARLY") !=
                         e.second.end();
            })) << "the five plain yearly holidays as records";

  // Imported again: nothing new, neither file written.
  const std::string file = test::ReadBytes(path_);
  const std::string sidecar = test::ReadBytes(SidecarPath(path_));
  std::vector<ImportItem> again = ReadIcs(calendar, "us-holidays.ics", test::FixtureOptions());
  // This time the eleven series can be known by their UIDs and the five plain holidays by their
  // records, which together give the sixteen already there.
  MarkAlreadyThere(again, store.List(), SeriesUids(path_));
  EXPECT_EQ("would add 0, already there 16, skipped 1 (ended 2019)", ImportSummary(again, true));
  AddItems(store, again);
  EXPECT_EQ(file, test::ReadBytes(path_));
  EXPECT_EQ(sidecar, test::ReadBytes(SidecarPath(path_)));
}

// A series whose UID the sidecar holds is there, though its record moved
// on; a series new to it is added after those it holds, under the lock.
TEST_F(ImportInto, ASeriesIsThereByItsUid) {
  test::TimeZoneGuard zone("UTC");
  // One event every 2 weeks from 2 June 2025. With today at 15 June, the 2 June occurrence is past
  // and the next one is 16 June, the date expected in the record further down.
  const auto calendar = [](const char* uid, const char* summary) {
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:") +
           uid + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:20250602\r\n"
           "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  EventStore store = Store();
  std::vector<ImportItem> first = ReadIcs(calendar("a", "Bins"), "a.ics", test::FixtureOptions());
  AddItems(store, first);
  // Renamed in the other program: the same series all the same.
  std::vector<ImportItem> renamed =
      ReadIcs(calendar("a", "Recycling"), "a.ics", test::FixtureOptions());
  // The new name gives a record the file does not hold, so only the UID "a" can tell that the
  // series is there.
  AddItems(store, renamed);
  EXPECT_EQ(Outcome::kAlreadyThere, renamed[0].outcome);
  // The other way round: the UID "b" is new, but date, kind and message give the record that is
  // already in the file. No second series is made for it.
  std::vector<ImportItem> other = ReadIcs(calendar("b", "Bins"), "b.ics", test::FixtureOptions());
  AddItems(store, other);
  EXPECT_EQ(Outcome::kAlreadyThere, other[0].outcome) << "its record is in the file already";
  std::vector<ImportItem> third =
      ReadIcs(calendar("c", "Garden waste"), "c.ics", test::FixtureOptions());
  // Neither the UID nor the record is known, so this one is added.
  AddItems(store, third);
  EXPECT_EQ(Outcome::kAdd, third[0].outcome);
  const std::vector<RuleSeries> series = ReadSidecar(SidecarPath(path_));
  ASSERT_EQ(2u, series.size());
  EXPECT_EQ("a", series[0].Uid());
  // The record still says "Bins": importing the renamed series left the stored one as it was.
  EXPECT_EQ((RuleRecord{EncodeDate(2025, 6, 16), 0, "Bins"}), series[0].record);
  EXPECT_EQ("c", series[1].Uid());
  // Four imports leave two records, those of "a" and "c".
  EXPECT_EQ(2u, store.List().size());
}

// The sidecar is written after the event file, under the same lock: a
// sidecar that cannot be written takes the event file back to what it held,
// and a damaged one stops the import before anything is written.
TEST_F(ImportInto, ASidecarThatCannotBeWrittenOrReadLeavesBothFilesAsTheyWere) {
  test::TimeZoneGuard zone("UTC");
  // A record is there beforehand, so that a file emptied or left half changed would show in the
  // comparison of bytes.
  test::WriteEventFile(path_, test::Rec("01/07/2025", "3", "yearly"));
  const std::string bytes = test::ReadBytes(path_);
  const std::string text = test::Fixture("us-holidays.ics");
  EventStore store = Store();

  // A folder in the sidecar's place cannot be replaced by a file, even when the tests run with
  // rights that would override file permissions.
  ASSERT_EQ(0, ::mkdir(SidecarPath(path_).c_str(), 0700));
  std::vector<ImportItem> items = ReadIcs(text, "us-holidays.ics", test::FixtureOptions());
  EXPECT_THROW(AddItems(store, items), Error);
  EXPECT_EQ(bytes, test::ReadBytes(path_));
  // The outcome is still that of an item to add, so after a failure the same items can be handed
  // to AddItems again, as happens below.
  EXPECT_EQ(Outcome::kAdd, items[1].outcome) << "nothing was added";
  // rmdir takes only an empty folder, so this also shows that nothing was left inside it.
  ASSERT_EQ(0, ::rmdir(SidecarPath(path_).c_str()));

  // The second of the three lines has neither a name nor a value, and the error below must name
  // that line, counted from 1.
  test::WriteBytes(SidecarPath(path_), "BEGIN:VCALENDAR\r\nnot a line\r\nEND:VCALENDAR\r\n");
  try {
    AddItems(store, items);
    // ADD_FAILURE, unlike FAIL, does not return, so the event file is still compared at the end.
    ADD_FAILURE() << "added beside a damaged sidecar";
  } catch (const Error& e) {
    EXPECT_EQ(2, e.line()) << e.what();
  }
  EXPECT_EQ(bytes, test::ReadBytes(path_));
}

// Each item differs from the record in the file by one thing at most, to show which fields decide.
// Upper and lower case count as different, warning days do not count at all.
TEST_F(ImportInto, SameKindDateAndMessageIsAlreadyThereAnythingElseIsNew) {
  test::WriteEventFile(path_, test::Rec("01/07/2025", "3", "yearly", false, "Anna's birthday"));
  std::vector<ImportItem> items = {
      ToAdd("Anna's birthday"),                                      // there (warning days differ)
      ToAdd("Anna's birthday", EventKind::kOnce),                    // another kind
      ToAdd("Anna's birthday", EventKind::kYearly, EncodeDate(2025, 7, 2)),  // another day
      ToAdd("anna's birthday"),                                      // another message
      ToAdd("Ben's birthday"),
      ToAdd("Ben's birthday"),  // twice in the input: added once
  };
  EventStore store = Store();
  AddItems(store, items);
  // The last item is compared with what the same call added just before it, not only with what the
  // file held at the start.
  const Outcome expected[] = {Outcome::kAlreadyThere, Outcome::kAdd, Outcome::kAdd,
                              Outcome::kAdd,          Outcome::kAdd, Outcome::kAlreadyThere};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(expected[i], items[i].outcome) << i;
  // The one record from the start and the four items added.
  EXPECT_EQ(5u, store.List().size());
}

TEST_F(ImportInto, OnlyTheChosenItemsAndNoFileWhenNothingIsAdded) {
  std::vector<ImportItem> items = {ToAdd("One"), ToAdd("Two"), ToAdd("Three")};
  EventStore store = Store();
  // The flags go with the items by position; without them, as in the other tests, every item is
  // taken that can be added.
  AddItems(store, items, {false, false, false});
  EXPECT_FALSE(EventFileExists(path_)) << "nothing chosen: no file made";
  // The first call chose nothing and left the items fit to be added, so they can be used again.
  // "Two" and "Three" are then saved in the order of the input.
  AddItems(store, items, {false, true, true});
  const std::vector<Event> events = store.List();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("Two", events[0].message);
  EXPECT_EQ("Three", events[1].message);
}

// "One" alone would be fine, but all items go into one save, so the bad second item keeps it out
// too.
TEST_F(ImportInto, AnItemNoEventCanBeMadeOfWritesNothing) {
  test::WriteEventFile(path_, test::Rec("01/07/2025", "3", "yearly"));
  const std::string bytes = test::ReadBytes(path_);
  std::vector<ImportItem> items = {ToAdd("One"), ToAdd("Two")};
  items[1].message = "";  // an item no event can be made of stops the whole import
  EventStore store = Store();
  EXPECT_THROW(AddItems(store, items), Error);
  EXPECT_EQ(bytes, test::ReadBytes(path_));
}

// Equal reasons are grouped and stand in the order they first appear. A number follows only a
// reason met more than once, so "ended 2019" has none.
TEST(ImportSummary, CountsAndGroupsTheReasons) {
  std::vector<ImportItem> items = {ToAdd("One"), Skipped("s", "a", std::nullopt, "every 2 weeks"),
                                   Skipped("s", "b", std::nullopt, "ended 2019"),
                                   Skipped("s", "c", std::nullopt, "every 2 weeks")};
  items.push_back(ToAdd("Two"));
  items.back().outcome = Outcome::kAlreadyThere;
  EXPECT_EQ("added 1, already there 1, skipped 3 (every 2 weeks: 2; ended 2019)",
            ImportSummary(items, false));
  // With nothing skipped, the brackets are left out as well.
  EXPECT_EQ("would add 0, already there 0, skipped 0", ImportSummary({}, true));
}

// Reasons too many to name one by one are counted by their kind, a kind of
// one reason still named as that reason.
TEST(ImportSummary, ManyReasonsAreCountedByTheirKind) {
  // Twelve different end dates, two different years, one rule and one repeated reason make 16
  // different reasons over 17 entries, too many to name. The last two are given no kind and are
  // still grouped by their text.
  std::vector<ImportItem> items;
  for (int day = 1; day <= 12; ++day) {
    items.push_back(Skipped("s", "e", std::nullopt, "ends " + std::to_string(day) + "/07/2030",
                            kEndsOnADate));
  }
  items.push_back(Skipped("s", "f", std::nullopt, "ended 2019", kEnded));
  items.push_back(Skipped("s", "g", std::nullopt, "ended 2005", kEnded));
  items.push_back(Skipped("s", "h", std::nullopt, "every 2 weeks", kRuleNotKept));
  items.push_back(Skipped("s", "i", std::nullopt, "in the past"));
  items.push_back(Skipped("s", "j", std::nullopt, "in the past"));
  EXPECT_EQ(
      "added 0, already there 0, skipped 17 (ends on a date: 12; ended: 2; every 2 weeks; "
      "in the past: 2)",
      ImportSummary(items, false));
  // Few enough to name: each reason as it is.
  items.erase(items.begin() + 2, items.begin() + 12);
  // Ten of the twelve dated entries are gone, which leaves seven entries and six different
  // reasons, few enough that the two dates and the two years are each named again.
  EXPECT_EQ(
      "added 0, already there 0, skipped 7 (ends 1/07/2030; ends 2/07/2030; ended 2019; "
      "ended 2005; every 2 weeks; in the past: 2)",
      ImportSummary(items, false));
}

// The note adds to none of the three counts; it follows the summary with its file's name in front.
TEST(ImportSummary, ANoteOfAFileIsNoEntryAndIsSaid) {
  const std::vector<ImportItem> items = {ToAdd("One"), FileNote("cut.ics", kEndsEarly),
                                         Skipped("s", "a", std::nullopt, "ended 2019")};
  EXPECT_EQ("would add 1, already there 0, skipped 1 (ended 2019); cut.ics: the file ends early",
            ImportSummary(items, true));
  // In the table a note has dashes where an event has its date, repeat and warning days, and its
  // text stands in the last column.
  const ImportRow row = ImportRowOf(items[1], ShortDateFormatter{DateSettings()});
  EXPECT_EQ("note|-|-|-||the file ends early", row.what + "|" + row.date + "|" + row.repeats +
                                                   "|" + row.warn + "|" + row.message + "|" +
                                                   row.note);
}

TEST(ImportRowOf, TheTablesCells) {
  // An acknowledged item has no column of its own: the word is added to the note after a
  // semicolon.
  ImportItem item = ToAdd("Anna's birthday");
  item.warn_days = 7;
  item.acknowledged = true;
  item.note = "next after 07/01/1980";
  // The date in the locale's short form, as list shows it.
  DateSettings month_first;
  // With the month first, 1 July 2025 reads 07/01/2025. A date inside a note is text already and
  // is not written anew.
  month_first.short_format = "%m/%d/%Y";
  const ShortDateFormatter dates(month_first);
  const ImportRow row = ImportRowOf(item, dates);
  EXPECT_EQ("add|07/01/2025|yearly|7|Anna's birthday|next after 07/01/1980; acknowledged",
            row.what + "|" + row.date + "|" + row.repeats + "|" + row.warn + "|" + row.message +
                "|" + row.note);
  // An item skipped without a date and kind shows dashes, and its reason takes the place of the
  // note.
  const ImportRow skipped =
      ImportRowOf(Skipped("s", "Review", std::nullopt, "every 2 weeks"), dates);
  EXPECT_EQ("skip|-|-|-|Review|every 2 weeks", skipped.what + "|" + skipped.date + "|" +
                                                   skipped.repeats + "|" + skipped.warn + "|" +
                                                   skipped.message + "|" + skipped.note);
}

TEST(ImportRowOf, ALineBreakOfASkippedMessageIsASpace) {
  // A CR with its LF is one break and gives one space, a CR or LF alone gives one each, and two
  // line feeds in a row give two spaces.
  static const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Call the bank\nabout the loan", "Call the bank about the loan"},
      {"One\r\nTwo\rThree", "One Two Three"},
      {"Two\n\nbreaks", "Two  breaks"},
  };
  const ShortDateFormatter dates{DateSettings()};
  for (const auto& c : cases) {
    // The same message is checked in the table's cell and in the one-line report, since a break
    // would split either of them.
    const ImportItem item = Skipped("a.ics", c.message, std::nullopt, "the message holds a line break");
    EXPECT_EQ(c.shown, ImportRowOf(item, dates).message) << c.message;
    EXPECT_EQ(std::string("a.ics: skipped \"") + c.shown + "\": the message holds a line break",
              SkippedLine(item, dates))
        << c.message;
  }
}

}  // namespace
}  // namespace brimday
