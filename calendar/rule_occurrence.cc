#include "calendar/rule_occurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "calendar/ical_day.h"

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

// The days the master's rule gives from the day from on, in order:
// libical's iterator, or DTSTART alone for a master without a rule.
class RuleDays {
 public:
  RuleDays(icalcomponent* master, DateValue from) : from_(from) {
    const icaltimetype start = icalcomponent_get_dtstart(master);
    icalproperty* property = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (property == nullptr) {
      if (const std::optional<DateValue> only = DayOf(start)) {
        only_ = *only;
        has_only_ = true;
      }
      return;
    }
    icaltimetype day = start;
    day.is_date = 1;
    const icalrecurrencetype rule = icalproperty_get_rrule(property);
    iterator_.reset(icalrecur_iterator_new(rule, day));
    // Jumping ahead spares a walk from a start years back; libical cannot
    // jump over a count (and need not when from is the start or earlier).
    const std::optional<DateValue> first = DayOf(start);
    if (iterator_ && rule.count == 0 && first && from > *first) {
      if (icalrecur_iterator_set_start(iterator_.get(), IcalDay(from)) == 0) {
        // Past the rule's UNTIL, or a rule libical does not jump in: walk.
        iterator_.reset(icalrecur_iterator_new(rule, day));
      }
    }
  }

  // The next day, nullopt once the rule has no more.
  std::optional<DateValue> Next() {
    // Plain days, no optional copied round the loop or kept as a member:
    // GCC's -O2 flow analysis cannot see such an optional's value set on
    // every path, and warns (-Wmaybe-uninitialized).
    for (;;) {
      DateValue day = 0;
      if (!iterator_) {
        if (!has_only_) return std::nullopt;
        day = only_;
        has_only_ = false;
      } else {
        if (done_ || ++walked_ > kMaxWalkedDays) {
          done_ = true;
          return std::nullopt;
        }
        const std::optional<DateValue> next = DayOf(icalrecur_iterator_next(iterator_.get()));
        if (!next) {
          done_ = true;
          return std::nullopt;
        }
        day = *next;
      }
      if (day >= from_) return day;
    }
  }

 private:
  DateValue from_;
  std::unique_ptr<icalrecur_iterator, RecurIteratorFree> iterator_;
  DateValue only_ = 0;  // DTSTART, for a master without a rule
  bool has_only_ = false;
  bool done_ = false;
  long walked_ = 0;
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
  const auto is_occurrence = [&](DateValue day) {
    if (excluded.count(day) != 0) return false;
    if (std::binary_search(extra.begin(), extra.end(), day)) return true;
    const std::optional<DateValue> first = RuleDays(master, day).Next();
    return first && *first == day;
  };

  std::optional<DateValue> best;
  const auto offer = [&best](DateValue day) {
    if (!best || day < *best) best = day;
  };
  // An occurrence before date moved on to it or after.
  for (const auto& [original, to] : moved) {
    if (original >= date) break;
    if (to && *to >= date && is_occurrence(original)) offer(*to);
  }
  // The rule's days and the RDATEs from date on, merged in order. The walk
  // stops at the first day that stays where it is (no later one can come
  // before it) once it has passed every overridden day (an override moves
  // its occurrence anywhere, so each must be met to know it is one).
  RuleDays rule(master, date);
  std::optional<DateValue> next_rule = rule.Next();
  size_t next_extra =
      static_cast<size_t>(std::lower_bound(extra.begin(), extra.end(), date) - extra.begin());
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
    } else {
      offer(day);
    }
    if (best && day >= *best && day >= last_moved) break;
  }
  return best;
}

}  // namespace brimday
