#include "engine/record.h"

#include <algorithm>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"

namespace brimday {

bool IsSeparator(std::string_view line) {
  return line == std::string_view(kSeparator, sizeof kSeparator - 1);
}

bool StartsRecord(const WorkingCopy& copy, int i) {
  return i < copy.Count() - 1 && IsSeparator(copy.Line(i));
}

int RecordEnd(const WorkingCopy& copy, int start) {
  const int count = copy.Count();
  const int full = std::min(start + kRecordLines, count);
  // A record cut short ends at the separator that follows it, so that the
  // next record is read as usual and nothing writes over its separator.
  for (int i = start + 1; i < full; ++i) {
    if (IsSeparator(copy.Line(i))) return i;
  }
  return full;
}

std::string_view RecordLineView(const WorkingCopy& copy, int start, int end, int offset) {
  const int line = start + offset;
  if (offset < 0 || line >= end) return std::string_view();
  return copy.Line(line);
}

RecordFlags ReadRecordFlags(const WorkingCopy& copy, RecordSpan span) {
  auto is_yes = [&](int offset) {
    return RecordLineView(copy, span.start, span.end, offset) == kYes;
  };
  RecordFlags flags;
  flags.single = is_yes(kSingleLine);
  flags.weekly = is_yes(kWeeklyLine);
  flags.monthly = is_yes(kMonthlyLine);
  flags.yearly = is_yes(kYearlyLine);
  flags.acknowledged = is_yes(kAckLine);
  return flags;
}

RecordDates ReadRecordDates(const WorkingCopy& copy, RecordSpan span, const DateSettings& settings,
                            int current_year) {
  auto line = [&](int offset) { return RecordLineView(copy, span.start, span.end, offset); };
  // The due date is read before the warning days, so a record with both lines
  // bad reports its date.
  RecordDates dates;
  int offset = kDueDateLine;
  try {
    dates.due_date = ReadDate(line(kDueDateLine), settings, current_year);
    offset = kWarnDaysLine;
    dates.warn_days = ReadInteger(line(kWarnDaysLine));
  } catch (const Error& e) {
    throw e.AtLine(span.start + offset + 1);
  }
  return dates;
}

std::vector<RecordSpan> FindRecords(const WorkingCopy& copy) {
  std::vector<RecordSpan> records;
  const int count = copy.Count();
  int i = 0;
  while (i < count) {
    if (StartsRecord(copy, i)) {
      const int end = RecordEnd(copy, i);
      records.push_back({i, end});
      i = end;
    } else {
      ++i;
    }
  }
  return records;
}

}  // namespace brimday
