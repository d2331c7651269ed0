// The sync against a real CalDAV server: Radicale and Xandikos on
// 127.0.0.1, each test on each, started for it with an empty storage folder. A phone's (or a web
// calendar's) changes are made with plain HTTP requests of their own; today is 10 March 2026 in
// UTC. The kills here stop a sync between two of its requests; the kills of a real sync process at
// any moment are in sync_kill_test.cc.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "calendar/rule_changes.h"
#include "calendar/rule_step.h"
#include "calendar/vevent.h"
#include "eventfile/error.h"
#include "events/repeat_words.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"
#include "tests/common/event_test_util.h"
#include "tests/common/time_zone_guard.h"
#include "tests/sync/caldav_server.h"
#include "tests/sync/radicale_server.h"
#include "tests/sync/sync_test_util.h"
#include "tests/sync/sync_world.h"

namespace brimday {
namespace {

using test::CalDavServer;
using test::Describe;
using test::Fields;
using test::Text;
using test::Texts;
using test::HookedCollection;
using test::Killed;
using test::Lines;
using test::Machine;
using test::PlainRequest;
using test::RadicaleServer;

// Every resource of the calendar at url, by href, as another client reads it.
std::map<std::string, std::string> ResourcesAt(const std::string& url) {
  CalDavClient client(url, "", "");
  std::vector<std::string> hrefs;
  for (const RemoteItem& item : client.List()) hrefs.push_back(item.href);
  std::map<std::string, std::string> data;
  if (hrefs.empty()) return data;
  for (RemoteItem& item : client.Get(hrefs)) data[item.href] = std::move(item.data);
  return data;
}

// The parameter is the server's name.
class ServerSyncTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::map<std::string, std::string> Resources() const { return ResourcesAt(url_); }
  std::vector<std::string> Server() const { return test::ServerEvents(Resources()); }

  // A phone's writes: plain requests of their own, unconditional.
  void PhoneWrite(const std::string& href, const std::string& data) const {
    const long status = PlainRequest("PUT", server_->base_url() + href,
                                     {"Content-Type: text/calendar; charset=utf-8"}, data)
                            .status;
    ASSERT_TRUE(status == 201 || status == 204) << status << " for " << href;
  }
  void PhoneErase(const std::string& href) const {
    const long status = PlainRequest("DELETE", server_->base_url() + href).status;
    ASSERT_TRUE(status == 200 || status == 204) << status << " for " << href;
  }
  // The phone changes the event whose SUMMARY is summary to f, keeping its
  // UID.
  void PhoneChange(const std::string& summary, const SyncFields& f) const {
    for (const auto& [href, data] : Resources()) {
      if (test::IcsProperty(data, "SUMMARY") == summary) {
        PhoneWrite(href, test::PhoneEvent(f, test::IcsProperty(data, "UID")));
        return;
      }
    }
    ADD_FAILURE() << "no resource holds " << summary;
  }
  std::string HrefOf(const std::string& summary) const {
    for (const auto& [href, data] : Resources()) {
      if (test::IcsProperty(data, "SUMMARY") == summary) return href;
    }
    ADD_FAILURE() << "no resource holds " << summary;
    return "";
  }
  // The number of the file's event whose message is message.
  int NumberOf(const std::string& message) {
    for (const Event& e : a_.List()) {
      if (e.message == message) return e.number;
    }
    ADD_FAILURE() << "no event " << message;
    return 0;
  }

  SyncResult Sync(Machine& m) const {
    CalDavClient client(url_, "", "");
    return m.Sync(client);
  }

  // Both sides hold exactly expected, and a sync now costs the server's
  // quiet sync's requests and writes nothing anywhere.
  void ExpectBoth(std::vector<std::string> expected, const std::string& what) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(expected), Lines(a_.Events())) << what << ": the file";
    EXPECT_EQ(Lines(expected), Lines(Server())) << what << ": the server";
    const std::string file = EventFileExists(a_.path()) ? test::ReadBytes(a_.path()) : "";
    const std::string state = test::ReadBytes(a_.state_dir() + "/state");
    const size_t logged = server_->Requests().size();
    const SyncResult quiet = Sync(a_);
    const int quiet_requests = test::ExpectationsOf(GetParam()).quiet_sync_requests;
    EXPECT_EQ(quiet_requests, quiet.requests) << what;
    EXPECT_EQ(logged + static_cast<size_t>(quiet_requests), server_->Requests().size()) << what;
    EXPECT_EQ(file, EventFileExists(a_.path()) ? test::ReadBytes(a_.path()) : "") << what;
    EXPECT_EQ(state, test::ReadBytes(a_.state_dir() + "/state")) << what;
  }

  test::TimeZoneGuard utc_{"UTC0"};
  std::unique_ptr<CalDavServer> server_ = test::StartCalDavServer(GetParam());
  const std::string url_ = server_->MakeCalendar("calendar");
  test::TempDir dir_;
  DateValue day_ = test::FirstDay();
  Machine a_{dir_.File("a"), nullptr, &day_};
  const DateValue d_ = test::FirstDay();
};

std::string ServerName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Servers, ServerSyncTest, ::testing::ValuesIn(test::CalDavServerNames()),
                         ServerName);

TEST_P(ServerSyncTest, FirstSyncBothWaysThenEachChangeOnEachSide) {
  SyncFields dentist = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  const SyncFields rent = Fields(d_ + 21, 2, EventKind::kMonthly, "Rent");
  const SyncFields birthday = Fields(d_ + 40, 3, EventKind::kYearly, "Ann's birthday");
  a_.Add(dentist);
  a_.Add(rent);
  PhoneWrite("/" + server_->owner() + "/calendar/phone-1.ics",
             test::PhoneEvent(birthday, "phone-1@example.com"));
  const SyncResult first = Sync(a_);
  EXPECT_EQ(1, first.added_here);
  EXPECT_EQ(2, first.added_there);
  ExpectBoth({Describe(dentist), Describe(rent), Describe(birthday)}, "first sync");

  static const struct {
    const char* what;
    std::function<void(SyncFields&)> change;
  } cases[] = {
      {"date", [](SyncFields& f) { f.due_date += 5; }},
      {"warning days", [](SyncFields& f) { f.warn_days += 1; }},
      {"kind", [](SyncFields& f) { f.kind = kEventKinds[(static_cast<int>(f.kind) + 1) % 4]; }},
      {"message", [](SyncFields& f) { f.message += " (Dr Weiß)"; }},
      {"acknowledged", [](SyncFields& f) { f.acknowledged = !f.acknowledged; }},
  };
  for (const bool here : {true, false}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (here ? " changed here" : " changed there");
      SyncFields changed = dentist;
      c.change(changed);
      if (here) {
        a_.Edit(NumberOf(dentist.message), changed);
      } else {
        PhoneChange(dentist.message, changed);
      }
      const SyncResult r = Sync(a_);
      EXPECT_EQ(here ? 1 : 0, r.changed_there) << what;
      EXPECT_EQ(here ? 0 : 1, r.changed_here) << what;
      EXPECT_TRUE(r.conflicts.empty()) << what;
      dentist = changed;
      ExpectBoth({Describe(dentist), Describe(rent), Describe(birthday)}, what);
    }
  }
}

// A phone's event, changed here in its date and then in its message: the
// phone's resource on the server changes in just those, and keeps its UID,
// LOCATION, DESCRIPTION, second alarm and all else the phone wrote.
TEST_P(ServerSyncTest, AChangeToAPhonesEventKeepsAllElseThePhoneWrote) {
  const std::string href = "/" + server_->owner() + "/calendar/phone-7.ics";
  const SyncFields dentist = Fields(d_ + 10, 2, EventKind::kOnce, "Dentist");
  PhoneWrite(href, test::RichPhoneEvent(dentist, "phone-7@example.com"));
  EXPECT_EQ(1, Sync(a_).added_here);
  SyncFields moved = dentist;
  moved.due_date += 5;
  SyncFields renamed = moved;
  renamed.message = "Dentist, Dr Weiß";
  for (const SyncFields& changed : {moved, renamed}) {
    a_.Edit(1, changed);
    const SyncResult r = Sync(a_);
    EXPECT_EQ(1, r.changed_there) << changed.message;
    EXPECT_EQ(0, r.added_there + r.removed_there) << changed.message;
    const std::map<std::string, std::string> resources = Resources();
    ASSERT_EQ(1u, resources.size());
    const std::string& data = resources.at(href);
    EXPECT_EQ("", test::ExtrasMissing(data)) << data;
    EXPECT_EQ("phone-7@example.com", test::IcsProperty(data, "UID"));
    EXPECT_EQ(changed.message, test::IcsProperty(data, "SUMMARY"));
    ExpectBoth({Describe(changed)}, changed.message);
  }
}

// The person's calendar keeps its history and its series: what the check
// did (a series moved on, a one-off finished) reaches the server as
// nothing, byte for byte.
TEST_P(ServerSyncTest, TheChecksWorkLeavesTheCalendarsHistoryAndSeriesAsTheyAre) {
  const SyncFields gym = Fields(d_ + 1, 1, EventKind::kWeekly, "Gym");
  const SyncFields call = Fields(d_ + 1, 1, EventKind::kOnce, "Call Bob");
  const SyncFields wedding = Fields(d_ + 1, 0, EventKind::kYearly, "Wedding anniversary");
  a_.Add(gym);
  a_.Add(call);
  a_.Add(wedding);
  // Another client's meeting, with attendees and two alarms.
  PhoneWrite("/" + server_->owner() + "/calendar/review.ics",
             test::RichPhoneEvent(Fields(d_ + 1, 2, EventKind::kOnce, "Project review"),
                                  "review@phone"));
  Sync(a_);
  const std::map<std::string, std::string> before = Resources();
  ASSERT_EQ(4u, before.size());
  day_ = d_ + 10;
  EXPECT_EQ(4u, a_.Check({false, false, false, false}));
  const SyncResult r = Sync(a_);
  EXPECT_EQ(0, r.changed_there + r.removed_there + r.added_there);
  EXPECT_EQ(before, Resources());
  SyncFields moved_gym = gym, moved_wedding = wedding;
  moved_gym.due_date += 7;  // the check moves a series on one step a run
  moved_wedding.due_date = EncodeDate(2027, 3, 11);
  EXPECT_EQ(Lines({Describe(moved_gym), Describe(moved_wedding)}), Lines(a_.Events()));
  // And so it stays.
  const SyncResult quiet = Sync(a_);
  EXPECT_EQ(test::ExpectationsOf(GetParam()).quiet_sync_requests, quiet.requests);
  EXPECT_EQ(before, Resources());
  EXPECT_EQ(2u, a_.Events().size());
}

// Another program edits Brimday's own events: a birthday set to start in
// the year of birth, a weekly meeting made every 2 weeks. Brimday follows
// what it can hold, keeps its event apart where it cannot, and writes
// nothing back either way.
TEST_P(ServerSyncTest, AnotherProgramsEditsOfBrimdaysEventsAreNeverFought) {
  const SyncFields birthday = Fields(d_ + 40, 3, EventKind::kYearly, "Ann's birthday");
  const SyncFields meeting = Fields(d_ + 2, 1, EventKind::kWeekly, "Team meeting");
  a_.Add(birthday);
  a_.Add(meeting);
  Sync(a_);
  const auto edited = [this](const std::string& summary, const std::string& from,
                             const std::string& to) {
    const std::string href = HrefOf(summary);
    std::string data = Resources().at(href);
    const size_t at = data.find(from);
    EXPECT_NE(std::string::npos, at) << data;
    if (at == std::string::npos) return;
    data.replace(at, from.size(), to);
    PhoneWrite(href, data);
  };
  const std::string year = WriteIsoDate(birthday.due_date).substr(0, 4);
  edited("Ann's birthday", "DTSTART;VALUE=DATE:" + year, "DTSTART;VALUE=DATE:1980");
  edited("Team meeting", "RRULE:FREQ=WEEKLY", "RRULE:FREQ=WEEKLY;INTERVAL=2");
  const std::map<std::string, std::string> theirs = Resources();

  SyncResult r = Sync(a_);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.conflicts.empty()) << Lines(Texts(r.conflicts));
  EXPECT_EQ(0, r.added_there + r.changed_there + r.removed_there);
  EXPECT_EQ(0, r.added_here + r.changed_here + r.removed_here);
  ASSERT_EQ(1u, r.not_representable.size());
  EXPECT_EQ(0u, Text(r.not_representable[0]).find("Team meeting, "));
  EXPECT_NE(std::string::npos,
            Text(r.not_representable[0]).find(
                ": changed on the server to every 2 weeks, which the file cannot hold"))
      << Text(r.not_representable[0]);
  EXPECT_EQ(Lines({Describe(meeting), Describe(birthday)}), Lines(a_.Events()));
  EXPECT_EQ(theirs, Resources());

  // The meeting's day comes: the check moves it on here; the server's
  // series stays the other program's.
  day_ = d_ + 2;
  a_.Check({false});
  r = Sync(a_);
  EXPECT_TRUE(r.conflicts.empty()) << Lines(Texts(r.conflicts));
  EXPECT_EQ(0, r.added_there + r.changed_there + r.removed_there);
  EXPECT_EQ(1u, r.not_representable.size());
  EXPECT_EQ(theirs, Resources());
  SyncFields moved = meeting;
  moved.due_date += 7;
  EXPECT_EQ(Lines({Describe(moved), Describe(birthday)}), Lines(a_.Events()));
  EXPECT_EQ(test::ExpectationsOf(GetParam()).quiet_sync_requests, Sync(a_).requests);
}

// A series every 2 weeks made on the phone: the file holds it as its next
// occurrence, says its rule in words, moves it on without a write to the
// server, and an acknowledgement goes back on the server's own VEVENT.
TEST_P(ServerSyncTest, APhonesSeriesEvery2WeeksReachesTheCheckAndItsAcknowledgementGoesBack) {
  const std::string href = "/" + server_->owner() + "/calendar/bins.ics";
  PhoneWrite(href,
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
             "UID:bins@phone\r\nDTSTAMP:20260301T080000Z\r\nDTSTART;VALUE=DATE:20260305\r\n"
             "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Bins\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
             "DESCRIPTION:Bins\r\nTRIGGER;RELATED=START:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\n"
             "END:VCALENDAR\r\n");
  const std::map<std::string, std::string> phone = Resources();
  ASSERT_EQ(1u, phone.size());
  const std::string as_made = phone.begin()->second;
  SyncResult r = Sync(a_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.not_representable.empty()) << Lines(Texts(r.not_representable));
  EXPECT_EQ(Lines({"2026-03-19 1 once no Bins"}), Lines(a_.Events()));
  const std::vector<RuleEvent> series = RuleEventsOf(a_.path(), DateSettings(), d_);
  ASSERT_EQ(1u, series.size());
  ASSERT_TRUE(series[0].rule);
  EXPECT_EQ("every 2 weeks",
            RepeatWords(*series[0].rule, series[0].start, ShortDateFormatter(DateSettings())));
  EXPECT_EQ(phone, Resources());

  // Its day: the check, with the step around it, moves it on; the sync
  // writes nothing.
  day_ = d_ + 9;
  StepRuleEvents(a_.path(), DateSettings(), day_);
  a_.Check({false});
  StepRuleEvents(a_.path(), DateSettings(), day_);
  EXPECT_EQ(Lines({"2026-04-02 1 once no Bins"}), Lines(a_.Events()));
  r = Sync(a_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(0, r.added_there + r.changed_there + r.removed_there);
  EXPECT_EQ(phone, Resources());

  // Acknowledged on its warning day: the server's VEVENT gets it, its rule
  // and start byte for byte.
  day_ = d_ + 22;
  a_.Check({true});
  r = Sync(a_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(1, r.changed_there);
  const std::map<std::string, std::string> now = Resources();
  ASSERT_EQ(1u, now.size());
  const std::string& acknowledged = now.begin()->second;
  EXPECT_EQ("20260401T235959Z", test::IcsProperty(acknowledged, "ACKNOWLEDGED")) << acknowledged;
  for (const char* kept :
       {"RRULE", "DTSTART;VALUE=DATE", "UID", "SUMMARY", "TRIGGER;RELATED=START"}) {
    EXPECT_EQ(test::IcsProperty(as_made, kept), test::IcsProperty(acknowledged, kept)) << kept;
    EXPECT_FALSE(test::IcsProperty(acknowledged, kept).empty()) << kept;
  }
  EXPECT_EQ(Lines({"2026-04-02 1 once ack Bins"}), Lines(a_.Events()));
  EXPECT_EQ(now, Resources());
}

TEST_P(ServerSyncTest, RemovalsGoAcrossUnlessTheOtherSideChangedTheEvent) {
  const SyncFields x = Fields(d_ + 1, 1, EventKind::kOnce, "Removed here");
  const SyncFields y = Fields(d_ + 2, 1, EventKind::kOnce, "Removed there");
  const SyncFields z = Fields(d_ + 3, 1, EventKind::kOnce, "Removed here, changed there");
  const SyncFields w = Fields(d_ + 4, 1, EventKind::kOnce, "Changed here, removed there");
  for (const SyncFields& f : {x, y, z, w}) a_.Add(f);
  Sync(a_);
  SyncFields z_changed = z, w_changed = w;
  z_changed.warn_days = 5;
  w_changed.due_date += 10;
  PhoneChange(z.message, z_changed);
  PhoneErase(HrefOf(y.message));
  PhoneErase(HrefOf(w.message));
  a_.Edit(NumberOf(w.message), w_changed);
  a_.Remove(NumberOf(z.message));
  a_.Remove(NumberOf(x.message));
  const SyncResult r = Sync(a_);
  EXPECT_EQ(1, r.removed_here);
  EXPECT_EQ(1, r.removed_there);
  EXPECT_TRUE(r.conflicts.empty());
  ExpectBoth({Describe(z_changed), Describe(w_changed)}, "after the removals");
}

TEST_P(ServerSyncTest, BothSidesChangingAnEventKeepsBothAndNamesIt) {
  const SyncFields dentist = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  a_.Add(dentist);
  Sync(a_);
  SyncFields here = dentist, there = dentist;
  here.acknowledged = true;
  there.due_date += 2;
  a_.Edit(1, here);
  PhoneChange("Dentist", there);
  const std::string href = HrefOf("Dentist");
  const std::string theirs = Resources().at(href);
  const SyncResult r = Sync(a_);
  ASSERT_EQ(1u, r.conflicts.size());
  EXPECT_EQ("Dentist, 20/03/2026: changed on both sides; both versions kept", Text(r.conflicts[0]));
  EXPECT_EQ(theirs, Resources().at(href));
  EXPECT_EQ(r.conflicts, LastSyncResult(a_.state_dir()).conflicts);
  ExpectBoth({Describe(here), Describe(there)}, "after the conflict");
}

TEST_P(ServerSyncTest, AnEventItCannotHoldIsLeftUntouchedAndNamed) {
  const std::string href = "/" + server_->owner() + "/calendar/bins.ics";
  const std::string bins =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:bins\r\n"
      "DTSTAMP:20260301T120000Z\r\nDTSTART:20260320T090000Z\r\n"
      "RRULE:FREQ=HOURLY;INTERVAL=2\r\nSUMMARY:Bins\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  PhoneWrite(href, bins);
  const std::string stored = Resources().at(href);
  const SyncFields dentist = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  a_.Add(dentist);
  const SyncResult r = Sync(a_);
  ASSERT_EQ(1u, r.not_representable.size());
  // A series says whole days alone: one within a day is no event here.
  EXPECT_EQ(href + " (Bins): several times a day", Text(r.not_representable[0]));
  EXPECT_EQ(Lines({Describe(dentist)}), Lines(a_.Events()));
  // Every event removed here: the one it cannot hold stays as it was.
  a_.Remove(1);
  const SyncResult after = Sync(a_);
  EXPECT_EQ(r.not_representable, after.not_representable);
  const std::map<std::string, std::string> left = Resources();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(stored, left.at(href));
}

// A second client writes between the sync's read and its write: the 412
// makes the sync read again and merge; nothing is overwritten.
TEST_P(ServerSyncTest, APreconditionFailedRaceMergesAndNeverOverwrites) {
  const SyncFields dentist = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  const SyncFields rent = Fields(d_ + 21, 2, EventKind::kMonthly, "Rent");
  a_.Add(dentist);
  a_.Add(rent);
  Sync(a_);
  SyncFields here = dentist, there = dentist, rent_there = rent;
  here.warn_days = 1;
  there.message = "Dentist (moved)";
  rent_there.warn_days = 9;
  a_.Edit(NumberOf("Dentist"), here);
  a_.Remove(NumberOf("Rent"));
  const std::string dentist_href = HrefOf("Dentist");
  const std::string rent_href = HrefOf("Rent");
  const std::string dentist_uid = test::IcsProperty(Resources().at(dentist_href), "UID");
  const std::string rent_uid = test::IcsProperty(Resources().at(rent_href), "UID");
  CalDavClient client(url_, "", "");
  HookedCollection hooked(client);
  int raced = 0;
  hooked.before = [&](int, const std::string& method) {
    if ((method == "PUT" || method == "DELETE") && raced++ == 0) {
      PhoneWrite(dentist_href, test::PhoneEvent(there, dentist_uid));
      PhoneWrite(rent_href, test::PhoneEvent(rent_there, rent_uid));
    }
  };
  const SyncResult r = a_.Sync(hooked);
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(1u, r.conflicts.size());
  EXPECT_NE(std::string::npos, Resources().at(dentist_href).find("SUMMARY:Dentist (moved)"));
  ExpectBoth({Describe(here), Describe(there), Describe(rent_there)}, "after the race");
}

TEST_P(ServerSyncTest, ServerDownWrongPasswordAndNoCalendarEachSayWhyAndChangeNothing) {
  const SyncFields dentist = Fields(d_ + 10, 7, EventKind::kOnce, "Dentist");
  a_.Add(dentist);
  Sync(a_);
  a_.Add(Fields(d_ + 11, 1, EventKind::kOnce, "Added since"));
  const std::string file = test::ReadBytes(a_.path());
  const std::string state = test::ReadBytes(a_.state_dir() + "/state");
  const auto expect_refused = [&](Collection& collection, const std::string& message) {
    try {
      a_.Sync(collection);
      ADD_FAILURE() << "no error; wanted " << message;
    } catch (const Error& e) {
      EXPECT_EQ(message, std::string(e.what()));
    }
    EXPECT_EQ(file, test::ReadBytes(a_.path())) << message;
    EXPECT_EQ(state, test::ReadBytes(a_.state_dir() + "/state")) << message;
    const SyncResult last = LastSyncResult(a_.state_dir());
    EXPECT_FALSE(last.ok) << message;
    EXPECT_EQ(message, last.error);
  };

  // Not a calendar: a plain collection beside it, with a fresh state (a
  // state refuses another collection before it asks the server anything).
  test::TempDir other;
  Machine b(other.File("b"), nullptr, &day_);
  b.Add(dentist);
  const std::string book = server_->MakeCollection("contacts");
  CalDavClient not_calendar(book, "", "");
  const std::string b_file = test::ReadBytes(b.path());
  try {
    b.Sync(not_calendar);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(book + " is not a calendar collection", std::string(e.what()));
  }
  EXPECT_EQ(b_file, test::ReadBytes(b.path()));

  // The wrong password, on a server that asks for one (Radicale: Xandikos
  // has no logins of its own).
  RadicaleServer::Options options;
  options.user = "ann";
  options.password = "c0rrect h0rse";
  RadicaleServer guarded(options);
  const std::string guarded_url = guarded.MakeCalendar("calendar");
  test::TempDir third;
  Machine c(third.File("c"), nullptr, &day_);
  c.Add(dentist);
  const std::string c_file = test::ReadBytes(c.path());
  CalDavClient wrong(guarded_url, "ann", "wr0ng");
  try {
    c.Sync(wrong);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ("the server refused the login for ann; run brimday-events sync setup again",
              std::string(e.what()));
    EXPECT_EQ(std::string::npos, std::string(e.what()).find("wr0ng"));
  }
  EXPECT_EQ(c_file, test::ReadBytes(c.path()));
  EXPECT_EQ(std::string::npos, test::ReadBytes(c.state_dir() + "/last-result").find("wr0ng"));

  // The server down.
  CalDavClient down(url_, "", "");
  server_->Stop();
  const std::string authority = url_.substr(7, url_.find('/', 7) - 7);
  expect_refused(down, "Could not reach the calendar server at " + authority +
                           ": the connection was refused");
}

// The world of sync_world.h on a real server: A and B sync in this process,
// and are killed between two requests (before one reaches the server, or
// after the server has done it) at a request the seed chooses.
test::World::Server ServerWorld(const CalDavServer& server, const std::string& url) {
  test::World::Server s;
  s.resources = [url] { return ResourcesAt(url); };
  s.write = [&server](const std::string& href, const std::string& data) {
    PlainRequest("PUT", server.base_url() + href, {"Content-Type: text/calendar; charset=utf-8"},
                 data);
  };
  s.erase = [&server](const std::string& href) {
    PlainRequest("DELETE", server.base_url() + href);
  };
  s.href_for = [url](const std::string& name) { return CalDavClient(url, "", "").HrefFor(name); };
  s.sync = [url](Machine& m, bool kill, std::mt19937& rng, std::vector<std::string>& conflicts) {
    CalDavClient client(url, "", "");
    HookedCollection hooked(client);
    if (kill) {
      const int at = 1 + static_cast<int>(rng() % 8);
      auto hook = [at](int call, const std::string&) {
        if (call == at) throw Killed();
      };
      (rng() % 2 == 0 ? hooked.before : hooked.after) = hook;
    }
    try {
      conflicts = Texts(m.Sync(hooked).conflicts);
      return true;
    } catch (const Killed&) {
      return false;
    }
  };
  return s;
}

class ServerConvergenceTest : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Servers, ServerConvergenceTest,
                         ::testing::ValuesIn(test::CalDavServerNames()), ServerName);

TEST_P(ServerConvergenceTest, TwoFilesThroughOneCalendarConvergeWithNothingLost) {
  test::TimeZoneGuard utc("UTC0");
  static const unsigned seeds[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
  int kills = 0, compared = 0, differences = 0, syncs = 0;
  for (const unsigned seed : seeds) {
    const std::unique_ptr<CalDavServer> server = test::StartCalDavServer(GetParam());
    const std::string url = server->MakeCalendar("calendar");
    test::World world(seed, ServerWorld(*server, url));
    for (int step = 0; step < 120; ++step) world.Step();
    const int found = world.Finish(compared);
    EXPECT_EQ(0, found) << "seed " << seed;
    differences += found;
    kills += world.kills();
    syncs += world.syncs();
  }
  std::cout << GetParam() << ", seeds: " << std::size(seeds) << ", syncs: " << syncs
            << ", kills: " << kills << ", events compared: " << compared
            << ", differences: " << differences << "\n";
}

}  // namespace
}  // namespace brimday
