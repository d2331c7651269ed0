#include "events/preview.h"

#include "engine/check.h"
#include "eventfile/event_file_format.h"

namespace brimday {

namespace {

// The nine lines of event's record as the file holds them.
WorkingCopy RecordCopy(const Event& event, const DateSettings& settings) {
  auto flag = [](bool set) { return std::string(set ? kYes : kNo); };
  WorkingCopy copy;
  copy.SetLines(
      {kSeparator, WriteDate(event.due_date, settings), std::to_string(event.warn_days),
       event.message, flag(event.flags.single), flag(event.flags.weekly), flag(event.flags.monthly),
       flag(event.flags.yearly), flag(event.flags.acknowledged)},
      true);
  return copy;
}

}  // namespace

CheckPreview PreviewCheck(const WorkingCopy& copy, Ymd day, const DateSettings& settings) {
  RecordingShell shell;
  Check check(shell, settings, [day] { return day; });
  WorkingCopy scratch = copy;
  CheckPreview preview;
  try {
    check.Scan(scratch);
  } catch (const Error& e) {
    preview.error = e;
  }
  preview.notices = shell.TakeNotices();
  return preview;
}

ChecksPreview PreviewChecks(WorkingCopy scratch, Ymd first, int days,
                            const DateSettings& settings) {
  ChecksPreview preview;
  const DateValue start = EncodeDate(first.year, first.month, first.day);
  for (int i = 0; i < days && start + i <= EncodeDate(9999, 12, 31); ++i) {
    const Ymd day = DecodeDate(start + i);
    RecordingShell shell;
    Check check(shell, settings, [day] { return day; });
    try {
      check.Scan(scratch);
    } catch (const Error& e) {
      preview.error = e;
    }
    preview.days.push_back({day, shell.TakeNotices()});
    if (preview.error) break;
  }
  return preview;
}

std::vector<Notice> NoticesOn(const Event& event, Ymd day, const DateSettings& settings) {
  CheckPreview preview = PreviewCheck(RecordCopy(event, settings), day, settings);
  if (preview.error) throw *preview.error;
  return std::move(preview.notices);
}

std::optional<DateValue> DueDateAfterCheck(const Event& event, Ymd day,
                                           const DateSettings& settings) {
  RecordingShell shell;
  Check check(shell, settings, [day] { return day; });
  WorkingCopy copy = RecordCopy(event, settings);
  check.Scan(copy);
  if (copy.Count() == 0) return std::nullopt;
  return ReadDate(copy.Line(kDueDateLine), settings, day.year);
}

}  // namespace brimday
