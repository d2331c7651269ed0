#ifndef BRIMDAY_EDITOR_EVENT_INPUT_H_
#define BRIMDAY_EDITOR_EVENT_INPUT_H_

// What the event dialog holds: an event's fields as the user typed them.

#include <array>
#include <optional>
#include <string>

namespace brimday::editor {

enum class Repeats { kOnce, kWeekly, kMonthly, kYearly };

// The kind flags the dialog shows, indexed by Repeats. Choosing a kind sets
// its flag alone; a record that holds several flags or none is shown so.
using KindFlags = std::array<bool, 4>;

// The flags of repeats alone.
KindFlags FlagsOf(Repeats repeats);
// The kind when exactly one flag is set; nullopt otherwise.
std::optional<Repeats> OneKind(const KindFlags& flags);

// Each field as the dialog shows it: for an event being edited, first as
// stored (a value no one could type, such as -5 warning days, as it
// stands), so that a field the user leaves alone compares equal to what was
// shown and is left as the file has it.
struct EventInput {
  std::string date;  // as typed: YYYY-MM-DD, the locale's short form, or a date word
  KindFlags kinds = FlagsOf(Repeats::kOnce);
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

inline KindFlags FlagsOf(Repeats repeats) {
  KindFlags flags{};
  flags[static_cast<size_t>(repeats)] = true;
  return flags;
}

inline std::optional<Repeats> OneKind(const KindFlags& flags) {
  std::optional<Repeats> kind;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (!flags[i]) continue;
    if (kind) return std::nullopt;
    kind = static_cast<Repeats>(i);
  }
  return kind;
}

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_INPUT_H_
