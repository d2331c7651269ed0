#ifndef BRIMDAY_CALENDAR_RULE_CHANGES_H_
#define BRIMDAY_CALENDAR_RULE_CHANGES_H_

// Adding, changing and removing an event that may repeat by a rule
// (repeat_rule.h): the one place that changes a rule-event's sidecar entry
// (repeat_sidecar.h) and its record in the event file together. An event
// whose rule a record's kind can say (PlainKindOf) is a plain record of that
// kind, with no sidecar entry; any other rule is a series in the sidecar and,
// in the event file, its next occurrence on or after today as a one-off.
//
// Every change holds the event file's lock (EventFile) from its first read
// to its last write, and writes the event file before the sidecar, each
// atomically, as the step does (rule_step.h): a change ended at any moment
// leaves what the next step repairs, no series lost or doubled. A change
// that touches no series and finds no sidecar never writes one.
//
// Records are named by their number in the file (1 for the first record),
// as the companion numbers them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "events/event.h"
#include "events/repeat_rule.h"

namespace brimday {

// A whole event as a person gives it.
struct RuleEventFields {
  // The day asked for: a series starts on the first day on or after it that
  // its rule falls on (its DTSTART); a plain record is due on its kind's
  // next occurrence on or after today.
  DateValue date = 0;
  int32_t warn_days = 0;
  std::string message;
  // How it repeats; nullopt: once.
  std::optional<RepeatRule> rule;
  // The record's acknowledged line.
  bool acknowledged = false;
};

// A change to an event: what is unset stays as it is.
struct RuleEventChange {
  // A new first day, read as RuleEventFields::date.
  std::optional<DateValue> date;
  std::optional<int32_t> warn_days;
  std::optional<std::string> message;
  // With set_repeat, rule replaces the repeat (nullopt: once); without it
  // the repeat stays, a series' rule exactly as its VEVENT holds it.
  bool set_repeat = false;
  std::optional<RepeatRule> rule;
  // The record's acknowledged line; unset, it stays where the record's date
  // stays and is cleared where the date moves.
  std::optional<bool> acknowledged;
};

// An event of the file as a change sees it.
struct RuleEvent {
  int number = 0;       // its record's number
  bool series = false;  // kept in the sidecar
  std::string uid;      // a series' UID, empty otherwise
  // A series' first day (DTSTART); a plain record's due date.
  DateValue start = 0;
  // A series' rule with its EXDATEs, nullopt when ReadRrule cannot read its
  // RRULE or it has RDATEs or overridden days (a series from another
  // program: it can be renamed, warned of and removed, and given a new rule
  // whole). A plain record's kind as a rule, nullopt for a one-off.
  std::optional<RepeatRule> rule;
  RuleRecord record;  // the record's date, warning days and message
};

struct RuleChangeOptions {
  // How the event file is opened and saved; its lock wait is
  // kLockWaitSeconds unless set otherwise.
  EventFileOptions file = [] {
    EventFileOptions options;
    options.lock_wait_seconds = kLockWaitSeconds;
    return options;
  }();
  // Called just before each file is put in place (the event file saved, the
  // sidecar written or removed), so that tests can end the change there.
  std::function<void()> before_write;
};

// What a change left.
struct RuleChangeResult {
  int number = 0;       // the record's number afterwards
  bool series = false;  // the event is kept in the sidecar
  // The first day chosen: a series' DTSTART, a plain record's due date.
  DateValue first = 0;
  DateValue due = 0;              // the record's due date
  std::optional<EventKind> kind;  // the record's kind (kOnce for a series)
};

// Appends the event, creating the event file (mode 0600) when missing. A
// rule-event gets a new UID, and its VEVENT its DTSTART (the first day on or
// after fields.date its rule falls on), RRULE, EXDATEs, SUMMARY (the
// message) and a display alarm warn_days before. Errors are Error of kind
// kInvalidInput for what cannot be added ("the repeat falls on no day on or
// after 01/02/2027", a message that fails CheckMessage or is not UTF-8, a
// rule RepeatRuleProblem refuses, a date that cannot be stored), and the
// files' own errors (EventFile's, ReadSidecar's, the writes'), each leaving
// both files as they were.
RuleChangeResult AddRuleEvent(const std::string& path, const RuleEventFields& fields,
                              const DateSettings& settings, DateValue today,
                              const RuleChangeOptions& options = {});

// Event number of the file at path as it is now, read without the lock.
// Errors: Error kInvalidInput "there is no event <n> (the file holds <k>)"
// or for a record the check cannot read, and the files' own.
RuleEvent RuleEventAt(const std::string& path, int number, const DateSettings& settings,
                      DateValue today);

// Every series of path's sidecar that has its record in the file, in the
// order of their records; nothing without a sidecar (nothing opened but a
// stat). Read without the lock.
std::vector<RuleEvent> RuleEventsOf(const std::string& path, const DateSettings& settings,
                                    DateValue today);

// Changes event number. A series stays a series unless the change's rule is
// one PlainKindOf says a record can hold, or once: then its entry goes and
// the record is a plain record of that kind. A plain record becomes a
// series when the change's rule needs one. A series' record is rewritten
// in place at its next occurrence on or after today (from the new first
// day, when one is given). A record's acknowledgement is kept where its date
// stays, cleared where it moves. Errors: AddRuleEvent's, and RuleEventAt's
// for a number that names no event.
RuleChangeResult EditRuleEvent(const std::string& path, int number, const RuleEventChange& change,
                               const DateSettings& settings, DateValue today,
                               const RuleChangeOptions& options = {});

// Removes event number's record and, when it is a series' record, the
// series with it. Returns whether a series went. Errors as EditRuleEvent's.
bool RemoveRuleEvent(const std::string& path, int number, const DateSettings& settings,
                     DateValue today, const RuleChangeOptions& options = {});

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_RULE_CHANGES_H_
