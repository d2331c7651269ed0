// Imports into the event file: one save, idempotent re-import, the table and
// the closing counts.

#include "calendar/calendar_import.h"

#include <gtest/gtest.h>

#include "calendar/ics_file.h"
#include "eventfile/event_file.h"
#include "events/event_store.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using Outcome = ImportItem::Outcome;

ImportItem ToAdd(const char* message, EventKind kind = EventKind::kYearly,
                 DateValue due = EncodeDate(2025, 7, 1)) {
  ImportItem item;
  item.source = "test";
  item.message = message;
  item.kind = kind;
  item.due_date = due;
  return item;
}

class ImportInto : public ::testing::Test {
 protected:
  EventStore Store() { return EventStore(path_, DateSettings(), [] { return Ymd{2025, 6, 15}; }); }
  test::TempDir dir_;
  std::string path_ = dir_.File("Events.Dat");
};

TEST_F(ImportInto, ReimportingTheSameCalendarAddsNothing) {
  test::TimeZoneGuard zone("Europe/Berlin");
  const std::string calendar = test::Fixture("desktop-calendar.ics");
  std::vector<ImportItem> first = ReadIcs(calendar, "d.ics", test::FixtureOptions());
  EventStore store = Store();
  AddItems(store, first);
  EXPECT_EQ("added 8, already there 0, skipped 4 (ended 2019; in the past; a to-do without a due "
            "date; done)",
            ImportSummary(first, false));
  const std::string bytes = test::ReadBytes(path_);

  std::vector<ImportItem> again = ReadIcs(calendar, "d.ics", test::FixtureOptions());
  MarkAlreadyThere(again, store.List(), SeriesUids(path_));
  EXPECT_EQ("would add 0, already there 8, skipped 4 (ended 2019; in the past; a to-do without a "
            "due date; done)",
            ImportSummary(again, true));
  AddItems(store, again);
  EXPECT_EQ(bytes, test::ReadBytes(path_)) << "nothing new: the file is not written";
}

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
  const Outcome expected[] = {Outcome::kAlreadyThere, Outcome::kAdd, Outcome::kAdd,
                              Outcome::kAdd,          Outcome::kAdd, Outcome::kAlreadyThere};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(expected[i], items[i].outcome) << i;
  EXPECT_EQ(5u, store.List().size());
}

TEST_F(ImportInto, OnlyTheChosenItemsAndNoFileWhenNothingIsAdded) {
  std::vector<ImportItem> items = {ToAdd("One"), ToAdd("Two"), ToAdd("Three")};
  EventStore store = Store();
  AddItems(store, items, {false, false, false});
  EXPECT_FALSE(EventFileExists(path_)) << "nothing chosen: no file made";
  AddItems(store, items, {false, true, true});
  const std::vector<Event> events = store.List();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("Two", events[0].message);
  EXPECT_EQ("Three", events[1].message);
}

TEST_F(ImportInto, AnItemNoEventCanBeMadeOfWritesNothing) {
  test::WriteEventFile(path_, test::Rec("01/07/2025", "3", "yearly"));
  const std::string bytes = test::ReadBytes(path_);
  std::vector<ImportItem> items = {ToAdd("One"), ToAdd("Two")};
  items[1].message = "";  // an item no event can be made of stops the whole import
  EventStore store = Store();
  EXPECT_THROW(AddItems(store, items), Error);
  EXPECT_EQ(bytes, test::ReadBytes(path_));
}

TEST(ImportSummary, CountsAndGroupsTheReasons) {
  std::vector<ImportItem> items = {ToAdd("One"), Skipped("s", "a", std::nullopt, "every 2 weeks"),
                                   Skipped("s", "b", std::nullopt, "ended 2019"),
                                   Skipped("s", "c", std::nullopt, "every 2 weeks")};
  items.push_back(ToAdd("Two"));
  items.back().outcome = Outcome::kAlreadyThere;
  EXPECT_EQ("added 1, already there 1, skipped 3 (every 2 weeks: 2; ended 2019)",
            ImportSummary(items, false));
  EXPECT_EQ("would add 0, already there 0, skipped 0", ImportSummary({}, true));
}

// Reasons too many to name one by one are counted by their kind, a kind of
// one reason still named as that reason.
TEST(ImportSummary, ManyReasonsAreCountedByTheirKind) {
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
  EXPECT_EQ(
      "added 0, already there 0, skipped 7 (ends 1/07/2030; ends 2/07/2030; ended 2019; "
      "ended 2005; every 2 weeks; in the past: 2)",
      ImportSummary(items, false));
}

TEST(ImportSummary, ANoteOfAFileIsNoEntryAndIsSaid) {
  const std::vector<ImportItem> items = {ToAdd("One"), FileNote("cut.ics", kEndsEarly),
                                         Skipped("s", "a", std::nullopt, "ended 2019")};
  EXPECT_EQ("would add 1, already there 0, skipped 1 (ended 2019); cut.ics: the file ends early",
            ImportSummary(items, true));
  const ImportRow row = ImportRowOf(items[1], ShortDateFormatter{DateSettings()});
  EXPECT_EQ("note|-|-|-||the file ends early", row.what + "|" + row.date + "|" + row.repeats +
                                                   "|" + row.warn + "|" + row.message + "|" +
                                                   row.note);
}

TEST(ImportRowOf, TheTablesCells) {
  ImportItem item = ToAdd("Anna's birthday");
  item.warn_days = 7;
  item.acknowledged = true;
  item.note = "next after 07/01/1980";
  // The date in the locale's short form, as list shows it.
  DateSettings month_first;
  month_first.short_format = "%m/%d/%Y";
  const ShortDateFormatter dates(month_first);
  const ImportRow row = ImportRowOf(item, dates);
  EXPECT_EQ("add|07/01/2025|yearly|7|Anna's birthday|next after 07/01/1980; acknowledged",
            row.what + "|" + row.date + "|" + row.repeats + "|" + row.warn + "|" + row.message +
                "|" + row.note);
  const ImportRow skipped =
      ImportRowOf(Skipped("s", "Review", std::nullopt, "every 2 weeks"), dates);
  EXPECT_EQ("skip|-|-|-|Review|every 2 weeks", skipped.what + "|" + skipped.date + "|" +
                                                   skipped.repeats + "|" + skipped.warn + "|" +
                                                   skipped.message + "|" + skipped.note);
}

TEST(ImportRowOf, ALineBreakOfASkippedMessageIsASpace) {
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
    const ImportItem item = Skipped("a.ics", c.message, std::nullopt, "the message holds a line break");
    EXPECT_EQ(c.shown, ImportRowOf(item, dates).message) << c.message;
    EXPECT_EQ(std::string("a.ics: skipped \"") + c.shown + "\": the message holds a line break",
              SkippedLine(item, dates))
        << c.message;
  }
}

}  // namespace
}  // namespace brimday
