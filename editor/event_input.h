#ifndef BRIMDAY_EDITOR_EVENT_INPUT_H_
#define BRIMDAY_EDITOR_EVENT_INPUT_H_

// What the event dialog holds: an event's fields as the user typed them.

#include <string>

namespace brimday::editor {

enum class Repeats { kOnce, kWeekly, kMonthly, kYearly };

struct EventInput {
  std::string date;  // as typed: YYYY-MM-DD, the file's own form, or a date word
  Repeats repeats = Repeats::kOnce;
  int warn_days = 0;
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
  bool acceptable = false;  // false: OK would be refused for the remark's reason
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_INPUT_H_
