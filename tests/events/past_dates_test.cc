#include "events/past_dates.h"

#include <gtest/gtest.h>

#include <string>

#include "eventfile/error.h"

namespace brimday {
namespace {

DateValue Iso(const char* text) { return *ReadIsoDate(text); }

TEST(PastDates, RepeatingEventsMoveToTheirNextOccurrence) {
  static const struct {
    char kind;  // w, m, y
    const char* due;
    const char* today;
    const char* stored;
  } cases[] = {
      // Today or later stays as it is.
      {'y', "2030-01-01", "2026-12-15", "2030-01-01"},
      {'m', "2026-12-15", "2026-12-15", "2026-12-15"},
      {'w', "2026-12-20", "2026-12-15", "2026-12-20"},
      // A birthday entered with its year of birth.
      {'y', "1980-03-02", "2026-12-15", "2027-03-02"},
      {'y', "1980-12-15", "2026-12-15", "2026-12-15"},
      {'y', "1980-12-20", "2026-12-15", "2026-12-20"},
      // 29 February lands on 28 February in a common year, and on itself in
      // a leap year.
      {'y', "1980-02-29", "2027-01-10", "2027-02-28"},
      {'y', "1980-02-29", "2027-03-01", "2028-02-29"},
      {'y', "1980-02-29", "2028-01-01", "2028-02-29"},
      {'y', "1980-02-29", "2028-02-29", "2028-02-29"},
      // Month ends: the day kept is the event's own.
      {'m', "2020-01-31", "2026-12-15", "2026-12-31"},
      {'m', "2020-01-31", "2027-02-05", "2027-02-28"},
      {'m', "2020-01-31", "2028-02-05", "2028-02-29"},
      {'m', "2020-01-31", "2027-04-10", "2027-04-30"},
      {'m', "2020-01-31", "2027-05-01", "2027-05-31"},
      {'m', "2020-01-10", "2026-12-15", "2027-01-10"},
      {'m', "2020-01-15", "2026-12-15", "2026-12-15"},
      {'m', "2020-03-30", "2027-02-28", "2027-02-28"},
      // Weekly keeps the weekday: 15 December 2026 is a Tuesday.
      {'w', "2026-12-01", "2026-12-15", "2026-12-15"},
      {'w', "2026-12-02", "2026-12-15", "2026-12-16"},
      {'w', "2026-11-30", "2026-12-15", "2026-12-21"},
      {'w', "1999-06-14", "2026-12-15", "2026-12-21"},
  };
  for (const auto& c : cases) {
    const DateValue due = Iso(c.due);
    const DateValue today = Iso(c.today);
    const DateValue stored = c.kind == 'w'   ? WeeklyOnOrAfter(due, today)
                             : c.kind == 'm' ? MonthlyOnOrAfter(due, today)
                                             : YearlyOnOrAfter(due, today);
    EXPECT_EQ(c.stored, WriteIsoDate(stored)) << c.kind << " " << c.due << " " << c.today;
  }
}

TEST(PastDates, NoOccurrencePastTheYear9999) {
  EXPECT_THROW(YearlyOnOrAfter(Iso("2000-01-01"), Iso("9999-12-31")), Error);
  EXPECT_THROW(MonthlyOnOrAfter(Iso("2000-01-01"), Iso("9999-12-31")), Error);
  EXPECT_THROW(WeeklyOnOrAfter(Iso("9999-12-30"), Iso("9999-12-31")), Error);
  EXPECT_EQ("9999-12-31", WriteIsoDate(YearlyOnOrAfter(Iso("2000-12-31"), Iso("9999-12-31"))));
  // What the companion and the window show says so in words, not in the
  // date encoder's.
  for (const EventKind kind : {EventKind::kWeekly, EventKind::kMonthly, EventKind::kYearly}) {
    try {
      OccurrenceOnOrAfter(Iso("9999-12-20"), kind, Iso("9999-12-31"));
      ADD_FAILURE() << static_cast<int>(kind);
    } catch (const Error& e) {
      EXPECT_STREQ("That day has passed and its next occurrence would lie past the year 9999",
                   e.what())
          << static_cast<int>(kind);
    }
  }
}

// The file holds only the next date: once a shorter month has taken a 31st to
// its last day, the event stays there. Whoever stores such an event is told.
TEST(ShortMonthNote, TellsOfADaySomeMonthsLack) {
  static const struct {
    char kind;  // o, w, m, y
    const char* entered;
    const char* stored;
    const char* note;  // "" for none
  } cases[] = {
      {'m', "2027-01-31", "2027-01-31",
       "On the 31st: shorter months move it to their last day for good."},
      {'m', "2027-03-31", "2027-03-31",
       "On the 31st: shorter months move it to their last day for good."},
      {'m', "2027-05-30", "2027-05-30",
       "On the 30th: shorter months move it to their last day for good."},
      // A leap year's February has the 29th; the next common one has not.
      {'m', "2027-12-29", "2027-12-29",
       "On the 29th: shorter months move it to their last day for good."},
      // A past date already stored on a shorter month's last day.
      {'m', "2020-01-31", "2027-04-30",
       "On the 31st: shorter months move it to their last day for good."},
      {'y', "1980-02-29", "2027-02-28",
       "On 29 February: common years move it to the 28th for good."},
      {'y', "2028-02-29", "2028-02-29",
       "On 29 February: common years move it to the 28th for good."},
      {'m', "2027-01-28", "2027-01-28", ""},
      {'y', "2027-03-31", "2027-03-31", ""},
      {'w', "2027-01-31", "2027-01-31", ""},
      {'o', "2027-01-31", "2027-01-31", ""},
      // Past the calendar's last year the check stops instead.
      {'m', "9999-12-31", "9999-12-31", ""},
  };
  for (const auto& c : cases) {
    const EventKind kind = c.kind == 'o'   ? EventKind::kOnce
                           : c.kind == 'w' ? EventKind::kWeekly
                           : c.kind == 'm' ? EventKind::kMonthly
                                           : EventKind::kYearly;
    EXPECT_EQ(c.note, ShortMonthNote(Iso(c.entered), Iso(c.stored), kind).value_or(""))
        << c.kind << " " << c.entered;
  }
}

}  // namespace
}  // namespace brimday
