// What the check does must be what a calendar shows: for each exported
// repeating event, the occurrences libical's recurrence expander computes
// from the exported rule equal the dates the check moves the event on to,
// for five years ahead. The one exception, a monthly event on the 29th to
// the 31st or a yearly one on 29 February, agrees up to the first month that
// lacks the day and is counted apart (docs/calendar-mapping.md).

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "calendar/calendar_rule.h"
#include "calendar/ics_file.h"
#include "calendar/vevent.h"
#include "events/preview.h"
#include "tests/common/event_views.h"

namespace brimday {
namespace {

constexpr int kYears = 5;

Event MakeEvent(DateValue due, EventKind kind) {
  Event e;
  e.number = 1;
  e.line = 1;
  e.due_date = due;
  e.message = "Event";
  e.flags = RecordFlags{FlagsOf(kind)};
  return e;
}

DateValue Horizon(DateValue due) {
  const Ymd d = DecodeDate(due);
  return EncodeDate(d.year + kYears, d.month, d.day > 28 ? 28 : d.day);
}

// The due dates the check moves event on to, each check run on its due day,
// from its own due date up to the horizon.
std::vector<DateValue> CheckDates(Event event) {
  std::vector<DateValue> dates;
  const DateValue horizon = Horizon(event.due_date);
  while (event.due_date <= horizon) {
    dates.push_back(event.due_date);
    const Ymd day = DecodeDate(event.due_date);
    event.due_date = *DueDateAfterCheck(event, day, DateSettings());
  }
  return dates;
}

// The occurrences libical expands from the exported calendar's only VEVENT,
// read back from the calendar's text, up to the same horizon.
std::vector<DateValue> CalendarDates(const Event& event) {
  EventViews views;
  views.push_back(test::ViewOf(event));
  const IcsExport exported = WriteIcs(views, 0);
  icalcomponent* root = icalparser_parse_string(exported.text.c_str());
  icalcomponent* vevent = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
  const icaltimetype start = icalcomponent_get_dtstart(vevent);
  const icalrecurrencetype rule =
      icalproperty_get_rrule(icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY));
  icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
  std::vector<DateValue> dates;
  const DateValue horizon = Horizon(event.due_date);
  for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
       t = icalrecur_iterator_next(it)) {
    const DateValue date = EncodeDate(t.year, t.month, t.day);
    if (date > horizon) break;
    dates.push_back(date);
  }
  icalrecur_iterator_free(it);
  icalcomponent_free(root);
  return dates;
}

// A monthly event on the 29th to the 31st, or a yearly one on 29 February.
bool DayNotInEveryMonth(DateValue due, EventKind kind) {
  const Ymd d = DecodeDate(due);
  if (kind == EventKind::kMonthly) return d.day >= 29;
  return kind == EventKind::kYearly && d.month == 2 && d.day == 29;
}

struct Tally {
  int events = 0;
  int mismatched = 0;
};

// Compares one event; a mismatch is allowed only where the day is not in
// every month, and there only from the first date the check clamps.
void Compare(DateValue due, EventKind kind, Tally& tally) {
  const Event event = MakeEvent(due, kind);
  const std::vector<DateValue> check = CheckDates(event);
  const std::vector<DateValue> calendar = CalendarDates(event);
  ++tally.events;
  if (check == calendar) {
    EXPECT_TRUE(!DayNotInEveryMonth(due, kind) || check.size() >= 2)
        << WriteIsoDate(due) << ": a short series proves little";
    return;
  }
  ++tally.mismatched;
  ASSERT_TRUE(DayNotInEveryMonth(due, kind))
      << WriteIsoDate(due) << " kind " << static_cast<int>(kind) << ": the calendar and the "
      << "check disagree where they must agree";
  // They agree up to the check's first clamped date.
  const int day = DecodeDate(due).day;
  size_t first_clamped = 0;
  while (first_clamped < check.size() && DecodeDate(check[first_clamped]).day == day) {
    ++first_clamped;
  }
  ASSERT_LT(first_clamped, check.size()) << WriteIsoDate(due);
  for (size_t i = 0; i < first_clamped; ++i) {
    ASSERT_LT(i, calendar.size()) << WriteIsoDate(due);
    EXPECT_EQ(check[i], calendar[i]) << WriteIsoDate(due) << " occurrence " << i;
  }
  // From there on the calendar keeps the day and leaves out the months (or
  // years) without it.
  for (const DateValue date : calendar) EXPECT_EQ(day, DecodeDate(date).day) << WriteIsoDate(due);
}

TEST(RecurrenceProperty, ChosenEventsAgreeWithLibicalForFiveYears) {
  static const struct {
    Ymd due;
    EventKind kind;
    bool agrees;
  } cases[] = {
      {{2025, 6, 16}, EventKind::kWeekly, true},
      {{2024, 12, 30}, EventKind::kWeekly, true},   // across the turn of the year
      {{2024, 2, 29}, EventKind::kWeekly, true},
      {{2025, 1, 15}, EventKind::kMonthly, true},
      {{2025, 12, 28}, EventKind::kMonthly, true},  // the last day every month has
      {{2025, 1, 1}, EventKind::kMonthly, true},
      {{2025, 3, 2}, EventKind::kYearly, true},
      {{2025, 12, 31}, EventKind::kYearly, true},
      {{2024, 2, 28}, EventKind::kYearly, true},
      {{2024, 3, 1}, EventKind::kYearly, true},
      {{2025, 1, 31}, EventKind::kMonthly, false},  // 28 February, then the 28th
      {{2025, 3, 31}, EventKind::kMonthly, false},  // 30 April, then the 30th
      {{2025, 1, 30}, EventKind::kMonthly, false},
      {{2025, 1, 29}, EventKind::kMonthly, false},  // 2025 is a common year
      {{2024, 2, 29}, EventKind::kYearly, false},   // 28 February 2025 on
  };
  Tally tally;
  for (const auto& c : cases) {
    const DateValue due = EncodeDate(c.due.year, c.due.month, c.due.day);
    const int before = tally.mismatched;
    Compare(due, c.kind, tally);
    EXPECT_EQ(c.agrees, tally.mismatched == before) << WriteIsoDate(due);
  }
}

TEST(RecurrenceProperty, EveryDayOfTwoYearsAsEachKind) {
  Tally tally;
  int expected_mismatches = 0;
  for (DateValue due = EncodeDate(2024, 1, 1); due <= EncodeDate(2025, 12, 31); ++due) {
    for (const EventKind kind : {EventKind::kMonthly, EventKind::kYearly}) {
      Compare(due, kind, tally);
      if (DayNotInEveryMonth(due, kind)) ++expected_mismatches;
    }
  }
  for (DateValue due = EncodeDate(2024, 1, 1); due < EncodeDate(2024, 1, 15); ++due) {
    Compare(due, EventKind::kWeekly, tally);
  }
  // Every monthly event on the 29th to the 31st meets a month without its
  // day within five years, and so does every yearly one on 29 February.
  EXPECT_EQ(expected_mismatches, tally.mismatched);
  std::printf("recurrence property: %d events x %d years compared, %d mismatched (monthly on "
              "the 29th-31st, yearly on 29 February)\n",
              tally.events, kYears, tally.mismatched);
}

// The readers' own expander (CalendarRule) counts and finds occurrences as
// libical does, including the months and years a day is missing from.
TEST(CalendarRule, AgreesWithLibical) {
  static const struct {
    Ymd start;
    EventKind kind;
  } cases[] = {
      {{2019, 1, 31}, EventKind::kMonthly}, {{2019, 1, 30}, EventKind::kMonthly},
      {{2020, 1, 29}, EventKind::kMonthly}, {{2019, 5, 12}, EventKind::kMonthly},
      {{2020, 2, 29}, EventKind::kYearly},  {{1999, 12, 31}, EventKind::kYearly},
      {{2020, 3, 4}, EventKind::kWeekly},
  };
  for (const auto& c : cases) {
    const DateValue start = EncodeDate(c.start.year, c.start.month, c.start.day);
    const CalendarRule rule(c.kind, start);
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    r.freq = c.kind == EventKind::kWeekly    ? ICAL_WEEKLY_RECURRENCE
             : c.kind == EventKind::kMonthly ? ICAL_MONTHLY_RECURRENCE
                                             : ICAL_YEARLY_RECURRENCE;
    icaltimetype t0 = icaltime_null_time();
    t0.is_date = 1;
    t0.year = c.start.year;
    t0.month = c.start.month;
    t0.day = c.start.day;
    icalrecur_iterator* it = icalrecur_iterator_new(r, t0);
    int64_t n = 0;
    DateValue previous = start - 1;
    for (icaltimetype t = icalrecur_iterator_next(it); n < 100; t = icalrecur_iterator_next(it), ++n) {
      ASSERT_FALSE(icaltime_is_null_time(t)) << WriteIsoDate(start) << " occurrence " << n;
      const DateValue date = EncodeDate(t.year, t.month, t.day);
      ASSERT_EQ(std::optional<DateValue>(date), rule.Occurrence(n))
          << WriteIsoDate(start) << " occurrence " << n;
      EXPECT_EQ(n, rule.CountBefore(date)) << WriteIsoDate(date);
      EXPECT_EQ(n, rule.CountBefore(previous + 1)) << WriteIsoDate(date);
      previous = date;
    }
    icalrecur_iterator_free(it);
    EXPECT_EQ(0, rule.CountBefore(start - 400)) << WriteIsoDate(start);
  }
}

// Up to the last day a date can be, and past it: what an end in the year
// 9999 is read against.
TEST(CalendarRule, CountsUpToTheYear9999AndPastIt) {
  static const struct {
    Ymd start;
    EventKind kind;
    int64_t count;  // occurrences up to 31 December 9999
  } cases[] = {
      {{2000, 1, 1}, EventKind::kYearly, 8000},   {{2000, 2, 29}, EventKind::kYearly, 1940},
      {{9999, 12, 31}, EventKind::kYearly, 1},     {{2000, 1, 31}, EventKind::kMonthly, 8000 * 7},
      {{9999, 12, 1}, EventKind::kMonthly, 1},     {{9999, 12, 25}, EventKind::kWeekly, 1},
      {{9999, 12, 24}, EventKind::kWeekly, 2},     {{1, 1, 1}, EventKind::kYearly, 9999},
  };
  const DateValue last = EncodeDate(9999, 12, 31);
  for (const auto& c : cases) {
    const DateValue start = EncodeDate(c.start.year, c.start.month, c.start.day);
    const CalendarRule rule(c.kind, start);
    const std::string name = WriteIsoDate(start);
    EXPECT_EQ(c.count, rule.Count()) << name;
    EXPECT_EQ(c.count, rule.CountBefore(last + 1)) << name;
    EXPECT_EQ(c.count, rule.CountBefore(last + 400)) << name;
    EXPECT_TRUE(rule.Occurrence(c.count - 1).has_value()) << name;
    EXPECT_FALSE(rule.Occurrence(c.count).has_value()) << name;
  }
}

}  // namespace
}  // namespace brimday
