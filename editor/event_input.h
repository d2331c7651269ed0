#ifndef BRIMDAY_EDITOR_EVENT_INPUT_H_
#define BRIMDAY_EDITOR_EVENT_INPUT_H_

// What the event dialog holds: an event's fields as the user typed them.

#include <optional>
#include <string>

#include "engine/record_flags.h"
#include "events/repeat_rule.h"

namespace brimday::editor {

// Each field as the dialog shows it: for an event being edited, first as
// stored (a value no one could type, such as -5 warning days, as it
// stands), so that a field the user leaves alone compares equal to what was
// shown and is left as the file has it.
struct EventInput {
  std::string date;  // as typed: YYYY-MM-DD, the locale's short form, or a date word
  // Choosing a kind sets its flag alone; a record that holds several flags
  // or none is shown so.
  KindFlags kinds = FlagsOf(EventKind::kOnce);
  std::string warn_days = "0";  // as typed
  std::string message;
  bool acknowledged = false;
  // A repeat no kind can hold (the Repeats More... dialog's), from the date
  // as its first date; the kinds are then all unset. The event is kept as
  // a rule-event: its series beside the file, its next occurrence a one-off
  // record.
  std::optional<RepeatRule> rule = std::nullopt;
  // The repeat in words, shown beside Repeats: the rule's, or for a series
  // whose rule no RepeatRule says, its own (rule unset, kinds unset: the
  // series keeps its rule). Empty for the four kinds.
  std::string rule_words = {};
};

// What the dialog shows about its input while the user types: each field's
// remark goes under that field, and only there.
struct InputPreview {
  // The notice as the first check that shows it will show it (lines
  // separated by CR), and whether its Acknowledge button is disabled there,
  // as it is on the event's own day.
  std::string notice;
  bool notice_due_today = false;
  // On which day that is ("Shown today", "Shown on Thursday 20/06/2024");
  // empty when no notice can be worked out.
  std::string notice_day;
  // A remark on the date: why it cannot be taken (date_problem), or a note:
  // that a past date of a repeating event will be stored at its next
  // occurrence, that a check will stop at the event. Empty: none.
  std::string remark;
  bool date_problem = false;
  // Why the kind cannot be taken. Empty: it can.
  std::string kind_remark;
  // Why the warning days cannot be taken, or that the stored ones, kept,
  // stop the check. Empty: none.
  std::string warn_remark;
  // Why the message cannot be taken, also when it is empty. Empty: it can.
  std::string message_remark;
  bool acceptable = false;  // false: OK would be refused for a remark's reason
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_INPUT_H_
