// The sync engine against a collection in memory: each kind of change on
// each side, removals, conflicts, resources it cannot hold, 412 races and
// what a quiet sync costs. Today is 10 March 2026 in UTC.

#include "sync/sync_engine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_changes.h"
#include "calendar/rule_step.h"
#include "calendar/vevent.h"
#include "eventfile/error.h"
#include "sync/sync_state.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"
#include "tests/sync/memory_collection.h"
#include "tests/sync/sync_test_util.h"

namespace brimday {
namespace {

using test::Describe;
using test::Fields;
using test::Text;
using test::Texts;
using test::Lines;
using test::Machine;
using test::PhoneEvent;

// One event file synced with a collection in memory, on a day the test
// moves.
struct Scene {
  // tokens: whether the collection offers sync-collection.
  explicit Scene(bool tokens = true) : server_(tokens) {}

  // The server's events, described and sorted.
  std::vector<std::string> Server(std::optional<DateValue> reading_day = std::nullopt) const {
    std::map<std::string, std::string> data;
    for (const auto& [href, r] : server_.resources()) data[href] = r.data;
    return test::ServerEvents(data, reading_day);
  }
  // The href of the one resource whose text holds text.
  std::string HrefHolding(const std::string& text) const {
    std::string found;
    for (const auto& [href, r] : server_.resources()) {
      if (r.data.find(text) != std::string::npos) {
        EXPECT_TRUE(found.empty()) << "two resources hold " << text;
        found = href;
      }
    }
    EXPECT_FALSE(found.empty()) << "no resource holds " << text;
    return found;
  }
  // Both sides hold exactly expected (described), and a sync now changes
  // nothing and costs one request.
  // The server is read from reading_day on (unset: as of long ago, each
  // resource from its start).
  void ExpectBoth(std::vector<std::string> expected, const std::string& what,
                  std::optional<DateValue> reading_day = std::nullopt) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(expected), Lines(a_.Events())) << what << ": the file";
    EXPECT_EQ(Lines(expected), Lines(Server(reading_day))) << what << ": the server";
    const std::string file = test::ReadBytes(a_.path());
    const int writes = server_.writes();
    const SyncResult quiet = a_.Sync();
    EXPECT_EQ(1, quiet.requests) << what;
    EXPECT_EQ(writes, server_.writes()) << what;
    EXPECT_EQ(file, test::ReadBytes(a_.path())) << what;
    EXPECT_TRUE(quiet.conflicts.empty()) << what;
  }

  // Members are built in the order declared: the time zone is set before a date or clock is used,
  // and dir_, server_ and day_ must stay above a_, which is built from them.
  test::TimeZoneGuard utc_{"UTC0"};
  test::TempDir dir_;
  test::MemoryCollection server_;
  DateValue day_ = test::FirstDay();
  // The machine gets the address of day_, so a test moves its today by assigning to day_; no new
  // machine is needed.
  Machine a_{dir_.path(), server_, &day_};
  // Stays at 10 March 2026 when a test moves day_, so dates counted from it keep their meaning.
  const DateValue d_ = test::FirstDay();
  // Ten days on is 20 March 2026, the date the expected conflict messages build on. With 7 warning
  // days it is not yet due for a warning on the first day.
  const SyncFields dentist_ = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  const SyncFields rent_ = Fields(d_ + 21, 2, EventKind::kMonthly, "Rent");
};

class SyncEngineTest : public ::testing::Test, protected Scene {};

TEST_F(SyncEngineTest, FirstSyncTakesEachSidesEventsToTheOther) {
  a_.Add(dentist_);
  a_.Add(rent_);
  const SyncFields birthday = Fields(d_ + 40, 3, EventKind::kYearly, "Ann's birthday");
  // The phone's resource has an href and a UID of its own, so nothing but the sync's own
  // bookkeeping can tie it to the file's event later.
  server_.Write("/cal/phone-1.ics", PhoneEvent(birthday, "phone-1@example.com"));

  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.ok);
  // "Here" counts what the sync did to the file and "there" what it did on the server: the
  // birthday comes in, Dentist and Rent go out.
  EXPECT_EQ(1, r.added_here);
  EXPECT_EQ(2, r.added_there);
  EXPECT_EQ(0, r.changed_here + r.changed_there + r.removed_here + r.removed_there);
  ExpectBoth({Describe(dentist_), Describe(rent_), Describe(birthday)}, "first sync");
  // The file's events go to the server under their UIDs, made new there.
  EXPECT_EQ(1u, server_.resources().count("/cal/" + EventUid(EventKind::kOnce, d_ + 10, "Dentist") +
                                          ".ics"));
}

TEST_F(SyncEngineTest, FirstSyncOfAnEmptyServerAndNoFileWritesNothing) {
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.ok);
  // With nothing to store, the sync must not leave an empty event file behind.
  EXPECT_FALSE(EventFileExists(a_.path()));
  EXPECT_TRUE(server_.resources().empty());
  EXPECT_EQ(2, r.requests);  // what the collection offers, then its changes
}

// Each kind of change made on one side reaches the other.
TEST_F(SyncEngineTest, AChangeOnEitherSideReachesTheOther) {
  static const struct {
    const char* what;
    std::function<void(SyncFields&)> change;
    // Whether the file's event is still known for the one synced: an event
    // changed in every field is one removed and one added.
    bool known_here;
  } cases[] = {
      {"date", [](SyncFields& f) { f.due_date += 5; }, true},
      {"warning days", [](SyncFields& f) { f.warn_days = 3; }, true},
      {"kind", [](SyncFields& f) { f.kind = EventKind::kYearly; }, true},
      {"message", [](SyncFields& f) { f.message = "Dentist, Dr Weiß"; }, true},
      {"acknowledged", [](SyncFields& f) { f.acknowledged = true; }, true},
      {"date and message",
       [](SyncFields& f) {
         // Date and message together are enough to lose the link to the synced event, although
         // kind and warning days stay the same. The rows above show that either one alone keeps
         // it.
         f.due_date += 1;
         f.message = "Dentist at 9";
       },
       false},
      {"all at once",
       [](SyncFields& f) {
         f.due_date += 1;
         f.warn_days = 0;
         f.kind = EventKind::kWeekly;
         f.message = "Gym";
         f.acknowledged = true;
       },
       false},
  };
  // Seven changes on two sides make 14 runs. Rent is in all of them unchanged, to show that a
  // change to one event does not touch its neighbour.
  for (const bool here : {true, false}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (here ? " changed here" : " changed there");
      test::TempDir dir;
      test::MemoryCollection server;
      Machine m(dir.path(), server, &day_);
      m.Add(dentist_);
      m.Add(rent_);
      m.Sync();
      SyncFields changed = dentist_;
      c.change(changed);
      if (here) {
        // Events are numbered from 1, and Dentist (20 March) comes before Rent (31 March).
        m.Edit(1, changed);
      } else {
        std::string href;
        for (const auto& [h, r] : server.resources()) {
          if (r.data.find("SUMMARY:Dentist") != std::string::npos) href = h;
        }
        // The whole resource is replaced, UID included, as another client might do. The event must
        // still count as changed and not as new, so it has to be recognised by its href.
        server.Write(href, PhoneEvent(changed, "phone-uid"));
      }
      const SyncResult r = m.Sync();
      // This split concerns changes made in the file alone. There an event has to be recognised by
      // its fields, so too large a change becomes a removal plus an addition; on the server the
      // href stays, and the same change counts as one change.
      if (here && !c.known_here) {
        EXPECT_EQ(1, r.removed_there) << what;
        EXPECT_EQ(1, r.added_there) << what;
      } else {
        EXPECT_EQ(here ? 1 : 0, r.changed_there) << what;
        EXPECT_EQ(here ? 0 : 1, r.changed_here) << what;
        EXPECT_EQ(0, r.added_here + r.added_there + r.removed_here + r.removed_there) << what;
      }
      EXPECT_TRUE(r.conflicts.empty()) << what;
      std::vector<std::string> expected = {Describe(changed), Describe(rent_)};
      std::sort(expected.begin(), expected.end());
      std::map<std::string, std::string> data;
      for (const auto& [h, res] : server.resources()) data[h] = res.data;
      EXPECT_EQ(Lines(expected), Lines(m.Events())) << what;
      EXPECT_EQ(Lines(expected), Lines(test::ServerEvents(data))) << what;
      // A second sync shows that the first recorded both sides as they now are: a stale record
      // would make the change travel again, or back.
      const SyncResult quiet = m.Sync();
      EXPECT_EQ(1, quiet.requests) << what;
      EXPECT_EQ(0, quiet.changed_here + quiet.changed_there) << what;
    }
  }
}

// A change made here to an event a phone made goes to the phone's resource
// as a change of what this program keeps of the event: everything else the
// phone wrote stays, and the resource is stamped as changed.
TEST_F(SyncEngineTest, AChangeToAPhonesEventKeepsAllElseThePhoneWrote) {
  static const struct {
    const char* what;
    std::function<void(SyncFields&)> change;
    bool new_version;  // its date or rule changed: SEQUENCE goes up
    // What of the phone's text goes: an alarm that would give other warning
    // days (its half an hour before the whole day is on the day before).
    const char* gone = "";
  } cases[] = {
      {"date", [](SyncFields& f) { f.due_date += 5; }, true},
      {"message", [](SyncFields& f) { f.message = "Dentist, Dr Weiß"; }, false},
      {"warning days", [](SyncFields& f) { f.warn_days = 4; }, false},
      {"no warning days", [](SyncFields& f) { f.warn_days = 0; }, false,
       "BEGIN:VALARM\nACTION:AUDIO\nTRIGGER:-PT30M\nEND:VALARM\n"},
      {"acknowledged", [](SyncFields& f) { f.acknowledged = true; }, false},
      {"kind", [](SyncFields& f) { f.kind = EventKind::kYearly; }, true},
      {"date and acknowledged",
       [](SyncFields& f) {
         f.due_date += 1;
         f.acknowledged = true;
       },
       true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    const std::string href = "/cal/phone-7.ics";
    server.Write(href, test::RichPhoneEvent(dentist_, "phone-7@example.com"));
    m.Sync();
    SyncFields changed = dentist_;
    c.change(changed);
    m.Edit(1, changed);
    const SyncResult r = m.Sync();
    EXPECT_EQ(1, r.changed_there) << c.what;
    EXPECT_EQ(0, r.added_there + r.removed_there) << c.what;
    ASSERT_EQ(1u, server.resources().size()) << c.what;
    const std::string& data = server.resources().at(href).data;
    EXPECT_EQ(c.gone, test::ExtrasMissing(data)) << c.what << "\n" << data;
    EXPECT_EQ("phone-7@example.com", test::IcsProperty(data, "UID")) << c.what;
    EXPECT_EQ("-//Example Corp.//Phone Calendar 7.1//EN", test::IcsProperty(data, "PRODID"))
        << c.what;
    EXPECT_EQ(c.new_version ? "3" : "2", test::IcsProperty(data, "SEQUENCE")) << c.what;
    EXPECT_EQ("20260310T120000Z", test::IcsProperty(data, "DTSTAMP")) << c.what;
    EXPECT_EQ("20260310T120000Z", test::IcsProperty(data, "LAST-MODIFIED")) << c.what;
    std::map<std::string, std::string> texts;
    for (const auto& [h, res] : server.resources()) texts[h] = res.data;
    EXPECT_EQ(Lines({Describe(changed)}), Lines(test::ServerEvents(texts))) << c.what;
    EXPECT_EQ(Lines({Describe(changed)}), Lines(m.Events())) << c.what;
    const SyncResult quiet = m.Sync();
    EXPECT_EQ(1, quiet.requests) << c.what;
    EXPECT_EQ(0, quiet.changed_here + quiet.changed_there) << c.what;
  }
}

// Where the phone's event can keep its own start, it does: a series keeps
// the day it began on while the check moves it on (and its year when it
// moves by days), and a meeting its time of day and time zone, unless that
// would put it on another day here.
TEST_F(SyncEngineTest, AChangedDateMovesAPhonesEventNoFurtherThanItMust) {
  static const struct {
    const char* what;
    const char* start;  // the phone's DTSTART and DTEND lines
    const char* end;
    const char* rule;  // its RRULE line, or ""
    int days_later;    // the file's new date, 0: the check moves it on
    const char* start_after;
    const char* end_after;  // "": none
  } cases[] = {
      {"a whole day", "DTSTART;VALUE=DATE:20260320", "DTEND;VALUE=DATE:20260321", "", 5,
       "DTSTART;VALUE=DATE:20260325", "DTEND;VALUE=DATE:20260326"},
      {"two whole days", "DTSTART;VALUE=DATE:20260320", "DTEND;VALUE=DATE:20260322", "", -3,
       "DTSTART;VALUE=DATE:20260317", "DTEND;VALUE=DATE:20260319"},
      {"a meeting", "DTSTART:20260320T100000Z", "DTEND:20260320T113000Z", "", 2,
       "DTSTART:20260322T100000Z", "DTEND:20260322T113000Z"},
      {"a meeting in its time zone", "DTSTART;TZID=Europe/Berlin:20260320T100000",
       "DTEND;TZID=Europe/Berlin:20260320T113000", "", 2,
       "DTSTART;TZID=Europe/Berlin:20260322T100000", "DTEND;TZID=Europe/Berlin:20260322T113000"},
      // 01:30 in Berlin is 00:30 here before the clocks go forward on the
      // 29th and 23:30 the day before after: a whole day, on its day here.
      {"a meeting across the clocks' change", "DTSTART;TZID=Europe/Berlin:20260328T013000",
       "DTEND;TZID=Europe/Berlin:20260328T023000", "", 2, "DTSTART;VALUE=DATE:20260330", ""},
      {"a weekly series moved on", "DTSTART;VALUE=DATE:20260203", "DTEND;VALUE=DATE:20260204",
       "RRULE:FREQ=WEEKLY;BYDAY=TU", 0, "DTSTART;VALUE=DATE:20260203", "DTEND;VALUE=DATE:20260204"},
      {"a birthday put a day later", "DTSTART;VALUE=DATE:19900501", "DTEND;VALUE=DATE:19900502",
       "RRULE:FREQ=YEARLY", 1, "DTSTART;VALUE=DATE:19900502", "DTEND;VALUE=DATE:19900503"},
      {"a weekly series on another day", "DTSTART;VALUE=DATE:20260203", "DTEND;VALUE=DATE:20260204",
       "RRULE:FREQ=WEEKLY;BYDAY=TU", 1, "DTSTART;VALUE=DATE:20260204", "DTEND;VALUE=DATE:20260205"},
      {"a monthly series a day earlier", "DTSTART;VALUE=DATE:20260131", "DTEND;VALUE=DATE:20260201",
       "RRULE:FREQ=MONTHLY", -1, "DTSTART;VALUE=DATE:20260130", "DTEND;VALUE=DATE:20260131"},
      // From the start as many days on would be the 7th of each month.
      {"a monthly series 20 days later", "DTSTART;VALUE=DATE:20260215", "DTEND;VALUE=DATE:20260216",
       "RRULE:FREQ=MONTHLY", 20, "DTSTART;VALUE=DATE:20260404", "DTEND;VALUE=DATE:20260405"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::MemoryCollection server;
    DateValue day = d_;
    Machine m(dir.path(), server, &day);
    std::string text = test::RichPhoneEvent(dentist_, "phone-7");
    const size_t start = text.find("DTSTART");
    const size_t end = text.find("SUMMARY");
    text.replace(start, end - start,
                 std::string(c.start) + "\r\n" + c.end + "\r\n" +
                     (*c.rule != '\0' ? std::string(c.rule) + "\r\n" : std::string()));
    server.Write("/cal/phone-7.ics", text);
    m.Sync();
    ASSERT_EQ(1u, m.List().size()) << c.what;
    const Event was = m.List().front();
    if (c.days_later == 0) {
      day = was.due_date + 1;
      EXPECT_EQ(1u, m.Check()) << c.what;
    } else {
      SyncFields changed =
          Fields(was.due_date + c.days_later, was.warn_days, *OneKind(was.flags), was.message);
      m.Edit(1, changed);
    }
    const std::vector<std::string> events = m.Events();
    // A series the check moves on along its own rule already comes round
    // on the new date: nothing is written.
    EXPECT_EQ(c.days_later == 0 ? 0 : 1, m.Sync().changed_there) << c.what;
    const std::string& data = server.resources().at("/cal/phone-7.ics").data;
    EXPECT_NE(std::string::npos, data.find(std::string("\r\n") + c.start_after + "\r\n"))
        << c.what << "\n"
        << data;
    if (*c.end_after != '\0') {
      EXPECT_NE(std::string::npos, data.find(std::string("\r\n") + c.end_after + "\r\n"))
          << c.what << "\n"
          << data;
    } else {
      EXPECT_EQ(std::string::npos, data.find("\r\nDTEND")) << c.what << "\n" << data;
    }
    EXPECT_EQ("", test::ExtrasMissing(data)) << c.what;
    EXPECT_EQ(1, m.Sync().requests) << c.what;
    // Another machine reads the same event from it.
    test::TempDir other;
    Machine b(other.path(), server, &day);
    b.Sync();
    EXPECT_EQ(Lines(events), Lines(b.Events())) << c.what;
  }
}

// The server's calendar is a person's history and plans: the check moving
// a series on and removing a finished one-off event leave it as it is.
TEST_F(SyncEngineTest, TheChecksWorkLeavesTheServersCalendarAsItIs) {
  const SyncFields gym = Fields(d_ + 1, 1, EventKind::kWeekly, "Gym");
  const SyncFields wedding = Fields(d_ + 1, 0, EventKind::kYearly, "Wedding day");
  const SyncFields call = Fields(d_ + 1, 1, EventKind::kOnce, "Call Bob");
  a_.Add(gym);
  a_.Add(wedding);
  a_.Add(dentist_);
  a_.Add(call);
  server_.Write("/cal/review.ics", PhoneEvent(Fields(d_ + 1, 1, EventKind::kOnce, "Project review"),
                                              "review-uid"));
  a_.Sync();
  const auto before = server_.resources();
  day_ = d_ + 1;  // all but the dentist fall due: the series move on, the one-offs go
  EXPECT_EQ(4u, a_.Check());
  const SyncResult r = a_.Sync();
  EXPECT_EQ(0, r.changed_there + r.removed_there + r.added_there);
  EXPECT_TRUE(r.not_representable.empty()) << Lines(Texts(r.not_representable));
  ASSERT_EQ(before.size(), server_.resources().size());
  for (const auto& [href, resource] : before) {
    EXPECT_EQ(resource.data, server_.resources().at(href).data) << href;
  }
  SyncFields gym_moved = gym, wedding_moved = wedding;
  gym_moved.due_date += 7;
  wedding_moved.due_date = EncodeDate(DecodeDate(d_).year + 1, DecodeDate(d_ + 1).month,
                                      DecodeDate(d_ + 1).day);
  EXPECT_EQ(Lines({Describe(gym_moved), Describe(dentist_), Describe(wedding_moved)}),
            Lines(a_.Events()));
  // Nothing comes back, nothing goes: the finished events are history.
  const SyncResult quiet = a_.Sync();
  EXPECT_EQ(1, quiet.requests);
  EXPECT_EQ(0, quiet.added_here);
  EXPECT_EQ(3u, a_.Events().size());

  // What a person does still goes out: an acknowledgement, with the
  // series' start as it was.
  SyncFields acknowledged = gym_moved;
  acknowledged.acknowledged = true;
  a_.Edit(a_.NumberOf("Gym"), acknowledged);
  EXPECT_EQ(1, a_.Sync().changed_there);
  const std::string& data = server_.resources().at(HrefHolding("SUMMARY:Gym")).data;
  EXPECT_EQ(test::IcsProperty(before.at(HrefHolding("SUMMARY:Gym")).data, "DTSTART"),
            test::IcsProperty(data, "DTSTART"));
  EXPECT_NE(std::string::npos, data.find("ACKNOWLEDGED")) << data;
  // A removal by a person before the event's day goes out too.
  a_.Remove(a_.NumberOf("Dentist"));
  EXPECT_EQ(1, a_.Sync().removed_there);
  EXPECT_EQ(before.size() - 1, server_.resources().size());
}

// A series put a week later before its day is a person's change: the
// server's occurrence still to come would stay otherwise.
TEST_F(SyncEngineTest, ASeriesPutOffByAPeriodBeforeItsDayReachesTheServer) {
  const SyncFields gym = Fields(d_ + 3, 1, EventKind::kWeekly, "Gym");
  a_.Add(gym);
  a_.Sync();
  SyncFields later = gym;
  later.due_date += 7;
  a_.Edit(1, later);
  EXPECT_EQ(1, a_.Sync().changed_there);
  EXPECT_EQ(Lines({Describe(later)}), Lines(Server(day_)));
}

TEST_F(SyncEngineTest, ARemovalOnOneSideGoesAcrossWhenTheOtherLeftTheEventAlone) {
  for (const bool here : {true, false}) {
    const char* what = here ? "removed here" : "removed there";
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    m.Add(dentist_);
    m.Add(rent_);
    m.Sync();
    if (here) {
      m.Remove(1);
    } else {
      for (const auto& [h, r] : server.resources()) {
        if (r.data.find("SUMMARY:Dentist") != std::string::npos) {
          // Leave the loop at once, since erasing the resource can invalidate the iterator the
          // loop stands on.
          server.Erase(h);
          break;
        }
      }
    }
    const SyncResult r = m.Sync();
    // One removal is carried across and is counted on the side where the sync had to act, not on
    // the side where the user removed the event.
    EXPECT_EQ(here ? 1 : 0, r.removed_there) << what;
    EXPECT_EQ(here ? 0 : 1, r.removed_here) << what;
    std::map<std::string, std::string> data;
    for (const auto& [h, res] : server.resources()) data[h] = res.data;
    EXPECT_EQ(Lines({Describe(rent_)}), Lines(m.Events())) << what;
    EXPECT_EQ(Lines({Describe(rent_)}), Lines(test::ServerEvents(data))) << what;
  }
}

TEST_F(SyncEngineTest, AChangedEventOutlivesItsRemovalOnTheOtherSide) {
  for (const bool removed_here : {true, false}) {
    const char* what = removed_here ? "removed here, changed there" : "changed here, removed there";
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    m.Add(dentist_);
    m.Sync();
    // Dentist is the one event synced so far, so the first resource is its own.
    const std::string href = server.resources().begin()->first;
    SyncFields changed = dentist_;
    changed.due_date += 3;
    if (removed_here) {
      m.Remove(1);
      server.Write(href, PhoneEvent(changed, "phone-uid"));
    } else {
      m.Edit(1, changed);
      server.Erase(href);
    }
    const SyncResult r = m.Sync();
    // Losing a change is worse than bringing back a removed event, so neither side may lose
    // anything. The event returns to the file in one run and to the server in the other.
    EXPECT_EQ(0, r.removed_here + r.removed_there) << what;
    std::map<std::string, std::string> data;
    for (const auto& [h, res] : server.resources()) data[h] = res.data;
    EXPECT_EQ(Lines({Describe(changed)}), Lines(m.Events())) << what;
    EXPECT_EQ(Lines({Describe(changed)}), Lines(test::ServerEvents(data))) << what;
    EXPECT_EQ(1, m.Sync().requests) << what;
  }
}

TEST_F(SyncEngineTest, BothSidesChangingAnEventKeepsBothVersionsAndNamesTheConflict) {
  a_.Add(dentist_);
  a_.Sync();
  const std::string href = server_.resources().begin()->first;
  SyncFields here = dentist_, there = dentist_;
  here.due_date += 1;
  there.warn_days = 1;
  a_.Edit(1, here);
  const std::string theirs = PhoneEvent(there, "phone-uid");
  server_.Write(href, theirs);

  const SyncResult r = a_.Sync();
  ASSERT_EQ(1u, r.conflicts.size());
  EXPECT_EQ("Dentist, 21/03/2026: changed on both sides; both versions kept", Text(r.conflicts[0]));
  EXPECT_EQ(1, r.added_here);
  EXPECT_EQ(1, r.added_there);
  // The server's resource keeps the server's version, byte for byte.
  EXPECT_EQ(theirs, server_.resources().at(href).data);
  ExpectBoth({Describe(here), Describe(there)}, "after the conflict");
}

TEST_F(SyncEngineTest, AConflictFoundBySyncKilledAfterItsSaveIsToldByTheNext) {
  a_.Add(dentist_);
  a_.Sync();
  SyncFields here = dentist_, there = dentist_;
  here.due_date += 1;
  there.warn_days = 1;
  a_.Edit(1, here);
  server_.Write(server_.resources().begin()->first, PhoneEvent(there, "phone-uid"));
  // Killed at its first write: the file holds both versions by then.
  using test::Killed;
  server_.before = [](int, const std::string& method) {
    if (method == "PUT") throw Killed();
  };
  EXPECT_THROW(a_.Sync(), Killed);
  server_.before = nullptr;
  EXPECT_EQ(Lines({Describe(there), Describe(here)}), Lines(a_.Events()));
  const SyncResult r = a_.Sync();
  ASSERT_EQ(1u, r.conflicts.size());
  EXPECT_EQ("Dentist, 21/03/2026: changed on both sides; both versions kept", Text(r.conflicts[0]));
  ExpectBoth({Describe(here), Describe(there)}, "after the kill");
}

// A sync killed once the server has done a write, before the sync could
// save its state, and the same event changed again before the next sync:
// that sync knows the write for its own, so nothing comes back, nothing is
// doubled and no conflict is named.
TEST_F(SyncEngineTest, AKilledSyncsOwnWriteIsKnownWhateverIsChangedAfter) {
  const SyncFields weekly = Fields(d_, 1, EventKind::kWeekly, "Bins");
  SyncFields later = dentist_;
  later.warn_days = 3;
  SyncFields latest = dentist_;
  latest.message = "Dentist at 9";
  SyncFields renamed = weekly;
  renamed.message = "Bins out";
  SyncFields renamed_moved = renamed;
  renamed_moved.due_date += 7;
  const auto move_on = [](Scene& t) {
    t.day_ += 7;
    t.a_.Check();
  };
  const struct {
    const char* what;
    std::optional<SyncFields> synced;  // on both sides before
    std::function<void(Scene&)> first, then;
    std::vector<SyncFields> expected;
  } cases[] = {
      {"a change, then the event removed",
       dentist_,
       [&](Scene& t) { t.a_.Edit(1, later); },
       [](Scene& t) { t.a_.Remove(1); },
       {}},
      {"a change, then changed again",
       dentist_,
       [&](Scene& t) { t.a_.Edit(1, later); },
       [&](Scene& t) { t.a_.Edit(1, latest); },
       {latest}},
      {"a new event, then changed",
       std::nullopt,
       [&](Scene& t) { t.a_.Add(dentist_); },
       [&](Scene& t) { t.a_.Edit(1, latest); },
       {latest}},
      {"a new event, then removed",
       std::nullopt,
       [&](Scene& t) { t.a_.Add(dentist_); },
       [](Scene& t) { t.a_.Remove(1); },
       {}},
      {"a new message, then moved on by the check", weekly,
       [&](Scene& t) { t.a_.Edit(1, renamed); }, move_on, {renamed_moved}},
  };
  for (const auto& c : cases) {
    Scene t;
    if (c.synced) t.a_.Add(*c.synced);
    t.a_.Sync();
    c.first(t);
    t.server_.after = [](int, const std::string& method) {
      if (method == "PUT") throw test::Killed();
    };
    EXPECT_THROW(t.a_.Sync(), test::Killed) << c.what;
    t.server_.after = nullptr;
    c.then(t);
    const SyncResult r = t.a_.Sync();
    EXPECT_TRUE(r.conflicts.empty()) << c.what << ": " << Lines(Texts(r.conflicts));
    std::vector<std::string> expected;
    for (const SyncFields& f : c.expected) expected.push_back(Describe(f));
    // A series keeps its start on the server: read from today on.
    t.ExpectBoth(expected, c.what, t.day_);
  }
}

// Killed once the event file holds what the server brought, before the
// state says so ("file saved"), or just before the file's save ("next
// saved"): whether the save is known from the file, also when the same
// event is changed in it before the next sync, or when the save turns out
// not to have landed. A person who changes or removes the very event the
// save was about leaves a file that reads the same whether it landed or
// not: then the server's version is kept (beside the person's, a conflict
// named), never taken for removed here and removed from the server.
TEST_F(SyncEngineTest, AKilledSyncsOwnFileSaveIsKnownWhateverIsChangedAfter) {
  SyncFields there = dentist_;
  there.warn_days = 1;
  SyncFields here = dentist_;
  here.message = "Dentist at 9";
  // The phone's version on another day, which no pass of the matching
  // finds in a person's change of the one before it.
  SyncFields moved = dentist_;
  moved.due_date = dentist_.due_date + 9;
  moved.message = "Dentist moved";
  const auto change = [&here](Scene& t, const std::string&) {
    for (const Event& e : t.a_.List()) {
      if (e.message != "Rent") return t.a_.Edit(e.number, here);
    }
  };
  const auto nothing = [](Scene&, const std::string&) {};
  const auto remove = [](Scene& t, const std::string&) {
    for (const Event& e : t.a_.List()) {
      if (e.message != "Rent") t.a_.Remove(e.number);
    }
  };
  const struct {
    const char* what;
    const char* moment;
    const SyncFields* phone;
    std::function<void(Scene&, const std::string& before)> then;
    std::vector<SyncFields> expected;
    bool conflict;
  } cases[] = {
      {"saved, then left alone", "file saved", &there, nothing, {there}, false},
      {"saved, then changed here", "file saved", &there, change, {here, there}, true},
      {"saved, then removed here", "file saved", &there, remove, {there}, false},
      {"saved, its save undone (it never landed)",
       "file saved",
       &there,
       [](Scene& t, const std::string& before) { test::WriteBytes(t.a_.path(), before); },
       {there},
       false},
      {"not saved, then left alone", "next saved", &there, nothing, {there}, false},
      {"not saved, then changed here", "next saved", &there, change, {here, there}, true},
      {"not saved, then removed here", "next saved", &there, remove, {there}, false},
      {"not saved, moved there, then changed here",
       "next saved",
       &moved,
       change,
       {here, moved},
       true},
      {"not saved, moved there, then removed here", "next saved", &moved, remove, {moved}, false},
  };
  for (const auto& c : cases) {
    Scene t;
    t.a_.Add(dentist_);
    t.a_.Add(rent_);
    t.a_.Sync();
    const std::string before = test::ReadBytes(t.a_.path());
    t.server_.Write(t.HrefHolding("Dentist"), PhoneEvent(*c.phone, "phone-uid"));
    const std::string moment = c.moment;
    t.a_.at_moment = [&moment](const char* at) {
      if (at == moment) throw test::Killed();
    };
    EXPECT_THROW(t.a_.Sync(), test::Killed) << c.what;
    t.a_.at_moment = nullptr;
    c.then(t, before);
    const SyncResult r = t.a_.Sync();
    EXPECT_EQ(c.conflict ? 1u : 0u, r.conflicts.size())
        << c.what << ": " << Lines(Texts(r.conflicts));
    std::vector<std::string> expected = {Describe(rent_)};
    for (const SyncFields& f : c.expected) expected.push_back(Describe(f));
    t.ExpectBoth(expected, c.what);
  }
}

// A server that lists resources as changed and then does not give them:
// nothing of them is taken for removed or changed, each is named, and once
// the server gives them again their changes arrive.
TEST_F(SyncEngineTest, AResourceListedButNotGivenIsNeverARemoval) {
  static const struct {
    const char* what;
    bool tokens;
    const char* problem;  // "": left out of the answer
    const char* named;
  } cases[] = {
      {"left out", true, "", "the server did not give it"},
      {"answered 404", true, "the server answered 404 for it", "the server answered 404 for it"},
      {"left out, no tokens", false, "", "the server did not give it"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::MemoryCollection server(c.tokens);
    DateValue day = d_;
    Machine a(dir.path(), server, &day);
    const SyncFields bins = Fields(d_ + 3, 1, EventKind::kWeekly, "Bins");
    for (const SyncFields& f : {dentist_, rent_, bins}) a.Add(f);
    a.Sync();
    std::vector<std::string> expected;
    for (const auto& [href, r] :
         std::map<std::string, test::MemoryCollection::Resource>(server.resources())) {
      SyncFields f = bins;
      f.message = "Changed " + href;
      server.Write(href, PhoneEvent(f, "p-" + href));
      server.withheld[href] = c.problem;
      expected.push_back(Describe(f));
    }
    const std::vector<std::string> before = a.Events();
    const SyncResult r = a.Sync();
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(0, r.removed_here + r.changed_here + r.added_here) << c.what;
    EXPECT_EQ(Lines(before), Lines(a.Events())) << c.what;
    ASSERT_EQ(3u, r.unread.size()) << c.what;
    EXPECT_NE(std::string::npos, r.unread[0].find(std::string(": ") + c.named)) << r.unread[0];
    // A change made here meanwhile waits for the server: nothing is sent.
    EXPECT_EQ(3u, server.resources().size()) << c.what;

    server.withheld.clear();
    const SyncResult again = a.Sync();
    EXPECT_TRUE(again.unread.empty()) << c.what;
    EXPECT_EQ(3, again.changed_here) << c.what;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(expected), Lines(a.Events())) << c.what;
  }
}

// A sync killed once the file holds what the server gave, while another
// resource was withheld: the state its next sync takes on still asks for
// the withheld one.
TEST_F(SyncEngineTest, AResourceWithheldIsAskedForAgainAfterAKill) {
  a_.Add(dentist_);
  a_.Add(rent_);
  a_.Sync();
  SyncFields dentist_there = dentist_, rent_there = rent_;
  dentist_there.warn_days = 1;
  rent_there.warn_days = 1;
  const std::string dentist_href = HrefHolding("Dentist");
  server_.Write(dentist_href, PhoneEvent(dentist_there, "d"));
  server_.Write(HrefHolding("Rent"), PhoneEvent(rent_there, "r"));
  server_.withheld[dentist_href] = "";
  a_.at_moment = [](const char* moment) {
    if (std::string(moment) == "file saved") throw test::Killed();
  };
  EXPECT_THROW(a_.Sync(), test::Killed);
  a_.at_moment = nullptr;
  server_.withheld.clear();
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.unread.empty());
  ExpectBoth({Describe(dentist_there), Describe(rent_there)}, "after the kill");
}

TEST_F(SyncEngineTest, AListingWithoutEtagsRemovesNothing) {
  for (const bool tokens : {true, false}) {
    test::TempDir dir;
    test::MemoryCollection server(tokens);
    DateValue day = d_;
    Machine a(dir.path(), server, &day);
    a.Add(dentist_);
    a.Add(rent_);
    a.Sync();
    server.lists_etags = false;
    server.ForgetTokens();  // everything listed anew, without its ETag
    const SyncResult r = a.Sync();
    EXPECT_TRUE(r.ok) << tokens;
    EXPECT_EQ(0, r.removed_here + r.removed_there + r.added_here + r.added_there) << tokens;
    EXPECT_EQ(Lines({Describe(dentist_), Describe(rent_)}), Lines(a.Events())) << tokens;
    EXPECT_EQ(2u, server.resources().size()) << tokens;
  }
}

// A server that drops a resource and never tells it in its changes: the
// change made here meets a 412, and the sync finds the resource gone by
// listing everything, rather than failing every sync from then on.
TEST_F(SyncEngineTest, AResourceDroppedUntoldIsFoundGoneAndTheChangeStays) {
  a_.Add(dentist_);
  a_.Sync();
  server_.EraseUnreported(HrefHolding("Dentist"));
  SyncFields later = dentist_;
  later.warn_days = 2;
  a_.Edit(1, later);
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.conflicts.empty());
  ExpectBoth({Describe(later)}, "dropped untold");
}

// The sync reads a resource's alarms as an import reads a calendar's: an
// alarm falls on a day ("a day before at 9:00" on a whole day's event).
TEST_F(SyncEngineTest, AnAlarmOnTheDayBeforeAWholeDaysEventWarnsADay) {
  static const char* const kTriggers[] = {"-PT15H", "-P0DT15H0M0S"};
  for (const char* trigger : kTriggers) {
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    SyncFields phone = dentist_;
    phone.warn_days = 0;
    std::string text = PhoneEvent(phone, "g1@google.com");
    const std::string whole_days = "TRIGGER:-P0D";
    text.replace(text.find(whole_days), whole_days.size(), std::string("TRIGGER:") + trigger);
    server.Write("/cal/g1.ics", text);
    m.Sync();
    SyncFields expected = dentist_;
    expected.warn_days = 1;
    EXPECT_EQ(Lines({Describe(expected)}), Lines(m.Events())) << trigger;
  }
}

TEST_F(SyncEngineTest, TheSameChangeOnBothSidesIsNoConflict) {
  a_.Add(dentist_);
  a_.Sync();
  SyncFields changed = dentist_;
  changed.acknowledged = true;
  a_.Edit(1, changed);
  server_.Write(server_.resources().begin()->first, PhoneEvent(changed, "phone-uid"));
  // The file and the server each differ from the last synced version but agree with each other, so
  // there is nothing to carry across. The new state of the resource still has to be recorded,
  // which the quiet sync in ExpectBoth checks.
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.conflicts.empty());
  EXPECT_EQ(0, r.added_here + r.added_there + r.changed_here + r.changed_there);
  ExpectBoth({Describe(changed)}, "the same change");
}

TEST_F(SyncEngineTest, NewOnBothSidesWithTheSameFieldsIsOneEvent) {
  a_.Add(dentist_);
  server_.Write("/cal/phone-1.ics", PhoneEvent(dentist_, "phone-1"));
  // Neither event has been synced before, so they are paired by their fields. Without that, each
  // side would send its copy to the other and the event would double.
  const SyncResult r = a_.Sync();
  EXPECT_EQ(0, r.added_here + r.added_there);
  ExpectBoth({Describe(dentist_)}, "paired");
}

TEST_F(SyncEngineTest, AResourceItCannotHoldIsLeftAloneAndNamed) {
  static const struct {
    std::string lines;  // between BEGIN:VEVENT and END:VEVENT, or a whole component
    const char* reason;
  } cases[] = {
      // A line libical would take seconds to parse.
      {"BEGIN:VEVENT\r\nUID:f\r\nDTSTART;VALUE=DATE:20260320\r\nSUMMARY:Notes\r\nDESCRIPTION:" +
           std::string(70000, 'x') + "\r\nEND:VEVENT\r\n",
       "a line longer than 65536 bytes"},
      // What a series cannot say either: a rule within a day, a rule that
      // leaves out days by a rule of its own.
      {"BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260320T090000Z\r\nRRULE:FREQ=HOURLY\r\n"
       "SUMMARY:Pills\r\nEND:VEVENT\r\n",
       "several times a day"},
      {"BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20260320\r\nRRULE:FREQ=WEEKLY\r\n"
       "EXRULE:FREQ=MONTHLY\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n",
       "extra or left-out dates"},
      {"BEGIN:VTODO\r\nUID:d\r\nDUE;VALUE=DATE:20260320\r\nSUMMARY:Taxes\r\nEND:VTODO\r\n",
       "a to-do"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//X//EN\r\n") +
                             c.lines + "END:VCALENDAR\r\n";
    server.Write("/cal/x.ics", text);
    m.Add(dentist_);
    const SyncResult r = m.Sync();
    ASSERT_EQ(1u, r.not_representable.size()) << c.reason;
    EXPECT_NE(std::string::npos, Text(r.not_representable[0]).find(std::string("/cal/x.ics")))
        << c.reason;
    EXPECT_NE(std::string::npos, Text(r.not_representable[0]).find(std::string(": ") + c.reason))
        << Text(r.not_representable[0]);
    EXPECT_EQ(Lines({Describe(dentist_)}), Lines(m.Events())) << c.reason;
    // Named again by every sync, never touched.
    const SyncResult again = m.Sync();
    EXPECT_EQ(r.not_representable, again.not_representable) << c.reason;
    EXPECT_EQ(1, again.requests) << c.reason;
    EXPECT_EQ(text, server.resources().at("/cal/x.ics").data) << c.reason;
    // Removing every event here leaves it there still.
    m.Remove(1);
    m.Sync();
    ASSERT_EQ(1u, server.resources().size()) << c.reason;
    EXPECT_EQ(text, server.resources().at("/cal/x.ics").data) << c.reason;
  }
}

// What a server wrote in a resource is shown on one line of the program's
// own, its line breaks and direction controls visible, cut short.
TEST_F(SyncEngineTest, AServersTextNamesAResourceOnOneLine) {
  server_.Write("/cal/x.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//X//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
                "DTSTART:20260320T090000Z\r\nRRULE:FREQ=HOURLY\r\nSUMMARY:Bins\\nlast "
                "sync: forged \xe2\x80\xae" +
                    std::string(300, 'y') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const SyncResult r = a_.Sync();
  ASSERT_EQ(1u, r.not_representable.size());
  const std::string name = Text(r.not_representable[0]);
  EXPECT_EQ(0u, name.find("/cal/x.ics (Bins\\nlast sync: forged \\u202Eyyy")) << name;
  EXPECT_EQ(std::string::npos, name.find('\n')) << name;
  EXPECT_NE(std::string::npos, name.find("y\u2026): several times a day")) << name;
}

// Only the server changed it, into a rule the file cannot hold: nothing
// goes back, the file's event stays as it was, apart, and is named.
TEST_F(SyncEngineTest, AnEventChangedOnTheServerOnlyIntoWhatTheFileCannotHoldIsKeptApart) {
  a_.Add(dentist_);
  a_.Sync();
  const std::string href = server_.resources().begin()->first;
  std::string theirs = PhoneEvent(dentist_, "phone-uid");
  theirs.insert(theirs.find("SUMMARY"), "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n");
  server_.Write(href, theirs);
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.conflicts.empty()) << Lines(Texts(r.conflicts));
  ASSERT_EQ(1u, r.not_representable.size());
  EXPECT_EQ(
      "Dentist, 20/03/2026: changed on the server to every 2 weeks, which the file cannot "
      "hold; kept here as it was, and not synced",
      Text(r.not_representable[0]));
  EXPECT_EQ(0, r.added_there + r.changed_there + r.removed_there);
  ASSERT_EQ(1u, server_.resources().size());
  EXPECT_EQ(theirs, server_.resources().at(href).data);
  EXPECT_EQ(Lines({Describe(dentist_)}), Lines(a_.Events()));
  // So it stays, sync after sync, also once the file's event is edited.
  const SyncResult again = a_.Sync();
  EXPECT_EQ(r.not_representable, again.not_representable);
  EXPECT_EQ(1, again.requests);
  SyncFields edited = dentist_;
  edited.warn_days = 2;
  a_.Edit(1, edited);
  a_.Sync();
  ASSERT_EQ(1u, server_.resources().size());
  EXPECT_EQ(theirs, server_.resources().at(href).data);

  // Once the server's event is one the file can hold again, it is this
  // event once more: the file follows, and nothing is doubled.
  const SyncFields weekly = Fields(d_ + 10, 7, EventKind::kWeekly, "Dentist");
  server_.Write(href, PhoneEvent(weekly, "phone-uid"));
  const SyncResult back = a_.Sync();
  EXPECT_TRUE(back.not_representable.empty()) << Lines(Texts(back.not_representable));
  EXPECT_TRUE(back.conflicts.empty()) << Lines(Texts(back.conflicts));
  EXPECT_EQ(Lines({Describe(weekly)}), Lines(a_.Events()));
  EXPECT_EQ(1u, server_.resources().size());
}

// Both sides changed it: both versions kept, as for any conflict.
TEST_F(SyncEngineTest, AnEventChangedOnBothSidesIntoWhatTheFileCannotHoldKeepsBoth) {
  a_.Add(dentist_);
  a_.Sync();
  const std::string href = server_.resources().begin()->first;
  std::string theirs = PhoneEvent(dentist_, "phone-uid");
  theirs.insert(theirs.find("SUMMARY"), "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n");
  server_.Write(href, theirs);
  SyncFields mine = dentist_;
  mine.message = "Dentist at 9";
  a_.Edit(1, mine);
  const SyncResult r = a_.Sync();
  ASSERT_EQ(1u, r.conflicts.size());
  EXPECT_EQ(
      "Dentist at 9, 20/03/2026: changed on the server into what Brimday cannot hold (every 2 "
      "weeks); both versions kept",
      Text(r.conflicts[0]));
  EXPECT_EQ(theirs, server_.resources().at(href).data);
  EXPECT_EQ(Lines({Describe(mine)}), Lines(a_.Events()));
  ASSERT_EQ(2u, server_.resources().size());
}

TEST_F(SyncEngineTest, AnEventTheServerCannotBeGivenStaysInTheFileAndIsNamed) {
  a_.Add(dentist_);
  test::WriteEventFile(
      a_.path(), test::Join({test::LinesOf(a_.store().Read()),
                             test::Rec("01/04/2026", "2", "weekly+monthly", false, "Two kinds"),
                             test::Rec("31/02/2026", "2", "single", false, "Bad date")}));
  const SyncResult r = a_.Sync();
  ASSERT_EQ(2u, r.not_sent.size());
  EXPECT_EQ("Two kinds, 01/04/2026: marked as more than one kind, or as none", Text(r.not_sent[0]));
  EXPECT_EQ("Bad date: '31/02/2026' is not a valid date", Text(r.not_sent[1]));
  EXPECT_EQ(Lines({Describe(dentist_)}), Lines(Server()));
  EXPECT_EQ(1, a_.Sync().requests);
}

TEST_F(SyncEngineTest, AnEventMadeUnsendableHereIsKeptOnBothSidesUntilMended) {
  a_.Add(dentist_);
  a_.Sync();
  // A hand edit sets a second kind: the event is neither sent nor removed.
  std::vector<std::string> lines = test::LinesOf(a_.store().Read());
  lines[5] = "Yes";
  test::WriteEventFile(a_.path(), lines);
  const SyncResult r = a_.Sync();
  // The event is still in the file, though not in a form that can be sent. Taking it for missing
  // would delete the good copy on the server.
  EXPECT_EQ(0, r.removed_there);
  ASSERT_EQ(1u, r.not_sent.size());
  EXPECT_EQ(Lines({Describe(dentist_)}), Lines(Server()));
  // Mended, it syncs as a change again.
  lines[5] = "No";
  // Mending the kind alone would bring back the synced version and leave nothing to send. The new
  // warning days give the sync a change to carry, and its count of one shows that the link to the
  // resource outlived the bad edit.
  lines[2] = "5";
  test::WriteEventFile(a_.path(), lines);
  SyncFields mended = dentist_;
  mended.warn_days = 5;
  EXPECT_EQ(1, a_.Sync().changed_there);
  ExpectBoth({Describe(mended)}, "mended");
}

TEST_F(SyncEngineTest, AMessageInTheOldCharacterSetGoesAsUtf8AndStaysPaired) {
  const SyncFields legacy = Fields(d_ + 5, 1, EventKind::kOnce, "Caf\xe9");
  a_.Add(legacy);
  a_.Sync();
  // The file's single byte E9 goes to the server as the two bytes C3 A9, the UTF-8 form of the
  // same letter.
  EXPECT_EQ(Lines({Describe(Fields(d_ + 5, 1, EventKind::kOnce, "Caf\xc3\xa9"))}), Lines(Server()));
  // The file keeps its own byte. The two sides therefore differ byte for byte and must be compared
  // as text, or the message would look changed at every sync.
  EXPECT_EQ(Lines({Describe(legacy)}), Lines(a_.Events()));
  EXPECT_EQ(1, a_.Sync().requests);
}

// A 412: another client wrote between the sync's read and its write. The
// sync reads again and merges; nothing is overwritten.
TEST_F(SyncEngineTest, APreconditionFailedMeansReadAgainAndMergeNeverOverwrite) {
  a_.Add(dentist_);
  a_.Add(rent_);
  a_.Sync();
  const std::string dentist = HrefHolding("SUMMARY:Dentist");
  const std::string rent = HrefHolding("SUMMARY:Rent");
  SyncFields here = dentist_, there = dentist_, rent_there = rent_;
  here.due_date += 2;
  there.message = "Dentist (moved)";
  rent_there.warn_days = 9;
  a_.Edit(1, here);
  // Still number 2: the edit moved Dentist to 22 March, which is before Rent on 31 March.
  a_.Remove(2);
  const std::string theirs = PhoneEvent(there, "p1");
  // Both resources are rewritten just before the sync's first write, so its pending change and its
  // pending removal both rest on versions that are out of date. The hook then clears itself; left
  // in place, it would spoil the retries as well.
  server_.before = [&](int, const std::string& method) {
    if (method == "PUT" || method == "DELETE") {
      server_.Write(dentist, theirs);
      server_.Write(rent, PhoneEvent(rent_there, "p2"));
      server_.before = nullptr;
    }
  };
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(theirs, server_.resources().at(dentist).data);
  // Dentist was changed on both sides and is a conflict. Rent, removed here and changed there,
  // simply comes back and is not named as one.
  ASSERT_EQ(1u, r.conflicts.size());
  // The removal met a change: the change comes back.
  ExpectBoth({Describe(here), Describe(there), Describe(rent_there)}, "after the races");
}

// The phone changes what this program does not keep (its LOCATION) between
// the sync's read of its resource and the sync's write: the 412 makes the
// sync read it again and make its change to the phone's new text.
TEST_F(SyncEngineTest, AChangeRacingThePhonesOwnEditLandsOnThePhonesNewText) {
  const std::string href = "/cal/phone-7.ics";
  server_.Write(href, test::RichPhoneEvent(dentist_, "phone-7"));
  a_.Sync();
  SyncFields here = dentist_;
  here.due_date += 2;
  a_.Edit(1, here);
  std::string theirs = test::RichPhoneEvent(dentist_, "phone-7");
  // 13 is the length of "Main Street 4". The location is not among the fields the file keeps, so
  // to the sync the event's own fields look unchanged.
  theirs.replace(theirs.find("Main Street 4"), 13, "Elm Road 9");
  int puts = 0;
  server_.before = [&](int, const std::string& method) {
    // The phone's edit comes before the first PUT alone, so the second attempt can succeed. Every
    // PUT is counted, which gives the two expected below.
    if (method == "PUT" && puts++ == 0) server_.Write(href, theirs);
  };
  const SyncResult r = a_.Sync();
  EXPECT_EQ(2, puts);
  EXPECT_TRUE(r.conflicts.empty());
  // Two attempts at one change count once.
  EXPECT_EQ(1, r.changed_there);
  const std::string& data = server_.resources().at(href).data;
  EXPECT_EQ("Elm Road 9", test::IcsProperty(data, "LOCATION"));
  EXPECT_EQ("Bring the X-ray", test::IcsProperty(data, "DESCRIPTION"));
  ExpectBoth({Describe(here)}, "after the race");
}

TEST_F(SyncEngineTest, ANewResourceRacingAnotherClientsTakesAnotherHref) {
  a_.Add(dentist_);
  const std::string href =
      "/cal/" + EventUid(EventKind::kOnce, dentist_.due_date, "Dentist") + ".ics";
  const SyncFields other = Fields(d_ + 3, 0, EventKind::kOnce, "Other");
  server_.before = [&](int, const std::string& method) {
    if (method == "PUT") {
      server_.Write(href, PhoneEvent(other, "other"));
      server_.before = nullptr;
    }
  };
  a_.Sync();
  // Overwriting would have left one resource. ExpectBoth looks at the file before it syncs again,
  // so the other client's event must have come in during this same sync.
  EXPECT_EQ(2u, server_.resources().size());
  ExpectBoth({Describe(dentist_), Describe(other)}, "after the race");
}

TEST_F(SyncEngineTest, AQuietSyncCostsOneRequestWithTokensAndTwoWithout) {
  for (const bool tokens : {true, false}) {
    test::TempDir dir;
    test::MemoryCollection server(tokens);
    Machine m(dir.path(), server, &day_);
    m.Add(dentist_);
    m.Sync();
    const std::string state = test::ReadBytes(m.state_dir() + "/state");
    const std::string file = test::ReadBytes(m.path());
    // Equal bytes alone would not show that the state was saved again with the same content. A
    // save through a temporary file that is renamed gives the file a new inode, so the inode is
    // compared as well.
    struct stat before;
    ASSERT_EQ(0, ::stat((m.state_dir() + "/state").c_str(), &before));
    const int writes = server.writes();
    const SyncResult r = m.Sync();
    // Without tokens the server cannot answer "what changed since", and finding out that nothing
    // did takes one more request.
    EXPECT_EQ(tokens ? 1 : 2, r.requests) << tokens;
    EXPECT_EQ(writes, server.writes()) << tokens;
    EXPECT_EQ(state, test::ReadBytes(m.state_dir() + "/state")) << tokens;
    EXPECT_EQ(file, test::ReadBytes(m.path())) << tokens;
    struct stat after;
    ASSERT_EQ(0, ::stat((m.state_dir() + "/state").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "the state was written again";
  }
}

// A sync that finds the server and the file as the last one left them, on
// the same day, stops at the state's first lines: it reads no more of the
// state (here damaged beyond its head) than it needs to know so. Whatever
// changed in the file, even in the same number of bytes, or on the server,
// or a new day, makes it read the whole state, and so find the damage.
TEST_F(SyncEngineTest, AQuietSyncStopsAtTheStatesHead) {
  SyncFields fentist = dentist_;
  fentist.message = "Fentist";
  const struct {
    const char* what;
    std::function<void(Scene&)> change;
    bool quiet;
  } cases[] = {
      {"nothing", [](Scene&) {}, true},
      {"the file written again with the same lines",
       [](Scene& t) { test::WriteBytes(t.a_.path(), test::ReadBytes(t.a_.path())); }, true},
      {"a change of the same size in the file", [&](Scene& t) { t.a_.Edit(1, fentist); }, false},
      {"a change on the server",
       [](Scene& t) {
         const std::string href = t.HrefHolding("Dentist");
         t.server_.Write(href, t.server_.resources().at(href).data);
       },
       false},
      {"a new day", [](Scene& t) { t.day_ += 1; }, false},
  };
  for (const auto& c : cases) {
    for (const bool tokens : {true, false}) {
      Scene t(tokens);
      t.a_.Add(dentist_);
      t.a_.Sync();
      const std::string path = t.a_.state_dir() + "/state";
      std::string state = test::ReadBytes(path);
      state.replace(state.find("Dentist"), 7, "Dent%Z1");
      test::WriteBytes(path, state);
      c.change(t);
      try {
        const SyncResult r = t.a_.Sync();
        EXPECT_TRUE(c.quiet) << c.what << ", tokens " << tokens;
        EXPECT_EQ(tokens ? 1 : 2, r.requests) << c.what;
      } catch (const Error& e) {
        EXPECT_FALSE(c.quiet) << c.what << ", tokens " << tokens << ": " << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find(":8: the sync state is damaged"))
            << c.what << ": " << e.what();
      }
    }
  }
}

TEST_F(SyncEngineTest, AServerThatForgotTheTokenListsAllAndNothingDoubles) {
  a_.Add(dentist_);
  a_.Sync();
  server_.Write("/cal/p.ics", PhoneEvent(rent_, "p"));
  // The old token is refused after a change the sync has not seen. The full listing then has to do
  // two things: bring in the new event, and match Dentist to its known resource instead of adding
  // it again.
  server_.ForgetTokens();
  a_.Sync();
  ExpectBoth({Describe(dentist_), Describe(rent_)}, "after a forgotten token");
}

TEST_F(SyncEngineTest, AServerThatTellsNoEtagsOnWritesStillConverges) {
  // After a PUT the sync does not learn which version it has just made, so it has to read the
  // resource later to find out. That must not be mistaken for a change by someone else.
  server_.put_tells_etag = false;
  a_.Add(dentist_);
  a_.Sync();
  SyncFields changed = dentist_;
  changed.warn_days = 2;
  a_.Edit(1, changed);
  a_.Sync();
  // This sync has to come before ExpectBoth, whose own sync is allowed one request and no more.
  const SyncResult r = a_.Sync();  // learns the ETag: one read, nothing changed
  EXPECT_EQ(0, r.changed_here + r.changed_there);
  ExpectBoth({Describe(changed)}, "without ETags");
}

TEST_F(SyncEngineTest, TheResultIsRecordedAlsoWhenTheSyncFails) {
  a_.Add(dentist_);
  // The hook stays in place, so every request fails, beginning with the first. Unlike Killed, an
  // Error leaves the sync time to write down how it ended.
  server_.before = [](int, const std::string&) { throw Error("cannot reach example.com: down"); };
  EXPECT_THROW(a_.Sync(), Error);
  SyncResult last = LastSyncResult(a_.state_dir());
  EXPECT_FALSE(last.ok);
  EXPECT_EQ("cannot reach example.com: down", last.error);
  // The time is set for a failed sync too, from the machine's clock.
  EXPECT_EQ(test::NoonOf(d_), last.finished);
  server_.before = nullptr;
  a_.Sync();
  last = LastSyncResult(a_.state_dir());
  EXPECT_TRUE(last.ok);
  // The failed sync sent nothing and marked nothing as sent, so Dentist is still counted as new.
  // The recorded error gives way to the new result.
  EXPECT_EQ(1, last.added_there);
}

TEST_F(SyncEngineTest, ADamagedStateStopsTheSyncWithNothingChanged) {
  a_.Add(dentist_);
  a_.Sync();
  server_.Write("/cal/p.ics", PhoneEvent(rent_, "p"));
  const std::string state_path = a_.state_dir() + "/state";
  std::string state = test::ReadBytes(state_path);
  static const struct {
    const char* what;
    std::function<std::string(std::string)> damage;
    const char* message;
  } cases[] = {
      {"cut short", [](std::string s) { return s.substr(0, s.size() - 8); },
       ":9: the sync state is damaged"},
      {"empty", [](std::string) { return std::string(); }, ":1: the sync state is damaged"},
      {"a newer version",
       [](std::string s) { return s.replace(0, s.find('\n'), "brimday-sync-state 5"); },
       " was written by another version of Brimday (sync state version 5); this one reads "
       "version 4"},
      {"a bad escape", [](std::string s) { return s.replace(s.find("Dentist"), 7, "Dent%Z1"); },
       ":8: the sync state is damaged"},
  };
  for (const auto& c : cases) {
    const std::string damaged = c.damage(state);
    test::WriteBytes(state_path, damaged);
    const std::string file = test::ReadBytes(a_.path());
    try {
      a_.Sync();
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(state_path + c.message))
          << c.what << ": " << e.what();
    }
    EXPECT_EQ(file, test::ReadBytes(a_.path())) << c.what;
    EXPECT_EQ(damaged, test::ReadBytes(state_path)) << c.what;
    EXPECT_EQ(1u, server_.resources().count("/cal/p.ics")) << c.what;
  }
}

TEST_F(SyncEngineTest, AStateMadeForAnotherFileOrCollectionIsRefused) {
  a_.Add(dentist_);
  a_.Sync();
  test::MemoryCollection other;
  test::TempDir dir;
  // Another file with this state folder: its events would all look removed.
  EventStore store(dir.File("Other.Dat"), DateSettings(), [] { return Ymd{2026, 3, 10}; });
  SyncEngine engine(
      store, server_, a_.state_dir(), [this] { return test::NoonOf(day_); }, 0);
  try {
    engine.Run();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("belongs to " + a_.path())) << e.what();
  }
  // Had the sync gone on, Dentist would be in the state but not in the new file, and its removal
  // would have been carried to the server.
  EXPECT_EQ(1u, server_.resources().size());
  EXPECT_FALSE(EventFileExists(dir.File("Other.Dat")));
}

TEST_F(SyncEngineTest, AMissingFileWithASyncStateStopsTheSync) {
  a_.Add(dentist_);
  a_.Sync();
  // An absent file is fine on a first sync, when no state exists. Here the state still lists
  // Dentist, so the same absence would read as a removal.
  ASSERT_EQ(0, ::unlink(a_.path().c_str()));
  try {
    a_.Sync();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(a_.path() +
                  " is missing; the sync would take that for every event removed, so it stops "
                  "(put the file back, or run brimday-events sync forget to start afresh)",
              std::string(e.what()));
  }
  EXPECT_EQ(1u, server_.resources().size());
}

TEST_F(SyncEngineTest, AnotherSyncHoldingTheLockStopsThisOne) {
  // The lock is held until held goes out of scope at the end of the test, so a_.Sync() meets it.
  SyncStateFolder held(a_.state_dir(), 0);
  a_.Add(dentist_);
  try {
    a_.Sync();
    ADD_FAILURE();
  } catch (const Error& e) {
    // The kind lets a caller tell a busy sync from a failed one without reading the message.
    EXPECT_EQ(Error::Kind::kLockHeld, e.kind());
    EXPECT_EQ("another sync is running (it holds " + a_.state_dir() +
                  "/lock); sync again once it has finished",
              std::string(e.what()));
  }
  // Dentist was waiting to be sent, so an empty server shows that the sync stopped before it wrote
  // anything.
  EXPECT_TRUE(server_.resources().empty());
}

TEST_F(SyncEngineTest, TheStateFolderIsTheUsersAlone) {
  a_.Sync();
  struct stat st;
  ASSERT_EQ(0, ::stat(a_.state_dir().c_str(), &st));
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, ::stat((a_.state_dir() + "/state").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(SyncEngineTest, WhatAKilledSaveOfTheStateLeftIsRemovedByTheNextSync) {
  // A first sync makes the state folder, so there is somewhere to put the leftovers.
  a_.Sync();
  const std::string folder = a_.state_dir() + "/";
  // These have the form of a save's temporary files: a dot, the name of the file being saved,
  // another dot and six characters. The names kept below miss it by a longer ending, another base
  // name, or no such form at all.
  for (const char* name : {".state.Ab12Cd", ".last-result.x9Y8z7"}) {
    test::WriteBytes(folder + name, "half a save");
  }
  // Not the temporary files of a save: kept.
  for (const char* name : {".state.toolong1", ".statefile.Ab12Cd", "notes"}) {
    test::WriteBytes(folder + name, "mine");
  }
  a_.Sync();
  EXPECT_FALSE(EventFileExists(folder + ".state.Ab12Cd"));
  EXPECT_FALSE(EventFileExists(folder + ".last-result.x9Y8z7"));
  EXPECT_TRUE(EventFileExists(folder + ".state.toolong1"));
  EXPECT_TRUE(EventFileExists(folder + ".statefile.Ab12Cd"));
  EXPECT_TRUE(EventFileExists(folder + "notes"));
}

TEST_F(SyncEngineTest, ForgetRemovesTheStateAndTheResultAndLeavesTheEvents) {
  a_.Add(dentist_);
  a_.Sync();
  ForgetSyncState(a_.state_dir());
  // With no recorded result, the finishing time reads as 0.
  EXPECT_EQ(0, LastSyncResult(a_.state_dir()).finished);
  EXPECT_FALSE(EventFileExists(a_.state_dir() + "/state"));
  EXPECT_EQ(Lines({Describe(dentist_)}), Lines(a_.Events()));
  // Synced afresh, the events pair by their fields: nothing doubles.
  a_.Sync();
  ExpectBoth({Describe(dentist_)}, "after forget");
  ForgetSyncState(dir_.File("never-made"));  // nothing to forget
  // Forgetting must not create the folder it was asked to clear.
  EXPECT_FALSE(EventFileExists(dir_.File("never-made")));
}

// Series: an event that repeats as no record can, kept in the sidecar
// beside the file and in the file as its next occurrence.

// The file's lines of the sidecar's series, for a check by eye.
std::string SidecarOf(const std::string& path) {
  const std::optional<std::string> text = ReadSidecarText(SidecarPath(path));
  return text ? *text : "";
}

// A phone's series: a calendar of one VEVENT of lines.
std::string PhoneSeries(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n" + lines +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The line of data that starts with name.
std::string LineOf(const std::string& data, const std::string& name) {
  const size_t at = data.find("\r\n" + name);
  if (at == std::string::npos) return "";
  return data.substr(at + 2, data.find("\r\n", at + 2) - at - 2);
}

TEST_F(SyncEngineTest, APhonesSeriesComesInAsASeriesAndFollowsTheServer) {
  // Thursday 5 March 2026 and every 2 weeks: next on the 19th.
  const std::string phone = PhoneSeries(
      "UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
      "SUMMARY:Bins\r\n");
  server_.Write("/cal/bins.ics", phone);
  const SyncResult r = a_.Sync();
  EXPECT_TRUE(r.not_representable.empty()) << Lines(Texts(r.not_representable));
  EXPECT_EQ(1, r.added_here);
  EXPECT_EQ(0, r.added_there + r.changed_there + r.removed_there);
  EXPECT_EQ(Lines({"2026-03-19 0 once no Bins"}), Lines(a_.Events()));
  const std::vector<RuleEvent> series = RuleEventsOf(a_.path(), DateSettings(), d_);
  ASSERT_EQ(1u, series.size());
  EXPECT_EQ("bins@phone", series[0].uid);
  EXPECT_EQ(phone, server_.resources().at("/cal/bins.ics").data);
  // Nothing changed: nothing written, one request.
  const std::string file = test::ReadBytes(a_.path());
  const std::string sidecar = SidecarOf(a_.path());
  const int writes = server_.writes();
  EXPECT_EQ(1, a_.Sync().requests);
  EXPECT_EQ(writes, server_.writes());
  EXPECT_EQ(file, test::ReadBytes(a_.path()));
  EXPECT_EQ(sidecar, SidecarOf(a_.path()));

  // The phone makes it every 3 weeks, renamed: the file follows.
  server_.Write("/cal/bins.ics",
                PhoneSeries("UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\n"
                            "RRULE:FREQ=WEEKLY;INTERVAL=3\r\nSUMMARY:Bins out\r\n"));
  const SyncResult changed = a_.Sync();
  EXPECT_EQ(1, changed.changed_here);
  EXPECT_EQ(0, changed.added_there + changed.changed_there + changed.removed_there);
  EXPECT_EQ(Lines({"2026-03-26 0 once no Bins out"}), Lines(a_.Events()));
  EXPECT_NE(std::string::npos, SidecarOf(a_.path()).find("INTERVAL=3"));
  ASSERT_EQ(1u, RuleEventsOf(a_.path(), DateSettings(), d_).size());

  // The phone removes it: so does the file, series and all.
  server_.Erase("/cal/bins.ics");
  const SyncResult removed = a_.Sync();
  EXPECT_EQ(1, removed.removed_here);
  EXPECT_TRUE(a_.Events().empty());
  EXPECT_FALSE(ReadSidecarText(SidecarPath(a_.path())));
}

TEST_F(SyncEngineTest, ASeriesAlreadyOverOnTheServerStaysThereUntouched) {
  static const struct {
    const char* rule;
  } cases[] = {{"RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=3"}, {"RRULE:FREQ=MONTHLY;UNTIL=20260301"}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    const std::string phone = PhoneSeries(
        std::string("UID:old\r\nDTSTART;VALUE=DATE:20260101\r\n") + c.rule + "\r\nSUMMARY:Old\r\n");
    server.Write("/cal/old.ics", phone);
    const SyncResult r = m.Sync();
    EXPECT_TRUE(r.ok) << c.rule;
    EXPECT_EQ(0, r.added_here + r.added_there) << c.rule;
    EXPECT_TRUE(m.Events().empty()) << c.rule;
    EXPECT_FALSE(ReadSidecarText(SidecarPath(m.path()))) << c.rule;
    EXPECT_EQ(phone, server.resources().at("/cal/old.ics").data) << c.rule;
  }
}

TEST_F(SyncEngineTest, ASeriesGoesOutByItsRuleAndComesRoundWithoutAWrite) {
  RuleEventFields bins;
  bins.date = d_ + 2;  // Thursday 12 March 2026
  bins.warn_days = 1;
  bins.message = "Bins";
  RepeatRule every_2_weeks;
  every_2_weeks.interval = 2;
  bins.rule = every_2_weeks;
  AddRuleEvent(a_.path(), bins, DateSettings(), d_);
  const SyncResult r = a_.Sync();
  EXPECT_EQ(1, r.added_there);
  ASSERT_EQ(1u, server_.resources().size());
  const std::string sent = server_.resources().begin()->second.data;
  const std::string uid = RuleEventsOf(a_.path(), DateSettings(), d_).at(0).uid;
  EXPECT_EQ("UID:" + uid, LineOf(sent, "UID"));
  EXPECT_EQ("RRULE:FREQ=WEEKLY;INTERVAL=2", LineOf(sent, "RRULE")) << sent;
  EXPECT_EQ("DTSTART;VALUE=DATE:20260312", LineOf(sent, "DTSTART")) << sent;
  EXPECT_EQ(std::string::npos, sent.find(kRecordProperty)) << sent;
  // Once: not as a one-off beside it.
  EXPECT_EQ(Lines({"2026-03-12 1 once no Bins"}), Lines(a_.Events()));
  EXPECT_EQ(1, a_.Sync().requests);

  // Its day: the check finishes the record, the step moves it on, and
  // the server's series already comes round on the new day.
  day_ = d_ + 2;
  StepRuleEvents(a_.path(), DateSettings(), day_);
  a_.Check({false});
  StepRuleEvents(a_.path(), DateSettings(), day_);
  EXPECT_EQ(Lines({"2026-03-26 1 once no Bins"}), Lines(a_.Events()));
  const int writes = server_.writes();
  const SyncResult moved = a_.Sync();
  EXPECT_EQ(writes, server_.writes());
  EXPECT_EQ(0, moved.added_there + moved.changed_there + moved.removed_there);
  EXPECT_EQ(0, moved.added_here + moved.changed_here + moved.removed_here);
  EXPECT_EQ(sent, server_.resources().begin()->second.data);
  ASSERT_EQ(1u, RuleEventsOf(a_.path(), DateSettings(), day_).size());
}

TEST_F(SyncEngineTest, AnAcknowledgedSeriesGoesBackOnTheServersAlarm) {
  // The phone's, with an alarm a day before and a property of its own.
  const std::string phone = PhoneSeries(
      "UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
      "SUMMARY:Bins\r\nX-PHONE-COLOUR:green\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
      "DESCRIPTION:Bins\r\nTRIGGER;RELATED=START:-P1D\r\nEND:VALARM\r\n");
  server_.Write("/cal/bins.ics", phone);
  a_.Sync();
  EXPECT_EQ(Lines({"2026-03-19 1 once no Bins"}), Lines(a_.Events()));
  day_ = d_ + 8;  // the 18th, its warning day
  a_.Check({true});
  EXPECT_EQ(Lines({"2026-03-19 1 once ack Bins"}), Lines(a_.Events()));
  const SyncResult r = a_.Sync();
  EXPECT_EQ(1, r.changed_there);
  const std::string now = server_.resources().at("/cal/bins.ics").data;
  EXPECT_EQ("ACKNOWLEDGED:20260318T235959Z", LineOf(now, "ACKNOWLEDGED")) << now;
  for (const char* kept : {"DTSTART", "RRULE", "UID", "SUMMARY", "X-PHONE-COLOUR", "TRIGGER"}) {
    EXPECT_EQ(LineOf(phone, kept), LineOf(now, kept)) << kept;
  }
  EXPECT_EQ(Lines({"2026-03-19 1 once ack Bins"}), Lines(a_.Events()));
  // Nothing more to send, nothing to take: both sides agree.
  const int writes = server_.writes();
  const std::string file = test::ReadBytes(a_.path());
  a_.Sync();
  EXPECT_EQ(writes, server_.writes());
  EXPECT_EQ(file, test::ReadBytes(a_.path()));
}

TEST_F(SyncEngineTest, ASeriesRemovedHereBeforeItsDayGoesFromTheServer) {
  server_.Write("/cal/bins.ics", PhoneSeries("UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\n"
                                             "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Bins\r\n"));
  a_.Sync();
  ASSERT_EQ(1u, a_.Events().size());
  RemoveRuleEvent(a_.path(), 1, DateSettings(), d_);
  const SyncResult r = a_.Sync();
  EXPECT_EQ(1, r.removed_there);
  EXPECT_TRUE(server_.resources().empty());
  EXPECT_TRUE(a_.Events().empty());
}

// Removed by another program (its record alone): the step takes that for
// the series removed, and so does the server; but a series changed on the
// server meanwhile stays there and comes back.
TEST_F(SyncEngineTest, ASeriesRecordRemovedByAnotherProgramRemovesTheSeriesUnlessChangedThere) {
  for (const bool changed_there : {false, true}) {
    test::TempDir dir;
    test::MemoryCollection server;
    Machine m(dir.path(), server, &day_);
    server.Write("/cal/bins.ics", PhoneSeries("UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\n"
                                              "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Bins\r\n"));
    m.Sync();
    m.Remove(1);
    const std::string theirs = PhoneSeries(
        "UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
        "SUMMARY:Bins and glass\r\n");
    if (changed_there) server.Write("/cal/bins.ics", theirs);
    m.Sync();
    if (changed_there) {
      EXPECT_EQ(theirs, server.resources().at("/cal/bins.ics").data);
      EXPECT_EQ(Lines({"2026-03-19 0 once no Bins and glass"}), Lines(m.Events()));
    } else {
      EXPECT_TRUE(server.resources().empty());
      EXPECT_TRUE(m.Events().empty());
    }
  }
}

// A sync stopped between bringing a series in and saving its state: the
// next pairs the series it finds by its UID rather than adding a second.
TEST_F(SyncEngineTest, ASeriesBroughtInByAStoppedSyncIsNotBroughtInTwice) {
  server_.Write("/cal/bins.ics", PhoneSeries("UID:bins@phone\r\nDTSTART;VALUE=DATE:20260305\r\n"
                                             "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Bins\r\n"));
  for (const char* moment : {"state saved", "sending"}) {
    a_.at_moment = [moment](const char* now) {
      if (std::string(now) == moment) throw test::Killed{};
    };
    EXPECT_THROW(a_.Sync(), test::Killed) << moment;
  }
  a_.at_moment = nullptr;
  a_.Sync();
  EXPECT_EQ(Lines({"2026-03-19 0 once no Bins"}), Lines(a_.Events()));
  EXPECT_EQ(1u, RuleEventsOf(a_.path(), DateSettings(), d_).size());
  EXPECT_EQ(1u, server_.resources().size());
  EXPECT_EQ(1, a_.Sync().requests);
}

// A sync killed before or after any of its requests while it sends a
// series or its acknowledgement: the next one ends as an uninterrupted one
// would, the series once on each side.
TEST_F(SyncEngineTest, ASeriesSentByAKilledSyncIsSentOnceAndItsAcknowledgementLands) {
  const auto sync_killed = [](Machine& m, test::MemoryCollection& server, int at, bool after) {
    test::HookedCollection hooked(server);
    auto hook = [at](int call, const std::string&) {
      if (call == at) throw test::Killed();
    };
    (after ? hooked.after : hooked.before) = hook;
    try {
      m.Sync(hooked);
      return false;
    } catch (const test::Killed&) {
      return true;
    }
  };
  int kills = 0;
  for (int at = 1; at <= 8; ++at) {
    for (const bool after : {false, true}) {
      const std::string what =
          std::string(after ? "after" : "before") + " request " + std::to_string(at);
      test::TempDir dir;
      test::MemoryCollection server;
      DateValue day = d_;
      Machine m(dir.path(), server, &day);
      RuleEventFields bins;
      bins.date = d_ + 2;
      bins.warn_days = 1;
      bins.message = "Bins";
      RepeatRule every_2_weeks;
      every_2_weeks.interval = 2;
      bins.rule = every_2_weeks;
      AddRuleEvent(m.path(), bins, DateSettings(), d_);
      kills += sync_killed(m, server, at, after);
      m.Sync();
      ASSERT_EQ(1u, server.resources().size()) << what;
      const std::string sent = server.resources().begin()->second.data;
      EXPECT_EQ("RRULE:FREQ=WEEKLY;INTERVAL=2", LineOf(sent, "RRULE")) << what;
      EXPECT_EQ(Lines({"2026-03-12 1 once no Bins"}), Lines(m.Events())) << what;

      day = d_ + 1;
      m.Check({true});
      kills += sync_killed(m, server, at, after);
      m.Sync();
      ASSERT_EQ(1u, server.resources().size()) << what;
      const std::string acknowledged = server.resources().begin()->second.data;
      EXPECT_EQ("ACKNOWLEDGED:20260311T235959Z", LineOf(acknowledged, "ACKNOWLEDGED")) << what;
      EXPECT_EQ(LineOf(sent, "RRULE"), LineOf(acknowledged, "RRULE")) << what;
      EXPECT_EQ(LineOf(sent, "DTSTART"), LineOf(acknowledged, "DTSTART")) << what;
      EXPECT_EQ(Lines({"2026-03-12 1 once ack Bins"}), Lines(m.Events())) << what;
      ASSERT_EQ(1u, RuleEventsOf(m.path(), DateSettings(), day).size()) << what;
      // And then quiet.
      const int writes = server.writes();
      const std::string file = test::ReadBytes(m.path());
      m.Sync();
      EXPECT_EQ(writes, server.writes()) << what;
      EXPECT_EQ(file, test::ReadBytes(m.path())) << what;
    }
  }
  EXPECT_GE(kills, 10);
}

}  // namespace
}  // namespace brimday
