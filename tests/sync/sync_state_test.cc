// The sync state's and the last result's text, pinned by hand-written
// files (tests/sync/fixtures): what a state written by this version holds,
// read back field by field and written again byte for byte; a state of the
// version before read as it was.

#include "sync/sync_state.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "tests/common/event_test_util.h"
#include "tests/sync/sync_test_util.h"

namespace brimday {
namespace {

std::string Fixture(const char* name) {
  return test::ReadBytes(std::string(BRIMDAY_FIXTURES) + "/" + name);
}

TEST(SyncStateTest, AStateOfTheVersionBeforeReadsFieldByField) {
  const std::string text = Fixture("sync-state-v1.state");
  const SyncState state = ReadSyncState(text, "state");
  EXPECT_EQ("/home/ann/.local/share/brimday/Events.Dat", state.event_file);
  EXPECT_EQ("/ann/calendar/", state.collection);
  EXPECT_EQ("http://radicale.org/ns/sync/5d3f9e", state.token);
  ASSERT_EQ(3u, state.events.size());
  const PairedEvent& dentist = state.events[0];
  EXPECT_EQ("/ann/calendar/brimday-once-20261220-0eab196544712d8c.ics", dentist.href);
  EXPECT_EQ("\"1a2b\"", dentist.etag);
  EXPECT_EQ("brimday-once-20261220-0eab196544712d8c", dentist.uid);
  EXPECT_EQ(EncodeDate(2026, 12, 20), dentist.fields.due_date);
  EXPECT_EQ(7, dentist.fields.warn_days);
  EXPECT_EQ(EventKind::kOnce, dentist.fields.kind);
  EXPECT_FALSE(dentist.fields.acknowledged);
  EXPECT_EQ("Dentist, Dr Wei\xc3\x9f", dentist.fields.message);
  EXPECT_EQ(-2, state.events[1].fields.warn_days);
  EXPECT_EQ(EventKind::kYearly, state.events[1].fields.kind);
  EXPECT_TRUE(state.events[1].fields.acknowledged);
  EXPECT_EQ("Ann's birthday", state.events[1].fields.message);
  // An empty ETag and UID; a message in the old character set, byte for byte.
  EXPECT_EQ("", state.events[2].etag);
  EXPECT_EQ("", state.events[2].uid);
  EXPECT_EQ(EventKind::kWeekly, state.events[2].fields.kind);
  EXPECT_EQ("Caf\xe9%", state.events[2].fields.message);
  ASSERT_EQ(1u, state.skipped.size());
  EXPECT_EQ("/ann/calendar/bins.ics", state.skipped[0].href);
  EXPECT_EQ("W/\"e5f6\"", state.skipped[0].etag);
  EXPECT_EQ("bins", state.skipped[0].uid);
  EXPECT_EQ("Bins", state.skipped[0].summary);
  EXPECT_EQ("every 2 weeks", state.skipped[0].reason);
  ASSERT_EQ(1u, state.conflicts.size());
  EXPECT_EQ(SyncNote::Worded("Rent, 01/07/2026: changed on both sides; both versions kept"),
            state.conflicts[0]);
  // Nothing of what only this version records.
  EXPECT_TRUE(state.sending.empty());
  EXPECT_EQ(0, state.seen.day);
  EXPECT_FALSE(state.file_save);
  // Its first lines tell nothing that would let a sync stop early.
  EXPECT_FALSE(ReadSyncStateHead(text, "state"));
}

TEST(SyncStateTest, AStateOfVersionTwoReadsFieldByFieldAndWritesBackAsThisVersion) {
  const std::string text = Fixture("sync-state-v2.state");
  const SyncState state = ReadSyncState(text, "state");
  ASSERT_EQ(3u, state.events.size());
  EXPECT_EQ("Caf\xe9%", state.events[2].fields.message);
  EXPECT_EQ(1u, state.skipped.size());
  EXPECT_EQ(1u, state.conflicts.size());
  EXPECT_EQ(EncodeDate(2026, 12, 10), state.seen.day);
  EXPECT_EQ("2049:131075:4096:1765360000.5:1765360000.5", state.seen.stamp);
  EXPECT_EQ(0x0123456789abcdefull, state.seen.fingerprint);
  ASSERT_EQ(2u, state.sending.size());
  EXPECT_EQ("/ann/calendar/phone-1.ics", state.sending[0].href);
  EXPECT_FALSE(state.sending[0].create);
  EXPECT_FALSE(state.sending[0].fields.acknowledged);
  EXPECT_TRUE(state.sending[1].create);
  EXPECT_EQ("brimday-once-20261224-1", state.sending[1].uid);
  EXPECT_EQ("Presents", state.sending[1].fields.message);
  ASSERT_TRUE(state.file_save);
  EXPECT_EQ(0x1111111111111111ull, state.file_save->before);
  EXPECT_EQ(0x2222222222222222ull, state.file_save->after);
  ASSERT_EQ(1u, state.file_save->put_in.size());
  EXPECT_EQ("Ann's birthday", state.file_save->put_in[0].message);
  ASSERT_EQ(1u, state.file_save->taken_out.size());
  EXPECT_EQ(EncodeDate(2026, 12, 24), state.file_save->taken_out[0].due_date);
  // Byte for byte, but for the version: versions 3 and 4 only add to what
  // a skipped resource and a conflict may hold.
  std::string written = text;
  written.replace(0, written.find('\n'), "brimday-sync-state 4");
  EXPECT_EQ(written, WriteSyncState(state));

  // The head alone, also from the state's first lines only; the listing is
  // the FNV-1a hash of the hrefs and ETags the state knows.
  const std::string head_lines = text.substr(0, text.find("\nevent ") + 1);
  const std::optional<SyncStateHead> head = ReadSyncStateHead(head_lines, "state");
  ASSERT_TRUE(head);
  EXPECT_EQ("/ann/calendar/", head->collection);
  EXPECT_EQ("http://radicale.org/ns/sync/5d3f9e", head->token);
  EXPECT_EQ(state.seen, head->seen);
  EXPECT_FALSE(head->settled);
  EXPECT_EQ(0x645b77527018ff2dull, head->listing);
}

TEST(SyncStateTest, TheLastResultReadsFieldByFieldAndWritesBackByteForByte) {
  const std::string text = Fixture("last-result-v1.result");
  const SyncResult r = ReadSyncResult(text, "last-result");
  EXPECT_EQ(1773144000, r.finished);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ("cannot reach dav.example.org: Couldn't connect to server", r.error);
  EXPECT_EQ(1, r.added_here);
  EXPECT_EQ(2, r.changed_here);
  EXPECT_EQ(3, r.removed_here);
  EXPECT_EQ(4, r.added_there);
  EXPECT_EQ(5, r.changed_there);
  EXPECT_EQ(6, r.removed_there);
  EXPECT_EQ(17, r.requests);
  // An older program's notes, their dates written as then: whole texts.
  EXPECT_EQ(std::vector<SyncNote>{SyncNote::Worded(
                "Rent, 01/07/2026: changed on both sides; both versions kept")},
            r.conflicts);
  EXPECT_EQ(std::vector<SyncNote>{SyncNote::Worded("/ann/calendar/bins.ics (Bins): every 2 weeks")},
            r.not_representable);
  EXPECT_EQ(std::vector<SyncNote>{SyncNote::Worded(
                "Two kinds, 01/04/2026: marked as more than one kind, or as none")},
            r.not_sent);
  // Written back as this version, each note as it was.
  const std::string head = "brimday-sync-result 1\n";
  ASSERT_EQ(0u, text.rfind(head, 0));
  EXPECT_EQ("brimday-sync-result 2\n" + text.substr(head.size()), WriteSyncResult(r));
  EXPECT_EQ(WriteSyncResult(r), WriteSyncResult(ReadSyncResult(WriteSyncResult(r), "x")));
}

// A note's date is kept as a date, yyyy-mm-dd whatever the locale, apart
// from its name and why; a note with neither date nor why is one word, as
// an older program wrote every note. Damaged dates are refused.
TEST(SyncStateTest, TheLastResultKeepsANotesDateAsADate) {
  SyncResult r;
  r.finished = 1773144000;
  r.ok = true;
  r.conflicts = {{"Rent", EncodeDate(2026, 7, 1), "changed on both sides; both versions kept"}};
  r.not_representable = {{"/cal/bins.ics (Bins)", std::nullopt, "every 2 weeks"}};
  r.not_sent = {{"Bad date", std::nullopt, ""}};
  const std::string text = WriteSyncResult(r);
  EXPECT_NE(std::string::npos,
            text.find("\nconflict Rent 2026-07-01 changed%20on%20both%20sides;%20both%20versions%20kept\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("\nnot-representable /cal/bins.ics%20(Bins) - every%202%20weeks\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("\nnot-sent Bad%20date\n")) << text;
  const SyncResult back = ReadSyncResult(text, "last-result");
  EXPECT_EQ(r.conflicts, back.conflicts);
  EXPECT_EQ(r.not_representable, back.not_representable);
  EXPECT_EQ(r.not_sent, back.not_sent);
  DateSettings german;
  german.separator = '.';
  german.short_format = "%d.%m.%Y";
  EXPECT_EQ("Rent, 01.07.2026: changed on both sides; both versions kept",
            NoteText(back.conflicts[0], german));
  for (const char* damaged : {"2026-02-30", "2026-13-01", "01/07/2026", "x"}) {
    std::string bad = text;
    bad.replace(bad.find("2026-07-01"), 10, damaged);
    EXPECT_THROW(ReadSyncResult(bad, "last-result"), Error) << damaged;
  }
  // An older program's result has every note in one word.
  std::string old = text;
  old.replace(old.find(" 2\n"), 3, " 1\n");
  EXPECT_THROW(ReadSyncResult(old, "last-result"), Error);
}

TEST(SyncStateTest, DamagedTextIsRefusedWithWhereNeverReadAsNothing) {
  const std::string good = Fixture("sync-state-v1.state");
  static const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"no text", "", "state:1: the sync state is damaged"},
      {"another program's file", "hello\n", "state:1: the sync state is damaged"},
      {"a line cut short", good.substr(0, good.size() - 1), "state:10: the sync state is damaged"},
      {"the end line lost", good.substr(0, good.find("end ")),
       "state:9: the sync state is damaged"},
      {"a count that disagrees", good.substr(0, good.find("end ")) + "end 2 1 1\n",
       "state:10: the sync state is damaged"},
      {"text after the end", good + "event x\n", "state:11: the sync state is damaged"},
      {"an unknown line", good.substr(0, good.find("skipped")) + "moved x\n",
       "state:8: the sync state is damaged"},
      {"a bad date",
       "brimday-sync-state 1\nfile -\ncollection -\ntoken -\nevent /a - - 2026-02-30 1 once no "
       "x\nend 1 0 0\n",
       "state:5: the sync state is damaged"},
      {"a bad kind",
       "brimday-sync-state 1\nfile -\ncollection -\ntoken -\nevent /a - - 2026-02-03 1 daily no "
       "x\nend 1 0 0\n",
       "state:5: the sync state is damaged"},
      {"warning days out of range",
       "brimday-sync-state 1\nfile -\ncollection -\ntoken -\nevent /a - - 2026-02-03 2147483648 "
       "once no x\nend 1 0 0\n",
       "state:5: the sync state is damaged"},
      {"a count beyond any number",
       good.substr(0, good.find("end ")) + "end 9773144009773144000 1 1\n",
       "state:10: the sync state is damaged"},
      {"a raw space in a field",
       "brimday-sync-state 1\nfile -\ncollection -\ntoken a\tb\nend 0 0 0\n",
       "state:4: the sync state is damaged"},
      {"a newer version", "brimday-sync-state 5\n",
       "state was written by another version of Brimday (sync state version 5); this one reads "
       "version 4"},
      {"a head line missing",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nsettled yes\nlisting "
       "0000000000000000\nend 0 0 0 0 0 0\n",
       "state:5: the sync state is damaged"},
      {"a day seen without its fingerprint",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen 2026-03-10 - -\n",
       "state:5: the sync state is damaged"},
      {"a fingerprint that is no number",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen - - -\nsettled no\nlisting "
       "00000000000000zz\n",
       "state:7: the sync state is damaged"},
      {"a write in flight of no kind",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen - - -\nsettled no\nlisting "
       "0000000000000000\nsending /a maybe - 2026-02-03 1 once no x\nend 0 0 0 1 0 0\n",
       "state:8: the sync state is damaged"},
      {"what a save puts in without the save",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen - - -\nsettled no\nlisting "
       "0000000000000000\nput-in 2026-02-03 1 once no x\nend 0 0 0 0 1 0\n",
       "state:8: the sync state is damaged"},
      {"the writes in flight miscounted",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen - - -\nsettled no\nlisting "
       "0000000000000000\nsending /a no - 2026-02-03 1 once no x\nend 0 0 0 0 0 0\n",
       "state:9: the sync state is damaged"},
      {"the end line of the version before",
       "brimday-sync-state 2\nfile -\ncollection -\ntoken -\nseen - - -\nsettled yes\nlisting "
       "0000000000000000\nend 0 0 0\n",
       "state:8: the sync state is damaged"},
  };
  for (const auto& c : cases) {
    try {
      ReadSyncState(c.text, "state");
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(0u, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
    }
  }
}

TEST(SyncStateTest, AStateWrittenReadsBackTheSame) {
  const DateValue d_ = EncodeDate(2026, 3, 10);
  SyncState state;
  state.event_file = "/home/a b/Events.Dat";
  state.collection = "/cal/";
  state.token = "http://x/sync/1%2";
  state.events.push_back({"/cal/a b%.ics", "\"x y\"", "-",
                          test::Fields(d_, -3, EventKind::kYearly, "\x01\xff\r\n %-\x7f", true)});
  state.events.push_back({"/cal/-", "", "", test::Fields(d_ + 1, 0, EventKind::kOnce, "-")});
  state.skipped.push_back({"/cal/s.ics", "W/\"1\"", "u", "Bins", "every 2 weeks", {}});
  // The file's event kept apart from a resource changed into what it
  // cannot hold.
  state.skipped.push_back({"/cal/t.ics", "\"2\"", "v", "Gym", "every 2 weeks",
                           test::Fields(d_ + 7, 1, EventKind::kWeekly, "Gym")});
  const std::string text = WriteSyncState(state);
  const SyncState back = ReadSyncState(text, "state");
  EXPECT_EQ(text, WriteSyncState(back));
  ASSERT_EQ(2u, back.events.size());
  EXPECT_EQ(state.events[0].fields, back.events[0].fields);
  EXPECT_EQ("/cal/a b%.ics", back.events[0].href);
  EXPECT_EQ("-", back.events[0].uid);
  EXPECT_EQ("", back.events[1].etag);
  EXPECT_EQ("-", back.events[1].fields.message);
  EXPECT_EQ("every 2 weeks", back.skipped.at(0).reason);
  EXPECT_FALSE(back.skipped.at(0).kept);
  ASSERT_TRUE(back.skipped.at(1).kept);
  EXPECT_EQ(*state.skipped[1].kept, *back.skipped.at(1).kept);
  // One field a line, one line an entry: nothing in a field breaks a line.
  EXPECT_EQ(12, std::count(text.begin(), text.end(), '\n'));
}

TEST(SyncStateTest, EveryByteOfAFieldComesBack) {
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  for (const std::string& text : {every, std::string(), std::string("-"), std::string("%"),
                                  std::string(" - "), std::string("%2D")}) {
    const std::string field = EscapeField(text);
    EXPECT_EQ(std::string::npos, field.find_first_of(" \t\r\n")) << field;
    std::string back;
    ASSERT_TRUE(UnescapeField(field, back)) << field;
    EXPECT_EQ(text, back) << field;
  }
  std::string out;
  for (const char* bad : {"", "%", "%4", "%G1", "a b", "\xe9"}) {
    EXPECT_FALSE(UnescapeField(bad, out)) << bad;
  }
}

}  // namespace
}  // namespace brimday
