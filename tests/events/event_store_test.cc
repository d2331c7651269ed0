// The event store on files in a fresh folder, today being 14 June 1999.

#include "events/event_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::Join;
using test::ReadEventFile;
using test::Rec;
using test::WriteEventFile;

class EventStoreTest : public ::testing::Test {
 protected:
  // The error a change raises, as "<kind> <message>"; "" when it goes through.
  template <typename F>
  static std::string ErrorOf(F change) {
    try {
      change();
      return "";
    } catch (const Error& e) {
      return std::to_string(static_cast<int>(e.kind())) + " " + e.what();
    }
  }
  static std::string Kind(Error::Kind kind) { return std::to_string(static_cast<int>(kind)); }

  static EventChange Full(const char* message = "Dentist") {
    EventChange change;
    change.due_date = EncodeDate(1999, 6, 20);
    change.warn_days = 7;
    change.kind = EventKind::kOnce;
    change.message = message;
    return change;
  }

  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
  EventStore store_{path_, DateSettings(), [] { return Ymd{1999, 6, 14}; }};
};

TEST_F(EventStoreTest, ListReadsEveryRecordInFileOrderWithoutTheLock) {
  WriteEventFile(path_, Join({{"stray"},
                              Rec("20/06/1999", "7", "single"),
                              Rec("31/02/1999", "2", "weekly", true, "Bad date"),
                              Rec("5/6/99", "$A", "monthly+yearly", false, "Rent")}));
  EventFile held(path_);  // as a running check holds it
  const std::vector<Event> events = store_.List();
  ASSERT_EQ(3u, events.size());

  EXPECT_EQ(1, events[0].number);
  EXPECT_EQ(2, events[0].line);
  EXPECT_EQ(EncodeDate(1999, 6, 20), events[0].due_date);
  EXPECT_EQ(7, events[0].warn_days);
  EXPECT_EQ("Dentist", events[0].message);
  EXPECT_EQ(EventKind::kOnce, events[0].kind());
  EXPECT_FALSE(events[0].acknowledged);
  EXPECT_FALSE(events[0].problem);

  EXPECT_EQ(2, events[1].number);
  EXPECT_EQ(11, events[1].line);
  EXPECT_EQ((EventProblem{12, "'31/02/1999' is not a valid date"}), events[1].problem);
  EXPECT_EQ("Bad date", events[1].message);
  EXPECT_TRUE(events[1].weekly);
  EXPECT_TRUE(events[1].acknowledged);

  EXPECT_EQ(EncodeDate(1999, 6, 5), events[2].due_date);
  EXPECT_EQ(10, events[2].warn_days);
  EXPECT_TRUE(events[2].monthly && events[2].yearly);
  EXPECT_EQ(std::nullopt, events[2].kind());
}

TEST_F(EventStoreTest, AddCreatesTheFileAndAppendsAfterEveryLine) {
  EXPECT_EQ(1, store_.Add(Full()));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);

  WriteEventFile(path_, Join({ReadEventFile(path_), {"stray", kSeparator}}));
  EventChange weekly = Full("Meeting");
  weekly.kind = EventKind::kWeekly;
  weekly.acknowledged = true;
  // The separator left at the end starts a record cut short by the new one.
  EXPECT_EQ(3, store_.Add(weekly));
  EXPECT_EQ(Join({Rec("20/06/1999", "7", "single"),
                  {"stray", kSeparator},
                  Rec("20/06/1999", "7", "weekly", true, "Meeting")}),
            ReadEventFile(path_));
}

TEST_F(EventStoreTest, AFieldThatFailsValidationWritesNothing) {
  EventChange bad = Full(kSeparator);
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) +
                " the message cannot be the separator line of twenty asterisks",
            ErrorOf([&] { store_.Add(bad); }));
  bad = Full();
  bad.due_date = EncodeDate(50, 1, 1);
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) +
                " '0050-01-01' cannot be stored: the event file reads a year below 100 as one "
                "of the current century",
            ErrorOf([&] { store_.Add(bad); }));
  bad = Full();
  bad.kind.reset();
  EXPECT_EQ(
      Kind(Error::Kind::kInvalidInput) + " add needs a date, warning days, a kind and a message",
      ErrorOf([&] { store_.Add(bad); }));
  EXPECT_FALSE(EventFileExists(path_));
}

TEST_F(EventStoreTest, EditChangesOnlyTheGivenFields) {
  WriteEventFile(path_, Join({Rec("20/06/1999", "7", "single"), Rec("01/07/1999", "1", "yearly")}));
  EventChange change;
  change.kind = EventKind::kMonthly;
  change.acknowledged = true;
  store_.Edit(2, change);
  EXPECT_EQ(Join({Rec("20/06/1999", "7", "single"), Rec("01/07/1999", "1", "monthly", true)}),
            ReadEventFile(path_));
}

TEST_F(EventStoreTest, EditAndRemoveNameWhatTheyCannotDo) {
  WriteEventFile(path_, Join({Rec("20/06/1999", "7", "single"), {kSeparator, "01/07/1999"}}));
  const std::vector<std::string> before = ReadEventFile(path_);
  EventChange change;
  change.warn_days = 3;
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) + " there is no event 3; " + path_ + " holds 2 events",
            ErrorOf([&] { store_.Edit(3, change); }));
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) + " there is no event 0; " + path_ + " holds 2 events",
            ErrorOf([&] { store_.Remove(0); }));
  EXPECT_EQ(Kind(Error::Kind::kOther) + " " + path_ +
                ":10: event 2 has only 2 of its 9 lines; mend it with export and import",
            ErrorOf([&] { store_.Edit(2, change); }));
  EXPECT_EQ(before, ReadEventFile(path_));
}

TEST_F(EventStoreTest, RemoveTakesOnlyTheRecordsOwnLines) {
  const auto kept = Rec("01/07/1999", "1", "yearly");
  WriteEventFile(path_, Join({{"stray"}, Rec("20/06/1999", "7", "single"), {"x"}, kept}));
  store_.Remove(1);
  EXPECT_EQ(Join({{"stray", "x"}, kept}), ReadEventFile(path_));
}

TEST_F(EventStoreTest, ChangesWaitForNoLockAndLeaveTheFile) {
  WriteEventFile(path_, Rec("20/06/1999", "7", "single"));
  const std::string before = test::ReadBytes(path_);
  EventFile held(path_);
  EventChange change;
  change.warn_days = 1;
  const std::string locked = Kind(Error::Kind::kLockHeld) + " Cannot open file " + path_;
  EXPECT_EQ(locked, ErrorOf([&] { store_.Add(Full()); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Edit(1, change); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Remove(1); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Import(test::CopyOf(Rec("01/01/2000", "1", ""))); }));
  EXPECT_EQ(before, test::ReadBytes(path_));
}

TEST_F(EventStoreTest, ReadsOfAMissingFileSayWhy) {
  try {
    store_.List();
    FAIL() << "listed a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
    EXPECT_EQ(ENOENT, e.error_number());
  }
}

TEST_F(EventStoreTest, ImportWritesNothingUnlessEveryLineIsValid) {
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) + " 1 problem; nothing written",
            ErrorOf([&] { store_.Import(test::CopyOf(Rec("31/02/1999", "1", "single"))); }));
  EXPECT_FALSE(EventFileExists(path_));
  const auto lines = Join({Rec("20/06/1999", "7", "single"), Rec("5/6", "0", "")});
  EXPECT_EQ(2, store_.Import(test::CopyOf(lines)));
  EXPECT_EQ(lines, ReadEventFile(path_));
}

}  // namespace
}  // namespace brimday
