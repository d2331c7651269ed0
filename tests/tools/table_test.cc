// The list's table and the command line's manners, in-process.

#include "tools/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/event_views.h"
#include "tools/help_format.h"

namespace brimday {
namespace {

using test::ViewOf;

// The result is a count of days, so the tests below add and subtract plain numbers, as in
// Day(2027, 1, 1) + i % 7.
DateValue Day(int year, int month, int day) { return EncodeDate(year, month, day); }

// Without a date the event is unreadable: it gets a problem instead, and due_date keeps its
// default. Flags, warning days and message are left for the caller to fill in.
Event At(int number, std::optional<DateValue> due) {
  Event e;
  e.number = number;
  if (due) {
    e.due_date = *due;
  } else {
    e.problem = EventProblem{11, "'31/02/2025' is not a valid date"};
  }
  return e;
}

// Keeps the order of the events, which is the file order that sorting must preserve for equal
// dates.
EventViews ViewsOf(const std::vector<Event>& events) {
  EventViews views;
  for (const Event& e : events) views.push_back(ViewOf(e));
  return views;
}

// Each expected order is the event numbers run together. In the first case 5 (1 January 2026)
// comes before 3 (20 December 2026), then 1 and 4 share 1 January 2027 and stay in file order, and
// the unreadable 2 ends the list: "53142".
TEST(ListView, SortsByDueKeepingFileOrderForEqualDatesAndUnreadableLast) {
  static const struct {
    std::vector<Event> events;
    const char* order;
  } cases[] = {
      {{At(1, Day(2027, 1, 1)), At(2, std::nullopt), At(3, Day(2026, 12, 20)),
        At(4, Day(2027, 1, 1)), At(5, Day(2026, 1, 1))},
       "53142"},
      // Already in order, and dates before day 0 of the date count.
      {{At(1, Day(1, 1, 1)), At(2, Day(1899, 12, 29)), At(3, Day(9999, 12, 31))}, "123"},
      {{At(1, std::nullopt), At(2, std::nullopt), At(3, Day(9999, 12, 31)), At(4, Day(1, 1, 1))},
       "4312"},
      {{}, ""},
      // Places that trade round several cycles at once: (1 2), (3 4 5) and 6
      // staying where it is.
      {{At(1, Day(2026, 1, 2)), At(2, Day(2026, 1, 1)), At(3, Day(2026, 1, 5)),
        At(4, Day(2026, 1, 3)), At(5, Day(2026, 1, 4)), At(6, Day(2026, 1, 6))},
       "214536"},
  };
  for (const auto& c : cases) {
    EventViews views = ViewsOf(c.events);
    SortByDue(views);
    // Every number in the cases is a single digit, so the joined string can be read only one way.
    std::string order;
    for (const EventView& e : views) order += std::to_string(e.number);
    EXPECT_EQ(c.order, order) << c.order;
  }
}

// One row of each sort, for a today of 15 December 2026: three days overdue, due today, and
// unreadable. The first row leaves its warning days unset, and the table is expected to show 0.
std::vector<Event> SampleRows() {
  std::vector<Event> events = {At(1, Day(2026, 12, 12)), At(2, Day(2026, 12, 15)),
                               At(3, std::nullopt)};
  events[0].flags.single = true;
  events[0].message = "Overdue thing";
  events[1].flags.weekly = true;
  events[1].warn_days = 2;
  events[1].flags.acknowledged = true;
  events[1].message = "Team meeting with everyone";
  return events;
}

std::string EventTable(const std::vector<Event>& events, DateValue today,
                       const DateSettings& settings, const TableStyle& style) {
  std::ostringstream out;
  WriteEventTable(out, ViewsOf(events), today, settings, style);
  return out.str();
}

TEST(ListView, FitsTheWidthCuttingMessages) {
  DateSettings settings;  // dd/mm/yyyy
  TableStyle style;
  // The six columns before the message take 50 characters with their two-space gaps, which leaves
  // 10. A longer message keeps its first 7 and ends in three dots, as "Team me..." does.
  style.width = 60;
  const std::string table = EventTable(SampleRows(), Day(2026, 12, 15), settings, style);
  EXPECT_EQ(
      "#  Due         When            Kind    Warn  Ack  Message\n"
      "1  12/12/2026  3 days overdue  once       0  no   Overdue...\n"
      "2  15/12/2026  Today           weekly     2  yes  Team me...\n"
      "3  ?           unreadable      -                  line 11...\n",
      table);
  // Width 0 means no limit, so the message runs whole to the end of its row.
  style.width = 0;
  EXPECT_NE(std::string::npos, EventTable(SampleRows(), Day(2026, 12, 15), settings, style)
                                   .find("Team meeting with everyone\n"));
}

// Escape 31 is red, 1 is bold and 0 resets. The unreadable row is red like the overdue one, and
// the reset comes before the newline so that no colour runs into the next row.
TEST(ListView, ColoursOverdueRedAndTodayBold) {
  TableStyle style;
  style.colour = true;
  const std::string table = EventTable(SampleRows(), Day(2026, 12, 15), DateSettings(), style);
  EXPECT_EQ(0u, table.find("#  Due"));  // the header stays plain
  EXPECT_NE(std::string::npos, table.find("\033[31m1  12/12/2026"));
  EXPECT_NE(std::string::npos, table.find("\033[1m2  15/12/2026"));
  EXPECT_NE(std::string::npos, table.find("\033[31m3  ?"));
  EXPECT_NE(std::string::npos, table.find("valid date\033[0m\n"));
}

TEST(ListView, WritesALongTableWhole) {
  // Far longer than one piece of output, with a message longer than a piece.
  std::vector<Event> events;
  for (int i = 1; i <= 5000; ++i) {
    events.push_back(At(i, Day(2027, 1, 1) + i % 7));
    events.back().flags.yearly = true;
    events.back().message = "Event " + std::to_string(i);
  }
  // Index 2500 is event number 2501, the row the loop below treats apart.
  events[2500].message = std::string(300000, 'x');
  const std::string table = EventTable(events, Day(2026, 12, 15), DateSettings(), TableStyle());
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  // The number column is four wide because of 5000, and its heading is aligned right like the
  // numbers.
  EXPECT_EQ("   #  Due         When        Kind    Warn  Ack  Message", line);
  for (int i = 1; i <= 5000; ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << i;
    const std::string number = std::to_string(i);
    EXPECT_EQ(std::string(4 - number.size(), ' ') + number, line.substr(0, 4)) << line;
    const std::string message = i == 2501 ? std::string(300000, 'x') : "Event " + number;
    EXPECT_EQ(message, line.substr(line.size() - message.size())) << i;
  }
  // Nothing may follow the last event, neither a repeated row nor a blank line.
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(ListView, EachColumnIsAsWideAsItsWidestCell) {
  // Random lists, against widths found the plain way: every cell of every
  // row measured.
  std::mt19937 random(20261215);
  const DateValue today = Day(2026, 12, 15);
  for (const char* format : {"%d/%m/%Y", "%e.%m.%y", "%a %e %b %Y"}) {
    DateSettings settings;
    settings.short_format = format;
    for (int round = 0; round < 200; ++round) {
      std::vector<Event> events;
      const int count = 1 + static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i) {
        const bool far = random() % 8 == 0;
        // One date in eight, on average, lies on 1 January of a year from 1 to 9999, which
        // stretches the When column. The rest fall from 20 days before today to 19 after.
        const DateValue due =
            far ? Day(1 + static_cast<int>(random() % 9999), 1, 1) : today - 20 + random() % 40;
        // Numbers run from 1 to round + 2, so later rounds reach three digits. Repeats do no harm,
        // since only widths matter here.
        events.push_back(At(1 + static_cast<int>(random() % (round + 2)),
                            random() % 10 == 0 ? std::nullopt : std::optional<DateValue>(due)));
        Event& e = events.back();
        // The cast comes before the subtraction because the generator's values are unsigned and
        // would wrap instead of going negative. The range is -1000 to 1000, and "-1000" is wider
        // than its heading.
        e.warn_days = static_cast<int32_t>(random() % 2001) - 1000;
        // The kinds are drawn independently, so an event may have several or none, and KindText
        // must give a cell for each mix.
        e.flags.single = random() % 2;
        e.flags.weekly = random() % 3 == 0;
        e.flags.monthly = random() % 4 == 0;
        e.flags.yearly = random() % 2;
        e.flags.acknowledged = random() % 2;
      }
      // Starts from the lengths of the headings, so a column is never narrower than its heading
      // and the padding below cannot go negative.
      size_t width[6] = {1, 3, 4, 4, 4, 3};
      for (const Event& e : events) {
        const bool ok = !e.problem;
        const std::string cells[6] = {std::to_string(e.number),
                                      ok ? ShortDateForm(e.due_date, settings) : "?",
                                      ok ? WhenText(e.due_date, today) : "unreadable",
                                      ok ? std::string(KindText(e.flags)) : "-",
                                      ok ? std::to_string(e.warn_days) : "",
                                      ok ? (e.flags.acknowledged ? "yes" : "no") : ""};
        for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], cells[c].size());
      }
      std::string header;
      const char* headings[6] = {"#", "Due", "When", "Kind", "Warn", "Ack"};
      for (int c = 0; c < 6; ++c) {
        const std::string pad(width[c] - std::strlen(headings[c]), ' ');
        // The number and the warning days are aligned right, the other columns left.
        header += (c == 0 || c == 4 ? pad + headings[c] : headings[c] + pad) + "  ";
      }
      const std::string table = EventTable(events, today, settings, TableStyle());
      // The header alone gives away every width, so the rows need no comparison. Message comes
      // last and is not padded.
      ASSERT_EQ(header + "Message", table.substr(0, table.find('\n'))) << format << " " << round;
    }
  }
}

// An empty answer means no suggestion. "e" gets none, though both edit and export begin with it,
// while "imp" is enough for import. "delete" and "new" must find commands spelt quite differently.
TEST(HelpFormat, SuggestsTheCommandMeant) {
  const std::vector<std::string> names = {"list",  "add",    "edit",   "remove", "due",
                                          "check", "export", "import", "help"};
  static const struct {
    const char* typed;
    const char* meant;
  } cases[] = {
      {"lst", "list"},    {"ls", "list"},    {"rm", "remove"},  {"delete", "remove"},
      {"LIST", "list"},   {"ad", "add"},     {"rem", "remove"}, {"exprot", "export"},
      {"chek", "check"},  {"new", "add"},    {"xyzzy", ""},     {"e", ""},
      {"frobnicate", ""}, {"imp", "import"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.meant, SuggestCommand(c.typed, names)) << c.typed;
  }
}

TEST(HelpFormat, WrapsLongLinesUnderTheirDescription) {
  const std::string wrapped = WrapHelp(
      "  -w,--warn N    Days before the due date that reminders start, counted in whole days "
      "from the event\n"
      "short\n"
      "A plain paragraph line that runs on well past the eightieth column of the terminal.\n",
      40);
  EXPECT_EQ(
      "  -w,--warn N    Days before the due\n"
      "                 date that reminders\n"
      "                 start, counted in whole\n"
      "                 days from the event\n"
      "short\n"
      "A plain paragraph line that runs on well\n"
      "past the eightieth column of the\n"
      "terminal.\n",
      wrapped);
}

}  // namespace
}  // namespace brimday
