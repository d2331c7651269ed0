// The repeat rules an event can keep: the kind a rule's frequency repeats
// as, and why any other rule cannot be one.
#include <string>
#include <vector>

#include "calendar/vevent_internal.h"

namespace brimday {
namespace internal {
namespace {

const char* const kUnitNames[] = {"weeks", "months", "years"};

bool Present(const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// The entries of a BY list.
std::vector<short> Entries(const short* list, int size) {
  std::vector<short> out;
  for (int i = 0; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(list[i]);
  return out;
}

std::string Ordinal(int position) {
  switch (position) {
    case 1:
      return "first";
    case 2:
      return "second";
    case 3:
      return "third";
    case 4:
      return "fourth";
    case 5:
      return "fifth";
    case -1:
      return "last";
    case -2:
      return "second to last";
    default:
      return "number " + std::to_string(position);
  }
}

}  // namespace

std::optional<std::string> RuleProblem(const icalrecurrencetype& rule, EventKind kind,
                                       DateValue start) {
  const Ymd d = DecodeDate(start);
  if (rule.rscale != nullptr) return std::string("a calendar other than the Gregorian");
  if (rule.interval > 1) {
    const int unit = kind == EventKind::kWeekly ? 0 : kind == EventKind::kMonthly ? 1 : 2;
    return "every " + std::to_string(rule.interval) + " " + kUnitNames[unit];
  }
  const std::vector<short> days = Entries(rule.by_day, ICAL_BY_DAY_SIZE);
  const std::vector<short> month_days = Entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
  const std::vector<short> months = Entries(rule.by_month, ICAL_BY_MONTH_SIZE);
  if (!days.empty()) {
    const int position = icalrecurrencetype_day_position(days[0]);
    const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(days[0])) - 1;
    const bool own_weekday = days.size() == 1 && position == 0 && weekday == WeekdayOf(start);
    if (!(kind == EventKind::kWeekly && own_weekday)) {
      if (days.size() > 1) return std::string("on several days of the week");
      if (weekday < 0 || weekday > 6) return std::string("a repeat rule that cannot be read");
      if (position != 0) return "the " + Ordinal(position) + " " + kWeekdayNames[weekday];
      return std::string("every ") + kWeekdayNames[weekday];
    }
  }
  if (!month_days.empty()) {
    if (kind == EventKind::kWeekly || month_days.size() != 1 || month_days[0] != d.day) {
      if (month_days.size() > 1) return std::string("on several days of the month");
      if (month_days[0] < 0) {
        return month_days[0] == -1 ? std::string("the last day of the month")
                                   : "day " + std::to_string(-month_days[0]) + " from the end";
      }
      return "on day " + std::to_string(month_days[0]) + " of the month";
    }
  }
  if (!months.empty()) {
    if (kind != EventKind::kYearly || months.size() != 1 || months[0] != d.month) {
      return std::string("in some months only");
    }
  }
  if (Present(rule.by_second) || Present(rule.by_minute) || Present(rule.by_hour)) {
    return std::string("several times a day");
  }
  if (Present(rule.by_year_day) || Present(rule.by_week_no) || Present(rule.by_set_pos)) {
    return std::string("a repeat rule Brimday cannot keep");
  }
  return std::nullopt;
}

std::optional<EventKind> KindOfFrequency(icalrecurrencetype_frequency freq, std::string& reason) {
  switch (freq) {
    case ICAL_WEEKLY_RECURRENCE:
      return EventKind::kWeekly;
    case ICAL_MONTHLY_RECURRENCE:
      return EventKind::kMonthly;
    case ICAL_YEARLY_RECURRENCE:
      return EventKind::kYearly;
    case ICAL_DAILY_RECURRENCE:
      reason = "every day";
      break;
    case ICAL_HOURLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_SECONDLY_RECURRENCE:
      reason = "several times a day";
      break;
    default:
      reason = "a repeat rule that cannot be read";
  }
  return std::nullopt;
}

}  // namespace internal
}  // namespace brimday
