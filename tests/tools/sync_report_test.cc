// What brimday-events sync says once a sync has ended: every line starts
// with the program's own words, whatever the names a server gave hold.
#include <gtest/gtest.h>

#include <string>

#include "sync/sync_engine.h"
#include "tools/sync_commands.h"

namespace brimday {
namespace {

TEST(SyncReport, EachLineIsTheProgramsOwn) {
  SyncResult r;
  r.ok = true;
  r.added_here = 2;
  r.changed_there = 1;
  // As an older program stored them: their dates already written.
  r.conflicts = {
      SyncNote::Worded(
          "Dentist\nlast sync: never, 20/06/2099: changed on both sides; both versions kept"),
      SyncNote::Worded("\xE2\x80\xAE"
                       "Gym, 21/06/2099: removed here, changed on the server")};
  r.not_representable = {{"/cal/a.ics", std::nullopt, "every 2 weeks"}};
  r.not_sent = {SyncNote::Worded("Rent, 01/07/2099: marked as more than one kind")};
  r.unread = {"/cal/b.ics: the server did not give it"};
  EXPECT_EQ(
      "synced with cal.example.org: 2 added here; 1 changed on the server\n"
      "conflict: Dentist\\nlast sync: never, 20/06/2099: changed on both sides; both versions "
      "kept\n"
      "conflict: \\u202EGym, 21/06/2099: removed here, changed on the server\n"
      "1 event on the server Brimday cannot keep, left there untouched (brimday-events sync "
      "status names them)\n"
      "1 event of the file the server cannot be given, kept here only (brimday-events sync "
      "status names them)\n"
      "1 event on the server could not be read; nothing changed for it, and the next sync tries "
      "again (brimday-events sync status names them)\n",
      SyncReport("cal.example.org", r));

  r = SyncResult();
  r.ok = true;
  r.unread = {"/cal/b.ics: the server did not give it", "/cal/c.ics: no calendar data"};
  EXPECT_EQ(
      "synced with cal.example.org: nothing changed\n"
      "2 events on the server could not be read; nothing changed for them, and the next sync "
      "tries again (brimday-events sync status names them)\n",
      SyncReport("cal.example.org", r));
}

}  // namespace
}  // namespace brimday
