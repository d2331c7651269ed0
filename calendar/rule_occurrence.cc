#include "calendar/rule_occurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace brimday {

namespace {

struct RecurIteratorFree {
  void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};

std::optional<DateValue> DayOf(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.year < 1 || t.year > kLastOccurrenceYear || t.month < 1 ||
      t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  return EncodeDate(t.year, t.month, t.day);
}

std::optional<DateValue> RdateDay(icalproperty* p) {
  const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
  if (!icaltime_is_null_time(value.time)) return DayOf(value.time);
  return DayOf(value.period.start);
}

// The days the master's rule gives, in order, from DTSTART: libical's
// iterator, or DTSTART alone for a master without a rule.
class RuleDays {
 public:
  explicit RuleDays(icalcomponent* master) {
    const icaltimetype start = icalcomponent_get_dtstart(master);
    icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (rule == nullptr) {
      only_ = DayOf(start);
      return;
    }
    icaltimetype day = start;
    day.is_date = 1;
    iterator_.reset(icalrecur_iterator_new(icalproperty_get_rrule(rule), day));
  }

  // The next day, nullopt once the rule has no more.
  std::optional<DateValue> Next() {
    if (!iterator_) {
      std::optional<DateValue> day = only_;
      only_.reset();
      return day;
    }
    if (done_) return std::nullopt;
    const std::optional<DateValue> day = DayOf(icalrecur_iterator_next(iterator_.get()));
    if (!day) done_ = true;
    return day;
  }

 private:
  std::unique_ptr<icalrecur_iterator, RecurIteratorFree> iterator_;
  std::optional<DateValue> only_;
  bool done_ = false;
};

}  // namespace

std::optional<DateValue> NextOccurrence(const RuleSeries& series, DateValue date) {
  icalcomponent* master = series.master.get();
  std::set<DateValue> excluded;
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
    if (const std::optional<DateValue> day = DayOf(icalproperty_get_exdate(p))) {
      excluded.insert(*day);
    }
  }
  std::vector<DateValue> extra;
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
    if (const std::optional<DateValue> day = RdateDay(p)) extra.push_back(*day);
  }
  std::sort(extra.begin(), extra.end());
  // Each overridden occurrence's day, and the day it falls on instead
  // (nullopt: cancelled).
  std::map<DateValue, std::optional<DateValue>> moved;
  for (const IcalComponentPtr& o : series.overrides) {
    icalproperty* id = icalcomponent_get_first_property(o.get(), ICAL_RECURRENCEID_PROPERTY);
    if (id == nullptr) continue;
    const std::optional<DateValue> original = DayOf(icalproperty_get_recurrenceid(id));
    if (!original) continue;
    std::optional<DateValue> to = DayOf(icalcomponent_get_dtstart(o.get()));
    if (icalcomponent_get_status(o.get()) == ICAL_STATUS_CANCELLED) to.reset();
    moved[*original] = to;
  }
  const DateValue last_moved = moved.empty() ? date : moved.rbegin()->first;

  std::optional<DateValue> best;
  const auto offer = [&best](DateValue day) {
    if (!best || day < *best) best = day;
  };
  // The rule's days and the RDATEs merged in order. The walk stops at the
  // first day from date on that stays where it is (no later one can come
  // before it) once it has passed every overridden day (an override moves
  // its occurrence anywhere, so each must be met to know it is one).
  RuleDays rule(master);
  std::optional<DateValue> next_rule = rule.Next();
  size_t next_extra = 0;
  std::optional<DateValue> previous;
  while (next_rule || next_extra < extra.size()) {
    DateValue day;
    if (next_rule && (next_extra == extra.size() || *next_rule <= extra[next_extra])) {
      day = *next_rule;
      next_rule = rule.Next();
    } else {
      day = extra[next_extra++];
    }
    if (previous && day == *previous) continue;
    previous = day;
    if (excluded.count(day) != 0) continue;
    const auto it = moved.find(day);
    if (it != moved.end()) {
      if (it->second && *it->second >= date) offer(*it->second);
    } else if (day >= date) {
      offer(day);
    }
    if (best && day >= *best && day >= last_moved) break;
  }
  return best;
}

}  // namespace brimday
