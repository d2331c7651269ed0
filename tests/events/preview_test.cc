// What a check would show and do, worked out by the check's own scan.

#include "events/preview.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "events/event_index.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace {

using test::Join;
using test::Rec;

constexpr Ymd kDay{1999, 6, 14};

Event EventOf(const std::vector<std::string>& lines) {
  return ReadEvents(test::CopyOf(lines), DateSettings(), kDay.year).at(0);
}

TEST(PreviewCheck, ShowsTheChecksNoticesAndStopsWhereItWould) {
  const auto lines =
      Join({Rec("15/06/1999", "1", "single"), Rec("14/06/1999", "0", "weekly", false, "Meeting"),
            Rec("31/02/1999", "1", "single"), Rec("14/06/1999", "0", "single", false, "Never")});
  const WorkingCopy copy = test::CopyOf(lines);
  const CheckPreview preview = PreviewCheck(copy, kDay, DateSettings());
  ASSERT_EQ(2u, preview.notices.size());
  EXPECT_EQ((Notice{"Dentist\r\rDue Tomorrow", false}), preview.notices[0]);
  EXPECT_EQ((Notice{"Meeting\r\rDue Today\rEvent Next Due 21/06/1999", true}), preview.notices[1]);
  ASSERT_TRUE(preview.error);
  EXPECT_STREQ("'31/02/1999' is not a valid date", preview.error->what());
  EXPECT_EQ(20, preview.error->line());
  // The notice already names 21/06/1999 as the weekly event's next date, yet the copy's own date
  // line must still read 14/06/1999.
  EXPECT_EQ(lines, test::LinesOf(copy)) << "the copy itself is left alone";
}

TEST(NoticesOn, OneEventOnADay) {
  static const struct {
    std::vector<std::string> record;
    std::vector<Notice> notices;
  } cases[] = {
      {Rec("20/06/1999", "7", "single"), {{"Dentist\r\rDue in 6 days.", false}}},
      {Rec("21/06/1999", "6", "single"), {}},
      {Rec("20/06/1999", "7", "single", true), {}},
      {Rec("14/06/1999", "7", "single", true), {{"Dentist\r\rDue Today", true}}},
      {Rec("10/06/1999", "0", "monthly"),
       {{"Dentist\r\rDue in ** EXPIRED ** days.\rEvent Next Due 10/07/1999", false}}},
      {Rec("20/06/1999", "7", "single+weekly"),
       {{"Dentist\r\rDue in 6 days.", false}, {"Dentist\r\rDue in 6 days.", false}}},
  };
  // A notice shows once the days left are no more than the warning days: 20 - 14 = 6 is within 7,
  // but 21 - 14 = 7 exceeds 6. Passing true to Rec silences the early notice, not the one on the
  // day itself. Two kinds give two notices.
  for (const auto& c : cases) {
    EXPECT_EQ(c.notices, NoticesOn(EventOf(c.record), kDay, DateSettings())) << c.record[1];
  }
}

TEST(DueDateAfterCheck, MovesOnAsTheCheckDoes) {
  static const struct {
    std::vector<std::string> record;
    std::optional<DateValue> due;
  } cases[] = {
      {Rec("20/06/1999", "7", "single"), EncodeDate(1999, 6, 20)},
      {Rec("14/06/1999", "7", "single"), std::nullopt},
      {Rec("01/06/1999", "0", "single"), std::nullopt},
      {Rec("14/06/1999", "0", "weekly"), EncodeDate(1999, 6, 21)},
      {Rec("31/05/1999", "0", "monthly"), EncodeDate(1999, 6, 30)},
      {Rec("14/06/1998", "0", "yearly"), EncodeDate(1999, 6, 14)},
      {Rec("16/06/1999", "7", "weekly"), EncodeDate(1999, 6, 16)},
  };
  // A weekly event due today moves past today, to 21/06, while an overdue event stops at its first
  // occurrence on or after today, so the yearly one from 1998 lands on today itself. A single
  // event due today or earlier has no date left, hence nullopt.
  for (const auto& c : cases) {
    EXPECT_EQ(c.due, DueDateAfterCheck(EventOf(c.record), kDay, DateSettings())) << c.record[1];
  }
}

}  // namespace
}  // namespace brimday
