// The sync's decision without a server or a file: every cell of the table,
// what each side did as the plan tells it, and the matching passes.
#include "sync/sync_plan.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "calendar/ics_file.h"
#include "calendar/vevent.h"
#include "tests/sync/sync_test_util.h"

namespace brimday {
namespace {

using test::Fields;

constexpr ServerDid kServerRows[] = {ServerDid::kNothing,         ServerDid::kChanged,
                                     ServerDid::kCannotHold,      ServerDid::kStillCannotHold,
                                     ServerDid::kRemoved,         ServerDid::kUnread};
constexpr FileDid kFileColumns[] = {FileDid::kNothing, FileDid::kMovedOn, FileDid::kChanged,
                                    FileDid::kRemoved, FileDid::kFinished};

TEST(SyncPlanTest, EveryCellOfTheTableIsTheDocumentedAction) {
  using A = Action;
  // As docs/sync-algorithm.md states it.
  const Action expected[6][5] = {
      {A::kKeep, A::kSendChange, A::kSendChange, A::kRemoveThere, A::kForget},
      {A::kTakeChange, A::kTakeMovedChange, A::kBothKept, A::kBringBack, A::kForget},
      {A::kKeepApart, A::kKeepApart, A::kBothKept, A::kForget, A::kForget},
      {A::kKeepApart, A::kKeepApart, A::kKeepApart, A::kForget, A::kForget},
      {A::kRemoveHere, A::kRemoveHere, A::kSendAsNew, A::kForget, A::kForget},
      {A::kWait, A::kWait, A::kWait, A::kWait, A::kWait},
  };
  for (int s = 0; s < 6; ++s) {
    for (int f = 0; f < 5; ++f) {
      EXPECT_EQ(expected[s][f], Decide(kServerRows[s], kFileColumns[f]))
          << "server row " << s << ", file column " << f;
    }
  }
  // Nothing the check alone did ever removes or rewrites on the server.
  for (const ServerDid s : kServerRows) {
    EXPECT_NE(Action::kRemoveThere, Decide(s, FileDid::kFinished));
    EXPECT_NE(Action::kSendChange, Decide(s, FileDid::kFinished));
  }
}

TEST(SyncPlanTest, WhatTheFileDidIsToldFromTheAgreedFieldsAndToday) {
  const DateValue today = test::FirstDay();
  const SyncFields once = Fields(today, 3, EventKind::kOnce, "Call Bob");
  const SyncFields weekly = Fields(today, 1, EventKind::kWeekly, "Gym", true);
  SyncFields moved = weekly;
  moved.due_date += 7;
  moved.acknowledged = false;
  SyncFields renamed = weekly;
  renamed.message = "Gym class";
  SyncFields earlier = weekly;
  earlier.due_date -= 7;
  SyncFields once_later = once;
  once_later.due_date += 1;
  SyncFields acknowledged = once;
  acknowledged.acknowledged = true;
  static const struct {
    const char* what;
    SyncFields agreed;
    std::optional<SyncFields> local;
    FileDid did;
  } cases[] = {
      {"the same", weekly, weekly, FileDid::kNothing},
      {"moved on by the check", weekly, moved, FileDid::kMovedOn},
      {"a new message", weekly, renamed, FileDid::kChanged},
      {"moved back", weekly, earlier, FileDid::kChanged},
      {"a one-off moved later", once, once_later, FileDid::kChanged},
      {"acknowledged", once, acknowledged, FileDid::kChanged},
      {"a one-off gone on its day", once, std::nullopt, FileDid::kFinished},
      {"a series gone", weekly, std::nullopt, FileDid::kRemoved},
      {"a one-off gone before its day", once_later, std::nullopt, FileDid::kRemoved},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.did, FileDidTo(c.agreed, c.local ? &*c.local : nullptr, today)) << c.what;
  }
  // A one-off overdue and gone is finished too.
  EXPECT_EQ(FileDid::kFinished, FileDidTo(once, nullptr, today + 5));
}

// One state's event, its resource as the server holds it and the file's
// event: what the plan does.
struct OneEvent {
  DateValue today = test::FirstDay();
  DateSettings settings;
  SyncState state;
  RemoteChanges remote;
  std::vector<Local> locals;

  explicit OneEvent(const SyncFields& agreed) {
    state.events.push_back({"/cal/e.ics", "\"1\"", "e-uid", agreed});
  }
  void ServerHolds(const std::string& data) {
    Fetched f;
    f.href = "/cal/e.ics";
    f.etag = "\"2\"";
    f.data = data;
    f.text = ReadResourceText(data);
    remote.changed[f.href] = f;
  }
  void FileHolds(const SyncFields& f) {
    Local l;
    l.event.number = static_cast<int>(locals.size()) + 1;
    l.fields = f;
    locals.push_back(l);
  }
  Plan Run() {
    const std::vector<ServerSide> sides = ServerSides(state, remote, today, settings);
    return MakePlan(state, remote, sides, locals, today, settings);
  }
};

TEST(SyncPlanTest, ASeriesReadsAsAgreedWhateverItsStartWhoeverWroteIt) {
  const DateValue today = test::FirstDay();
  const SyncFields birthday = Fields(today + 30, 7, EventKind::kYearly, "Ann's birthday");
  const Ymd d = DecodeDate(birthday.due_date);
  char start[64];
  std::snprintf(start, sizeof start, "DTSTART;VALUE=DATE:1980%02d%02d", d.month, d.day);
  const SyncFields weekly = Fields(today + 6, 1, EventKind::kWeekly, "Gym");
  static const struct {
    const char* what;
    SyncFields agreed;
    std::string start;  // the DTSTART line another program gave it
  } cases[] = {
      {"a birthday set to the year of birth", birthday, start},
      {"a weekly series started weeks before", weekly,
       "DTSTART;VALUE=DATE:" + WriteIsoDate(today + 6 - 21).substr(0, 4) +
           WriteIsoDate(today + 6 - 21).substr(5, 2) + WriteIsoDate(today + 6 - 21).substr(8, 2)},
  };
  for (const auto& c : cases) {
    for (const char* prodid : {kIcsProdId, "-//Phone//EN"}) {
      OneEvent e(c.agreed);
      std::string data = test::PhoneEvent(c.agreed, "e-uid");
      const size_t at = data.find("DTSTART");
      data.replace(at, data.find("\r\n", at) - at, c.start);
      const size_t prod = data.find("PRODID:") + 7;
      data.replace(prod, data.find("\r\n", prod) - prod, prodid);
      e.ServerHolds(data);
      e.FileHolds(c.agreed);
      const Plan plan = e.Run();
      EXPECT_TRUE(plan.edits.empty() && plan.adds.empty() && plan.changes.empty())
          << c.what << ", " << prodid;
      ASSERT_EQ(1u, plan.events.size()) << c.what;
      EXPECT_EQ(c.agreed, plan.events[0].fields) << c.what;
      EXPECT_EQ("\"2\"", plan.events[0].etag) << c.what;
    }
  }
}

TEST(SyncPlanTest, TheCheckMovingASeriesOnOnlyFollowsAServersChange) {
  const DateValue today = test::FirstDay();
  const SyncFields weekly = Fields(today, 1, EventKind::kWeekly, "Gym");
  SyncFields moved = weekly;
  moved.due_date += 7;
  // The server's change: a new message, the series as it was.
  SyncFields renamed = weekly;
  renamed.message = "Gym class";
  OneEvent e(weekly);
  e.ServerHolds(test::PhoneEvent(renamed, "e-uid"));
  e.FileHolds(moved);
  const Plan plan = e.Run();
  EXPECT_TRUE(plan.conflicts.empty());
  EXPECT_TRUE(plan.changes.empty());
  SyncFields expected = moved;
  expected.message = "Gym class";
  ASSERT_EQ(1u, plan.edits.size());
  EXPECT_EQ(expected, *plan.edits.at(1));
  EXPECT_EQ(expected, plan.events.at(0).fields);
}

TEST(SyncPlanTest, AFinishedEventIsHistoryUnlessTheServerMovedItOn) {
  const DateValue today = test::FirstDay();
  const SyncFields call = Fields(today, 1, EventKind::kOnce, "Call Bob");
  SyncFields later = call;
  later.due_date += 3;
  SyncFields described = call;
  described.warn_days = 2;
  static const struct {
    const char* what;
    std::optional<SyncFields> server;  // the server's change, if any
    bool comes_back;
  } cases[] = {
      {"unchanged there", std::nullopt, false},
      {"changed there on the same day", described, false},
      {"moved to a day still to come", later, true},
  };
  for (const auto& c : cases) {
    OneEvent e(call);
    if (c.server) e.ServerHolds(test::PhoneEvent(*c.server, "e-uid"));
    const Plan plan = e.Run();
    EXPECT_TRUE(plan.removals.empty()) << c.what;
    EXPECT_TRUE(plan.news.empty()) << c.what;
    if (c.comes_back) {
      ASSERT_EQ(1u, plan.adds.size()) << c.what;
      EXPECT_EQ(*c.server, plan.adds[0]) << c.what;
    } else {
      EXPECT_TRUE(plan.adds.empty()) << c.what;
      EXPECT_TRUE(plan.events.empty()) << c.what;
      // Known as left alone, not read again until it changes, and not
      // named.
      ASSERT_EQ(1u, plan.skipped.size()) << c.what;
      EXPECT_EQ(kInThePast, plan.skipped[0].reason) << c.what;
      EXPECT_TRUE(plan.not_representable.empty()) << c.what;
    }
  }
  // Gone before its day, it goes from the server.
  OneEvent e(later);
  EXPECT_EQ(1u, e.Run().removals.size());
}

TEST(SyncPlanTest, TheMatchingPassesFindTheFilesEventByWhatStillHolds) {
  const DateValue today = test::FirstDay();
  const SyncFields dentist = Fields(today + 10, 7, EventKind::kOnce, "Dentist");
  SyncFields warned = dentist;
  warned.warn_days = 2;
  SyncFields renamed = dentist;
  renamed.message = "Dentist at 9";
  SyncFields redated = dentist;
  redated.due_date += 1;
  SyncFields elsewhere = Fields(today + 3, 7, EventKind::kWeekly, "Other");
  static const struct {
    const char* what;
    SyncFields in_file;
    bool found;
  } cases[] = {
      {"the same fields", dentist, true},
      {"the same UID (other warning days)", warned, true},
      {"the same message (another day)", redated, true},
      {"the same kind and day (another message)", renamed, true},
      {"nothing in common", elsewhere, false},
  };
  for (const auto& c : cases) {
    std::vector<PairedEvent> known{{"/cal/e.ics", "\"1\"", "e-uid", dentist}};
    std::vector<ServerSide> sides(1);
    Local decoy;  // a problem record is never matched
    decoy.why_not = "a bad date";
    Local l;
    l.fields = c.in_file;
    std::vector<Local> locals{decoy, l};
    const std::vector<int> match = MatchEvents(known, sides, locals);
    EXPECT_EQ(c.found ? 1 : -1, match[0]) << c.what;
    EXPECT_EQ(c.found, locals[1].taken) << c.what;
  }
  // What the server changed it to is found first, before an event with the
  // agreed fields.
  std::vector<PairedEvent> known{{"/cal/e.ics", "\"1\"", "e-uid", dentist}};
  std::vector<ServerSide> sides(1);
  sides[0].did = ServerDid::kChanged;
  sides[0].fields = renamed;
  std::vector<Local> locals(2);
  locals[0].fields = dentist;
  locals[1].fields = renamed;
  EXPECT_EQ(1, MatchEvents(known, sides, locals)[0]);
}

}  // namespace
}  // namespace brimday
