// The next occurrence of a rule-event against libical's own expansion of
// the same VEVENT (icalcomponent_foreach_recurrence: the rule, RDATE and
// EXDATE), with its moved and cancelled occurrences applied, over five
// years from several starts: every occurrence is found from the day after
// the one before it, from its own day and from between, and a series that
// ends is over after its last day.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/rule_occurrence.h"
#include "tests/common/time_zone_guard.h"

namespace brimday {
namespace {

constexpr int kYears = 5;

std::string Ical(DateValue date) {
  const Ymd d = DecodeDate(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

std::string Iso(std::optional<DateValue> date) {
  return date ? WriteIsoDate(*date) : std::string("none");
}

// A rule and what is done to its occurrences, each named by its place in
// the plain expansion (0: the first), so that one row fits every start.
struct Row {
  const char* rule;                        // the RRULE's value; "" for none
  std::vector<int> excluded;               // EXDATE of these occurrences
  std::vector<int> added;                  // RDATE this many days after the start
  std::vector<std::pair<int, int>> moved;  // occurrence, days it moves by
  std::vector<int> cancelled;              // STATUS:CANCELLED overrides
};

const Row kRows[] = {
    {"FREQ=DAILY", {}, {}, {}, {}},
    {"FREQ=DAILY;INTERVAL=3", {}, {}, {}, {}},
    {"FREQ=DAILY;COUNT=10", {}, {}, {}, {}},
    {"FREQ=DAILY;INTERVAL=10;COUNT=40", {3}, {5}, {}, {}},
    {"FREQ=WEEKLY", {}, {}, {}, {}},
    {"FREQ=WEEKLY;INTERVAL=2", {}, {}, {}, {}},
    {"FREQ=WEEKLY;INTERVAL=3", {}, {}, {}, {}},
    {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", {}, {}, {}, {}},
    {"FREQ=WEEKLY;BYDAY=SA,SU", {}, {}, {}, {}},
    {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", {}, {}, {}, {}},
    {"FREQ=WEEKLY;WKST=SU;INTERVAL=2;BYDAY=SU,FR", {}, {}, {}, {}},
    {"FREQ=DAILY;BYDAY=MO,WE,FR", {}, {}, {}, {}},
    {"FREQ=WEEKLY;COUNT=10", {}, {}, {}, {}},
    {"FREQ=WEEKLY;INTERVAL=2;UNTIL=20270630", {}, {}, {}, {}},
    {"FREQ=MONTHLY", {}, {}, {}, {}},
    {"FREQ=MONTHLY;INTERVAL=3", {}, {}, {}, {}},
    {"FREQ=MONTHLY;INTERVAL=6;COUNT=7", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=-1", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=31", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=29", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=1,15", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=-2", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=2TU", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=-1FR", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=1MO,3MO", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=5TH", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=-2SU", {}, {}, {}, {}},
    {"FREQ=MONTHLY;INTERVAL=2;BYDAY=1WE", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=2", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20280101", {}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=3TH;COUNT=12", {}, {}, {}, {}},
    {"FREQ=YEARLY", {}, {}, {}, {}},
    {"FREQ=YEARLY;INTERVAL=2", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=1,7;BYMONTHDAY=1", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYYEARDAY=100", {}, {}, {}, {}},
    {"FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1", {}, {}, {}, {}},
    {"FREQ=YEARLY;COUNT=3", {}, {}, {}, {}},
    {"FREQ=WEEKLY;INTERVAL=2", {1, 4, 5}, {}, {}, {}},
    {"FREQ=MONTHLY;BYDAY=-1FR", {0}, {}, {}, {}},
    {"FREQ=WEEKLY", {}, {3, 10, 400}, {}, {}},
    {"", {}, {20, 50}, {}, {}},
    {"", {0}, {7}, {}, {}},
    {"FREQ=WEEKLY", {}, {}, {{2, 1}}, {}},
    {"FREQ=WEEKLY", {}, {}, {{2, -3}, {5, 12}}, {}},
    {"FREQ=MONTHLY;BYMONTHDAY=-1", {}, {}, {{0, 2}, {11, -5}}, {}},
    {"FREQ=WEEKLY;INTERVAL=2", {}, {}, {}, {1, 2}},
    {"FREQ=YEARLY", {}, {}, {{1, 40}}, {3}},
    {"FREQ=WEEKLY;COUNT=6", {}, {}, {{5, 30}}, {0}},
    {"FREQ=MONTHLY;COUNT=4", {}, {}, {}, {3}},
    {"FREQ=DAILY;INTERVAL=7;UNTIL=20261231", {2}, {1}, {{4, 2}}, {6}},
};

const char* const kStarts[] = {"2024-02-29", "2025-01-31", "2026-06-15", "2027-01-08"};

// The days libical's own expansion gives for master from its start to end.
std::vector<DateValue> LibicalDays(icalcomponent* master, DateValue end) {
  std::vector<DateValue> days;
  const icaltimetype from = icalcomponent_get_dtstart(master);
  icaltimetype to = from;
  const Ymd e = DecodeDate(end);
  to.year = e.year;
  to.month = e.month;
  to.day = e.day;
  icalcomponent_foreach_recurrence(
      master, from, to,
      [](icalcomponent*, struct icaltime_span* span, void* data) {
        // Whole days in UTC: the span's start is the day's first second.
        const std::time_t t = span->start;
        std::tm tm{};
        gmtime_r(&t, &tm);
        static_cast<std::vector<DateValue>*>(data)->push_back(
            EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
      },
      &days);
  return days;
}

// The sidecar text of row from start, and the days the series falls on up
// to end as the reference has them.
struct Case {
  std::string text;
  std::vector<DateValue> days;
};

Case MakeCase(const Row& row, DateValue start, DateValue end) {
  std::string head = "BEGIN:VEVENT\r\nUID:row\r\nDTSTART;VALUE=DATE:" + Ical(start) + "\r\n";
  if (*row.rule != '\0') head += std::string("RRULE:") + row.rule + "\r\n";
  head += "SUMMARY:Row\r\nX-BRIMDAY-RECORD;X-DUE=" + Ical(start) + ";X-WARN-DAYS=0:\"Row\"\r\n";
  // The plain expansion names the occurrences the row's places refer to.
  const std::string plain_text = "BEGIN:VCALENDAR\r\n" + head + "END:VEVENT\r\nEND:VCALENDAR\r\n";
  std::vector<RuleSeries> plain = ParseSidecar(plain_text, "plain");
  const std::vector<DateValue> plain_days = LibicalDays(plain[0].master.get(), end);
  const auto nth = [&](int n) { return plain_days.at(static_cast<size_t>(n)); };
  // A place the series from this start does not reach changes nothing.
  const auto has = [&](int n) { return static_cast<size_t>(n) < plain_days.size(); };

  std::string body = head;
  for (int n : row.excluded) {
    if (has(n)) body += "EXDATE;VALUE=DATE:" + Ical(nth(n)) + "\r\n";
  }
  for (int d : row.added) body += "RDATE;VALUE=DATE:" + Ical(start + d) + "\r\n";
  body += "END:VEVENT\r\n";
  for (const auto& [n, by] : row.moved) {
    if (!has(n)) continue;
    body += "BEGIN:VEVENT\r\nUID:row\r\nRECURRENCE-ID;VALUE=DATE:" + Ical(nth(n)) +
            "\r\nDTSTART;VALUE=DATE:" + Ical(nth(n) + by) + "\r\nSUMMARY:Row\r\nEND:VEVENT\r\n";
  }
  for (int n : row.cancelled) {
    if (!has(n)) continue;
    body += "BEGIN:VEVENT\r\nUID:row\r\nRECURRENCE-ID;VALUE=DATE:" + Ical(nth(n)) +
            "\r\nDTSTART;VALUE=DATE:" + Ical(nth(n)) +
            "\r\nSTATUS:CANCELLED\r\nSUMMARY:Row\r\nEND:VEVENT\r\n";
  }
  Case c;
  c.text = "BEGIN:VCALENDAR\r\n" + body + "END:VCALENDAR\r\n";

  std::vector<RuleSeries> parsed = ParseSidecar(c.text, "case");
  std::vector<DateValue> days = LibicalDays(parsed[0].master.get(), end);
  for (const auto& [n, by] : row.moved) {
    if (!has(n)) continue;
    auto it = std::find(days.begin(), days.end(), nth(n));
    if (it != days.end()) *it = nth(n) + by;
  }
  for (int n : row.cancelled) {
    if (!has(n)) continue;
    days.erase(std::remove(days.begin(), days.end(), nth(n)), days.end());
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  c.days = std::move(days);
  return c;
}

TEST(RuleOccurrence, EveryRowAgreesWithLibicalsExpansion) {
  test::TimeZoneGuard utc("UTC");
  int series = 0;
  int mismatches = 0;
  long queries = 0;
  for (const Row& row : kRows) {
    for (const char* start_text : kStarts) {
      const DateValue start = *ReadIsoDate(start_text);
      const Ymd s = DecodeDate(start);
      const DateValue horizon = EncodeDate(s.year + kYears, s.month, std::min(s.day, 28));
      // Years more, so that an occurrence moved past the horizon still counts
      // and a rule's end is seen as libical sees it.
      const Case c = MakeCase(row, start, EncodeDate(s.year + 4 * kYears, 1, 1));
      const std::vector<RuleSeries> parsed = ParseSidecar(c.text, "case");
      ++series;
      const std::string name = std::string(row.rule) + " from " + start_text + "\n" + c.text;
      const auto expect = [&](DateValue from, std::optional<DateValue> want) {
        ++queries;
        const std::optional<DateValue> got = NextOccurrence(parsed[0], from);
        if (got != want) {
          ++mismatches;
          ADD_FAILURE() << "from " << Iso(from) << ": want " << Iso(want) << ", got " << Iso(got)
                        << "\n"
                        << name;
        }
      };
      DateValue previous = start - 40;
      for (DateValue day : c.days) {
        if (day > horizon) break;
        expect(previous + 1, day);
        expect(day, day);
        if (day - previous > 2) expect(previous + (day - previous) / 2, day);
        previous = day;
      }
      // A series that ends within the horizon is over after its last day.
      if (!c.days.empty() && c.days.back() < horizon) expect(c.days.back() + 1, std::nullopt);
    }
  }
  std::cout << "next occurrence against libical: " << std::size(kRows) << " rules x "
            << std::size(kStarts) << " starts (" << series << " series) x " << kYears << " years, "
            << queries << " days asked, " << mismatches << " mismatches\n";
  EXPECT_EQ(0, mismatches);
}

// Read back as the sidecar's reader makes it: the same row gives the same
// days whether its EXDATEs come one to a line or several on one.
TEST(RuleOccurrence, SeveralDaysOnOneLineCountEach) {
  const std::string text =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270104\r\n"
      "RRULE:FREQ=WEEKLY\r\nEXDATE;VALUE=DATE:20270111,20270118\r\n"
      "RDATE;VALUE=DATE:20270112,20270113\r\n"
      "X-BRIMDAY-RECORD;X-DUE=20270104;X-WARN-DAYS=0:\"A\"\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::vector<RuleSeries> parsed = ParseSidecar(text, "t");
  static const struct {
    const char* from;
    const char* want;
  } cases[] = {
      {"2027-01-05", "2027-01-12"}, {"2027-01-13", "2027-01-13"}, {"2027-01-14", "2027-01-25"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, Iso(NextOccurrence(parsed[0], *ReadIsoDate(c.from)))) << c.from;
  }
}

}  // namespace
}  // namespace brimday
