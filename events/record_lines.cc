#include "events/record_lines.h"

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/validation.h"

namespace brimday {

namespace {

// Whether the lines of span in a are those of other in b.
bool SameSpanLines(const WorkingCopy& a, const RecordSpan& span, const WorkingCopy& b,
                   const RecordSpan& other) {
  if (span.end - span.start != other.end - other.start) return false;
  for (int i = 0; i < span.end - span.start; ++i) {
    if (a.Line(span.start + i) != b.Line(other.start + i)) return false;
  }
  return true;
}

}  // namespace

namespace internal {

std::vector<std::pair<int, std::string>> ChangeLines(const EventChange& change,
                                                     const DateSettings& settings,
                                                     int current_year) {
  std::vector<std::pair<int, std::string>> lines;
  if (change.due_date) {
    CheckDueDateStorable(*change.due_date, "'" + WriteIsoDate(*change.due_date) + "'", settings,
                         current_year);
    lines.emplace_back(kDueDateLine, WriteDate(*change.due_date, settings));
  }
  if (change.warn_days) lines.emplace_back(kWarnDaysLine, std::to_string(*change.warn_days));
  if (change.message) {
    CheckMessage(*change.message);
    lines.emplace_back(kMessageLine, *change.message);
  }
  if (change.kind) {
    // The kind's four lines as a whole record writes them.
    const std::vector<std::string> whole =
        RecordText(0, 0, *change.kind, false, std::string(), settings);
    for (const int line : {kSingleLine, kWeeklyLine, kMonthlyLine, kYearlyLine}) {
      lines.emplace_back(line, whole[static_cast<size_t>(line)]);
    }
  }
  if (change.acknowledged) lines.emplace_back(kAckLine, *change.acknowledged ? kYes : kNo);
  return lines;
}

std::vector<std::string> NewRecord(const EventChange& change, const DateSettings& settings,
                                   int current_year) {
  if (!change.due_date || !change.warn_days || !change.kind || !change.message) {
    throw Error("add needs a date, warning days, a kind and a message", Error::Kind::kInvalidInput);
  }
  CheckDueDateStorable(*change.due_date, "'" + WriteIsoDate(*change.due_date) + "'", settings,
                       current_year);
  CheckMessage(*change.message);
  return RecordText(*change.due_date, *change.warn_days, *change.kind,
                    change.acknowledged.value_or(false), *change.message, settings);
}

std::vector<std::string> SpanLines(const WorkingCopy& copy, const RecordSpan& span) {
  std::vector<std::string> lines;
  for (int i = span.start; i < span.end; ++i) lines.push_back(copy.Get(i));
  return lines;
}

void EditSpan(WorkingCopy& copy, const RecordSpan& span, int number,
              const std::vector<std::pair<int, std::string>>& lines, const std::string& path) {
  const int have = span.end - span.start;
  if (have < kRecordLines) {
    throw Error(path + ":" + std::to_string(span.start + 1) + ": event " + std::to_string(number) +
                    " has only " + std::to_string(have) +
                    " of its 9 lines; mend it with export and import",
                Error::Kind::kOther, 0, span.start + 1);
  }
  for (const auto& [offset, text] : lines) copy.Put(span.start + offset, text);
}

int RecordNumberAt(const WorkingCopy& copy, int start) {
  int number = 0;
  for (const RecordSpan& span : FindRecords(copy)) {
    ++number;
    if (span.start == start) break;
  }
  return number;
}

void Splice(WorkingCopy& copy, int first, int count, const std::vector<std::string>& lines) {
  if (count == static_cast<int>(lines.size())) {
    for (int i = 0; i < count; ++i) copy.Put(first + i, lines[static_cast<size_t>(i)]);
    return;
  }
  std::vector<std::string> all;
  all.reserve(static_cast<size_t>(copy.Count() - count) + lines.size());
  for (int i = 0; i < first; ++i) all.push_back(copy.Get(i));
  all.insert(all.end(), lines.begin(), lines.end());
  for (int i = first + count; i < copy.Count(); ++i) all.push_back(copy.Get(i));
  copy.SetLines(all, copy.EndsWithBreak());
}

}  // namespace internal

std::vector<std::string> RecordText(DateValue due_date, int32_t warn_days, EventKind kind,
                                    bool acknowledged, const std::string& message,
                                    const DateSettings& settings) {
  std::vector<std::string> record(kRecordLines);
  record[0] = kSeparator;
  record[kDueDateLine] = WriteDate(due_date, settings);
  record[kWarnDaysLine] = std::to_string(warn_days);
  record[kMessageLine] = message;
  record[kSingleLine] = kind == EventKind::kOnce ? kYes : kNo;
  record[kWeeklyLine] = kind == EventKind::kWeekly ? kYes : kNo;
  record[kMonthlyLine] = kind == EventKind::kMonthly ? kYes : kNo;
  record[kYearlyLine] = kind == EventKind::kYearly ? kYes : kNo;
  record[kAckLine] = acknowledged ? kYes : kNo;
  return record;
}

int FindSameEvent(const WorkingCopy& as_read, int number, const WorkingCopy& copy) {
  const std::vector<RecordSpan> read_spans = FindRecords(as_read);
  if (number < 1 || number > static_cast<int>(read_spans.size())) return 0;
  const RecordSpan wanted = read_spans[number - 1];
  const std::vector<RecordSpan> spans = FindRecords(copy);
  if (number <= static_cast<int>(spans.size()) &&
      SameSpanLines(copy, spans[number - 1], as_read, wanted)) {
    return number;
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    if (SameSpanLines(copy, spans[i], as_read, wanted)) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace brimday
