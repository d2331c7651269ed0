// The event store on files in a fresh folder, today being 14 June 1999.

#include "events/event_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::Join;
using test::ReadEventFile;
using test::Rec;
using test::WriteEventFile;

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and no event
// file until it writes or adds one.
class EventStoreTest : public ::testing::Test {
 protected:
  // The error a change raises, as "<kind> <message>"; "" when it goes through.
  template <typename F>
  static std::string ErrorOf(F change) {
    // The kind goes in front of the message so that one comparison checks both. The empty string
    // for success cannot equal an expected error, so a change that wrongly goes through fails the
    // test as well.
    try {
      change();
      return "";
    } catch (const Error& e) {
      return std::to_string(static_cast<int>(e.kind())) + " " + e.what();
    }
  }
  // Must write the number just as ErrorOf does, or no expected text would match.
  static std::string Kind(Error::Kind kind) { return std::to_string(static_cast<int>(kind)); }

  // Sets the four fields that Add insists on and leaves acknowledged unset. The stored result
  // equals Rec("20/06/1999", "7", "single"), which the tests compare with, so the values here and
  // there have to change together.
  static EventChange Full(const char* message = "Dentist") {
    EventChange change;
    change.due_date = EncodeDate(1999, 6, 20);
    change.warn_days = 7;
    change.kind = EventKind::kOnce;
    change.message = message;
    return change;
  }

  // The order of these members matters: they are built from top to bottom, path_ asks dir_ for its
  // name, and store_ takes path_.
  test::TempDir dir_;
  const std::string path_ = dir_.File("Events.Dat");
  // Today comes in as a function, which lets the tests pin it; the default settings keep the store
  // apart from the locale of the machine.
  EventStore store_{path_, DateSettings(), [] { return Ymd{1999, 6, 14}; }};
};

TEST_F(EventStoreTest, ListReadsEveryRecordInFileOrderWithoutTheLock) {
  WriteEventFile(path_, Join({{"stray"},
                              Rec("20/06/1999", "7", "single"),
                              Rec("31/02/1999", "2", "weekly", true, "Bad date"),
                              Rec("5/6/99", "$A", "monthly+yearly", false, "Rent")}));
  // Holds the lock to the end of the test. List must work all the same, while a change would fail
  // with kLockHeld.
  EventFile held(path_);  // as a running check holds it
  const std::vector<Event> events = store_.List();
  ASSERT_EQ(3u, events.size());

  EXPECT_EQ(1, events[0].number);
  EXPECT_EQ(2, events[0].line);
  EXPECT_EQ(EncodeDate(1999, 6, 20), events[0].due_date);
  EXPECT_EQ(7, events[0].warn_days);
  EXPECT_EQ("Dentist", events[0].message);
  EXPECT_EQ(EventKind::kOnce, OneKind(events[0].flags));
  EXPECT_FALSE(events[0].flags.acknowledged);
  EXPECT_FALSE(events[0].problem);

  EXPECT_EQ(2, events[1].number);
  EXPECT_EQ(11, events[1].line);
  // A bad date marks the event without ending the listing: its message and flags are still filled
  // in, and the record after it is read as usual.
  EXPECT_EQ((EventProblem{12, "'31/02/1999' is not a valid date"}), events[1].problem);
  EXPECT_EQ("Bad date", events[1].message);
  EXPECT_TRUE(events[1].flags.weekly);
  EXPECT_TRUE(events[1].flags.acknowledged);

  // The file's dates are day first, so "5/6/99" is 5 June, and with today in 1999 the year 99 is
  // 1999.
  EXPECT_EQ(EncodeDate(1999, 6, 5), events[2].due_date);
  // "$A" is a hexadecimal number, which the file's number fields accept.
  EXPECT_EQ(10, events[2].warn_days);
  EXPECT_TRUE(events[2].flags.monthly && events[2].flags.yearly);
  // Two kinds at once have no single answer, so OneKind gives nothing instead of picking one.
  EXPECT_EQ(std::nullopt, OneKind(events[2].flags));
}

TEST_F(EventStoreTest, AddCreatesTheFileAndAppendsAfterEveryLine) {
  EXPECT_EQ(1, store_.Add(Full()));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  // A new file is readable and writable by its owner alone.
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

TEST_F(EventStoreTest, AddAppendsToAnyTextKeepingEveryByteBeforeAndAfterIt) {
  // Builds the exact bytes of a file, each line scrambled and ended by CR LF, so the test can
  // compare bytes and not just lines.
  auto stored = [](const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += ScrambleLine(line) + "\r\n";
    return bytes;
  };
  const std::string added = stored(Rec("20/06/1999", "7", "single"));
  // The length is given because the text starts with a zero byte: built from the pointer alone,
  // the string would be empty.
  const std::string tail("\0kept\xff\n", 7);
  static const struct {
    const char* what;
    std::string before;  // the file's bytes
    // Adding also puts the line breaks before the record in order: three bare line feeds become
    // three CR LF pairs, and a last line without a break gets one. Empty or stray lines are no
    // records, so the new one is still number 1.
    std::string after;   // without the added record, which follows it
    std::string tail;    // after the added record
    int number;
  } cases[] = {
      {"empty", "", "", "", 1},
      {"bare line feeds, empty lines", "\n\n\n", "\r\n\r\n\r\n", "", 1},
      {"no final break", ScrambleLine("stray"), ScrambleLine("stray") + "\r\n", "", 1},
      {"text ending at a zero byte",
       stored(Rec("21/06/1999", "1", "weekly")) + tail,
       stored(Rec("21/06/1999", "1", "weekly")), tail, 2},
  };
  for (const auto& c : cases) {
    test::WriteBytes(path_, c.before);
    EXPECT_EQ(c.number, store_.Add(Full())) << c.what;
    // In the last row the text ends at the zero byte, so the record goes in front of that byte and
    // what follows is kept as it was.
    EXPECT_EQ(c.after + added + c.tail, test::ReadBytes(path_)) << c.what;
  }
}

TEST_F(EventStoreTest, AFieldThatFailsValidationWritesNothing) {
  // The separator line is what starts a record, so a message equal to it would split its own
  // record in two when read back.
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
  // None of the three refusals may create the file: the fields are checked before anything is
  // written.
  EXPECT_FALSE(EventFileExists(path_));
}

TEST_F(EventStoreTest, EditChangesOnlyTheGivenFields) {
  WriteEventFile(path_, Join({Rec("20/06/1999", "7", "single"), Rec("01/07/1999", "1", "yearly")}));
  EventChange change;
  change.kind = EventKind::kMonthly;
  change.acknowledged = true;
  // The date, the warning days and the message are not set in the change, so they keep their
  // stored text, and so does the first record.
  store_.Edit(2, change);
  EXPECT_EQ(Join({Rec("20/06/1999", "7", "single"), Rec("01/07/1999", "1", "monthly", true)}),
            ReadEventFile(path_));
}

TEST_F(EventStoreTest, EditAndRemoveNameWhatTheyCannotDo) {
  // The second record stops after its separator and date. It still counts as an event, hence
  // "holds 2 events", but it has no line where the warning days could go.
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
  // "x" comes after the ninth line of the record and does not belong to it, so it stays, as does
  // "stray" before it.
  store_.Remove(1);
  EXPECT_EQ(Join({{"stray", "x"}, kept}), ReadEventFile(path_));
}

TEST(FindSameEvent, FindsTheRecordByItsLinesWhereverItMoved) {
  const auto a = Rec("20/06/1999", "7", "single", false, "A");
  const auto b = Rec("21/06/1999", "1", "weekly", false, "B");
  // Only the date differs, moved on by a week, as a check would do. That is enough to make it
  // another record, since all its lines are compared.
  const auto b_moved_on = Rec("28/06/1999", "1", "weekly", false, "B");
  const auto c = Rec("22/06/1999", "0", "single", false, "C");
  const WorkingCopy as_read = test::CopyOf(Join({a, b, a}));
  // number counts in the copy as read, found in the lines as they are now, and 0 means no match.
  // In A, B, A event 3 is the second A: it is found at 3 while that still holds the same lines,
  // and otherwise at the first match, 1.
  static const struct {
    const char* what;
    std::vector<std::string> now;
    int number;
    int found;
  } cases[] = {
      {"unchanged", Join({a, b, a}), 2, 2},
      {"a record added before it", Join({c, a, b, a}), 2, 3},
      {"lines added before every record", Join({{"stray"}, a, b, a}), 2, 2},
      {"the one removed before it", Join({b, a}), 2, 1},
      {"changed by a check", Join({a, b_moved_on, a}), 2, 0},
      {"removed", Join({a, a}), 2, 0},
      {"the same lines twice: the same number first", Join({a, b, a}), 3, 3},
      {"the same lines twice, the second gone", Join({a, b}), 3, 1},
      {"no such event", Join({a, b, a}), 4, 0},
      {"no event 0", Join({a, b, a}), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.found, FindSameEvent(as_read, c.number, test::CopyOf(c.now))) << c.what;
  }
}

TEST_F(EventStoreTest, ChangesAsReadGoToTheChosenRecordAndSayWhetherTheFileChanged) {
  const auto a = Rec("20/06/1999", "7", "single", false, "A");
  const auto b = Rec("21/06/1999", "1", "weekly", false, "B");
  const auto c = Rec("22/06/1999", "0", "single", false, "C");
  WriteEventFile(path_, Join({a, b}));
  // This copy stays at A, B while the file moves on, like a window that has not read it again.
  const WorkingCopy as_read = store_.Read();
  EventChange change;
  change.message = "B changed";
  ChangeAsRead result = store_.Edit(as_read, 2, change);
  EXPECT_EQ(2, result.number);
  // file_changed tells whether the file differed from the copy before the call; the call's own
  // change does not count.
  EXPECT_FALSE(result.file_changed);

  // Another program adds C first: the window's B is now event 3.
  WriteEventFile(path_, Join({c, a, b}));
  const WorkingCopy before_c = store_.Read();
  result = store_.Edit(as_read, 2, change);
  EXPECT_EQ(3, result.number);
  EXPECT_TRUE(result.file_changed);
  EXPECT_EQ(Join({c, a, Rec("21/06/1999", "1", "weekly", false, "B changed")}),
            ReadEventFile(path_));

  // B is no longer as read: nothing is written.
  const std::string bytes = test::ReadBytes(path_);
  // The copy still says "B" where the file now says "B changed", so no record matches, and 0 is
  // returned instead of an error.
  EXPECT_EQ(0, store_.Edit(as_read, 2, change).number);
  EXPECT_EQ(0, store_.Remove(as_read, 2).number);
  EXPECT_EQ(bytes, test::ReadBytes(path_));

  // Event 2 of this copy is A, which is still second in the file. Only B's message has changed
  // since the copy was read, so the removal goes ahead and file_changed is true.
  result = store_.Remove(before_c, 2);
  EXPECT_EQ(2, result.number);
  EXPECT_TRUE(result.file_changed);
  EXPECT_EQ(Join({c, Rec("21/06/1999", "1", "weekly", false, "B changed")}), ReadEventFile(path_));

  const WorkingCopy now = store_.Read();
  result = store_.Add(now, Full("D"));
  EXPECT_EQ(3, result.number);
  EXPECT_FALSE(result.file_changed);
  // The same copy is used twice, and the first Add has changed the file since. Adding needs no
  // record to match, so it goes through and only reports the difference.
  result = store_.Add(now, Full("E"));
  EXPECT_EQ(4, result.number);
  EXPECT_TRUE(result.file_changed);
}

// A change reports the record's lines as it found and left them; Put and
// Insert give them back, the record found by its content.
TEST_F(EventStoreTest, AChangeIsTakenBackWithTheLinesItReports) {
  const auto a = Rec("20/06/1999", "7", "single", false, "A");
  // This date does not exist, the warning days are no number and there are two kinds, so no
  // EventChange could write the record again. Only its raw lines can bring it back.
  const auto b = Rec("31/02/1999", "x", "weekly+monthly", false, "B odd");
  const auto c = Rec("22/06/1999", "0", "single", false, "C");
  WriteEventFile(path_, Join({{"stray"}, a, b, c}));
  const std::string original = test::ReadBytes(path_);
  EventChange change;
  change.message = "B mended";
  change.warn_days = 2;
  const ChangeAsRead edited = store_.Edit(store_.Read(), 2, change);
  EXPECT_EQ(b, edited.lines_before);
  EXPECT_EQ(ReadEventFile(path_), Join({{"stray"}, a, edited.lines_after, c}));
  // The lines no one could type come back as they were.
  EXPECT_EQ(2, store_.Put(test::CopyOf(edited.lines_after), 1, edited.lines_before).number);
  // Compared byte by byte, so the stray line and the records on either side have to survive both
  // changes untouched.
  EXPECT_EQ(original, test::ReadBytes(path_));

  const ChangeAsRead removed = store_.Remove(store_.Read(), 2);
  EXPECT_EQ(b, removed.lines_before);
  EXPECT_TRUE(removed.lines_after.empty());
  // Back before the record that followed it; after every line when that is
  // gone.
  ChangeAsRead inserted = store_.Insert(test::CopyOf(c), 1, removed.lines_before);
  // C is the record that followed the removed one and serves as the anchor: B goes in before it
  // and is number 2 again.
  EXPECT_EQ(2, inserted.number);
  EXPECT_EQ(original, test::ReadBytes(path_));
  store_.Remove(store_.Read(), 2);
  WriteEventFile(path_, Join({{"stray"}, a}));
  inserted = store_.Insert(test::CopyOf(c), 1, removed.lines_before);
  // With C gone, B goes after the last line, and as only A is left before it, it is number 2 here
  // too.
  EXPECT_EQ(2, inserted.number);
  EXPECT_EQ(Join({{"stray"}, a, b}), ReadEventFile(path_));

  // A record changed since is not found: nothing is written.
  const std::string bytes = test::ReadBytes(path_);
  // Put looks for the lines as the edit left them, "B mended", but the file holds the odd B again,
  // so nothing matches.
  EXPECT_EQ(0, store_.Put(test::CopyOf(edited.lines_after), 1, edited.lines_before).number);
  EXPECT_EQ(bytes, test::ReadBytes(path_));
}

TEST_F(EventStoreTest, ChangesWaitForNoLockAndLeaveTheFile) {
  WriteEventFile(path_, Rec("20/06/1999", "7", "single"));
  const std::string before = test::ReadBytes(path_);
  // Held to the end of the test, so each change below meets a locked file and must fail at once
  // instead of waiting.
  EventFile held(path_);
  EventChange change;
  change.warn_days = 1;
  const std::string locked = Kind(Error::Kind::kLockHeld) + " Cannot open file " + path_;
  EXPECT_EQ(locked, ErrorOf([&] { store_.Add(Full()); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Edit(1, change); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Remove(1); }));
  // Read takes no lock, so a copy can be had while another holds the file; only the changes made
  // from it are refused.
  const WorkingCopy as_read = store_.Read();
  EXPECT_EQ(locked, ErrorOf([&] { store_.Add(as_read, Full()); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Edit(as_read, 1, change); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Remove(as_read, 1); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.Import(test::CopyOf(Rec("01/01/2000", "1", ""))); }));
  EXPECT_EQ(locked, ErrorOf([&] { store_.ReplaceIfUnchanged(as_read, test::CopyOf({})); }));
  EXPECT_EQ(before, test::ReadBytes(path_));
}

TEST_F(EventStoreTest, ReadsOfAMissingFileSayWhy) {
  try {
    store_.List();
    FAIL() << "listed a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(Error::Kind::kCannotOpen, e.kind());
    // The system's error number travels with the error, which lets a caller tell a missing file
    // from one that cannot be opened for another reason.
    EXPECT_EQ(ENOENT, e.error_number());
  }
}

TEST_F(EventStoreTest, ImportWritesNothingUnlessEveryLineIsValid) {
  EXPECT_EQ(Kind(Error::Kind::kInvalidInput) + " 1 problem; nothing written",
            ErrorOf([&] { store_.Import(test::CopyOf(Rec("31/02/1999", "1", "single"))); }));
  // The lines are checked before the file is created, so a refused import does not leave an empty
  // one behind.
  EXPECT_FALSE(EventFileExists(path_));
  // Import accepts more than Add does: a date without a year and a record with no kind are both
  // valid lines.
  const auto lines = Join({Rec("20/06/1999", "7", "single"), Rec("5/6", "0", "")});
  EXPECT_EQ(2, store_.Import(test::CopyOf(lines)));
  EXPECT_EQ(lines, ReadEventFile(path_));
}

TEST_F(EventStoreTest, ReplaceIfUnchangedReplacesOnlyTheFileAsItWasRead) {
  const auto first = Rec("20/06/1999", "7", "single");
  const auto second = Join({first, Rec("21/06/1999", "1", "weekly", false, "Gym")});
  // A missing file is read as no lines, and created.
  EXPECT_TRUE(store_.ReplaceIfUnchanged(WorkingCopy::NoLines(), test::CopyOf(first)));
  EXPECT_EQ(first, ReadEventFile(path_));
  struct stat st;
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // Changed since it was read: nothing written, not even over the same
  // lines with another final line break.
  const WorkingCopy as_read = store_.Read();
  // Stands in for another program writing between the read and the replace.
  store_.Add(Full("Changed meanwhile"));
  const std::string changed = test::ReadBytes(path_);
  EXPECT_FALSE(store_.ReplaceIfUnchanged(as_read, test::CopyOf(second)));
  EXPECT_EQ(changed, test::ReadBytes(path_));
  WorkingCopy no_break = test::CopyOf(first);
  no_break.SetLines(first, false);
  EXPECT_FALSE(store_.ReplaceIfUnchanged(no_break, test::CopyOf(second)));
  EXPECT_EQ(changed, test::ReadBytes(path_));
  // As read: replaced.
  EXPECT_TRUE(store_.ReplaceIfUnchanged(store_.Read(), test::CopyOf(second)));
  EXPECT_EQ(second, ReadEventFile(path_));
}

TEST_F(EventStoreTest, ReplaceIfUnchangedLeavesTheFileWhenALineCannotBeStored) {
  WriteEventFile(path_, Rec("20/06/1999", "7", "single"));
  const std::string before = test::ReadBytes(path_);
  const WorkingCopy as_read = store_.Read();
  EXPECT_EQ(Kind(Error::Kind::kUnstorableLine) +
                " Line 2 cannot be stored in the event file: its scrambled form holds a line "
                "break or a zero byte",
            ErrorOf([&] {
              store_.ReplaceIfUnchanged(as_read, test::CopyOf({"x", test::UnstorableLine()}));
            }));
  EXPECT_EQ(before, test::ReadBytes(path_));
  // A file the call would have created is not left behind empty.
  ASSERT_EQ(0, ::unlink(path_.c_str()));
  // NoLines stands for a missing file, so the comparison passes and the call gets as far as the
  // line it cannot store.
  EXPECT_NE("", ErrorOf([&] {
    store_.ReplaceIfUnchanged(WorkingCopy::NoLines(), test::CopyOf({test::UnstorableLine()}));
  }));
  EXPECT_FALSE(EventFileExists(path_));
}

}  // namespace
}  // namespace brimday
