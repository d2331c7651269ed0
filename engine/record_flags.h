#ifndef BRIMDAY_ENGINE_RECORD_FLAGS_H_
#define BRIMDAY_ENGINE_RECORD_FLAGS_H_

// What the flag lines of a record say: how its event repeats and whether
// its reminders were acknowledged. The one type for them wherever they are
// read, held or shown.

#include <optional>

namespace brimday {

// What a record repeats as: a one-off event ("single" in the file) is
// removed once its day has come; the others move on by a week, a month or a
// year.
enum class EventKind { kOnce, kWeekly, kMonthly, kYearly };
inline constexpr EventKind kEventKinds[] = {EventKind::kOnce, EventKind::kWeekly,
                                            EventKind::kMonthly, EventKind::kYearly};

// The four kind flags as the file has them: usually exactly one is set, but
// a file may set several or none (the check then acts on each, or on none).
struct KindFlags {
  bool single = false;
  bool weekly = false;
  bool monthly = false;
  bool yearly = false;

  // The flag of kind.
  bool& operator[](EventKind kind) { return this->*FlagOf(kind); }
  bool operator[](EventKind kind) const { return this->*FlagOf(kind); }

 private:
  static bool KindFlags::*FlagOf(EventKind kind) {
    switch (kind) {
      case EventKind::kOnce:
        return &KindFlags::single;
      case EventKind::kWeekly:
        return &KindFlags::weekly;
      case EventKind::kMonthly:
        return &KindFlags::monthly;
      case EventKind::kYearly:
        break;
    }
    return &KindFlags::yearly;
  }
};

inline bool operator==(const KindFlags& a, const KindFlags& b) {
  return a.single == b.single && a.weekly == b.weekly && a.monthly == b.monthly &&
         a.yearly == b.yearly;
}
inline bool operator!=(const KindFlags& a, const KindFlags& b) { return !(a == b); }

// The kind flags and the acknowledged flag of a record, as the check reads
// them.
struct RecordFlags : KindFlags {
  bool acknowledged = false;
};

// Every flag, the acknowledged one too (KindFlags' own comparison would
// leave it out).
inline bool operator==(const RecordFlags& a, const RecordFlags& b) {
  return static_cast<const KindFlags&>(a) == b && a.acknowledged == b.acknowledged;
}
inline bool operator!=(const RecordFlags& a, const RecordFlags& b) { return !(a == b); }

// The flag of kind alone.
inline KindFlags FlagsOf(EventKind kind) {
  KindFlags flags;
  flags[kind] = true;
  return flags;
}

// The kind when exactly one flag is set; nullopt otherwise.
inline std::optional<EventKind> OneKind(const KindFlags& flags) {
  std::optional<EventKind> kind;
  for (const EventKind k : kEventKinds) {
    if (!flags[k]) continue;
    if (kind) return std::nullopt;
    kind = k;
  }
  return kind;
}

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_RECORD_FLAGS_H_
