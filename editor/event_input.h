#ifndef BRIMDAY_EDITOR_EVENT_INPUT_H_
#define BRIMDAY_EDITOR_EVENT_INPUT_H_

// What the event dialog holds: an event's fields as the user typed them.

#include <string>

#include "engine/record_flags.h"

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
};

// What the dialog shows about its input while the user types.
struct InputPreview {
  // The notice as a check would show it (lines separated by CR).
  std::string notice;
  // A remark on the date: why it cannot be taken, or that a past date of a
  // repeating event will be stored at its next occurrence. Empty: none.
  std::string remark;
  // Why the warning days cannot be taken. Empty: they can.
  std::string warn_remark;
  bool acceptable = false;  // false: OK would be refused for a remark's reason
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_INPUT_H_
