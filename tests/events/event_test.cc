// Events as every front end reads them: the words for their kind and for
// how far off they are.

#include "events/event.h"

#include <gtest/gtest.h>

namespace brimday {
namespace {

// The flags stand in the order once, weekly, monthly, yearly, and the joined text keeps that order
// with a bare comma between. No flag at all gives "-", not an empty string.
TEST(KindText, NamesOneKindOrJoinsTheFlags) {
  static const struct {
    KindFlags kinds;
    const char* text;
  } cases[] = {
      {{true, false, false, false}, "once"},
      {{false, true, false, false}, "weekly"},
      {{false, false, true, false}, "monthly"},
      {{false, false, false, true}, "yearly"},
      {{false, false, false, false}, "-"},
      {{true, true, false, false}, "once,weekly"},
      {{false, true, false, true}, "weekly,yearly"},
      {{true, false, true, true}, "once,monthly,yearly"},
      {{true, true, true, true}, "once,weekly,monthly,yearly"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, KindText(c.kinds)) << c.text;
  }
}

TEST(KindFlags, OneKindIsTheOnlyFlagSet) {
  for (const EventKind kind : kEventKinds) {
    const KindFlags flags = FlagsOf(kind);
    EXPECT_EQ(kind, OneKind(flags)) << KindText(flags);
    EXPECT_TRUE(flags[kind]) << KindText(flags);
  }
  // No flag and two flags give the same nullopt, so a caller that must tell these cases apart has
  // to look at the flags themselves.
  EXPECT_EQ(std::nullopt, OneKind(KindFlags{}));
  EXPECT_EQ(std::nullopt, OneKind(KindFlags{false, true, false, true}));
}

TEST(WhenText, CountsDaysFromToday) {
  static const struct {
    int days;
    const char* text;
  } cases[] = {
      {0, "Today"},           {1, "Tomorrow"},        {2, "in 2 days"},
      {12, "in 12 days"},     {400, "in 400 days"},   {-1, "1 day overdue"},
      {-2, "2 days overdue"}, {-3, "3 days overdue"}, {-365, "365 days overdue"},
  };
  // Starting in mid-December makes the offsets cross year ends: 400 days on is 19 January 2028.
  const DateValue today = EncodeDate(2026, 12, 15);
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, WhenText(today + c.days, today)) << c.days;
  }
}

TEST(WhenText, TheFarthestDatesFitTheRoom) {
  const DateValue first = EncodeDate(1, 1, 1);
  const DateValue last = EncodeDate(9999, 12, 31);
  EXPECT_EQ("in 3652058 days", WhenText(last, first));
  EXPECT_EQ("3652058 days overdue", WhenText(first, last));
  // The overdue text is the longer of the two, 20 characters against 15 for the future one. The
  // strict comparison keeps at least one character of the room spare.
  EXPECT_LT(WhenText(first, last).size(), kWhenTextRoom);
}

}  // namespace
}  // namespace brimday
