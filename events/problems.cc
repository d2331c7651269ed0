/*
 * Collects what is wrong with the text of a working copy as a list of problems, each a line number
 * and a sentence, without changing the copy. FindProblems walks the records once, remembering
 * where the last one ended so that gaps show up as stray lines, then tests each line for storage
 * and sorts the result by line. Refusals thrown by the date and integer readers become list
 * entries, so one bad field does not hide the next. Spans count lines from 0 and exclude their
 * end; reported lines count from 1.
 */
#include "events/problems.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "events/validation.h"

namespace brimday {

namespace {

// Runs a reader on text and gives its error message, or nullopt when it reads.
template <typename Reader>
std::optional<std::string> ReaderProblem(Reader read) {
  // Only Error becomes a message; any other exception goes on to the caller.
  try {
    read();
    return std::nullopt;
  } catch (const Error& e) {
    return std::string(e.what());
  }
}

void AddStrayLines(std::vector<EventProblem>& problems, int first, int last) {
  if (first > last) return;
  if (first == last) {
    problems.push_back({first + 1, "line belongs to no record"});
  } else {
    problems.push_back({first + 1, "lines " + std::to_string(first + 1) + "-" +
                                       std::to_string(last + 1) + " belong to no record"});
  }
}

// line in single quotes, cut to a glimpse: a kind line is a word.
std::string QuotedGlimpse(std::string_view line) {
  constexpr size_t kGlimpse = 16;
  if (line.size() <= kGlimpse) return "'" + std::string(line) + "'";
  // The line is longer than 16 bytes here, so line[cut] exists. If a two-byte character fills
  // bytes 15 and 16, line[16] is a continuation byte and the cut moves back to 15, dropping the
  // character whole.
  size_t cut = kGlimpse;
  // Not inside a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(line.substr(0, cut)) + "\xE2\x80\xA6'";
}

}  // namespace

std::optional<EventProblem> ShortRecordProblem(RecordSpan span) {
  const int lines = span.end - span.start;
  if (lines >= kRecordLines) return std::nullopt;
  return EventProblem{span.start + 1, "record has only " + std::to_string(lines) + " of its " +
                                          std::to_string(kRecordLines) + " lines"};
}

std::optional<EventProblem> NeverShownProblem(const WorkingCopy& copy, RecordSpan span) {
  // Past this test the kind lines read below all lie inside the span, not in the record after it.
  if (span.end - span.start < kRecordLines) return std::nullopt;
  const RecordFlags flags = ReadRecordFlags(copy, span);
  if (flags.single || flags.weekly || flags.monthly || flags.yearly) return std::nullopt;
  const int first = span.start + kSingleLine;
  std::string held;
  for (int offset = kSingleLine; offset <= kYearlyLine; ++offset) {
    if (!held.empty()) held += ", ";
    held += QuotedGlimpse(copy.Line(span.start + offset));
  }
  return EventProblem{first + 1, "no notice ever shows: none of the kind lines " +
                                     std::to_string(first + 1) + "-" +
                                     std::to_string(span.start + kYearlyLine + 1) + " (" + held +
                                     ") is exactly 'Yes'"};
}

std::optional<EventProblem> QuietRecordProblem(const WorkingCopy& copy, RecordSpan span) {
  // At most one of the two applies, since NeverShownProblem gives nullopt for a span shorter than
  // kRecordLines.
  if (auto cut_short = ShortRecordProblem(span)) return cut_short;
  return NeverShownProblem(copy, span);
}

std::optional<EventProblem> ZeroByteProblem(const WorkingCopy& copy) {
  // This number already counts from 1, so nothing is added to it as for the other problems; 0 or
  // less means no zero byte.
  const int line = copy.ZeroByteLine();
  if (line <= 0) return std::nullopt;
  return EventProblem{line,
                      "line holds a zero byte: the file's text ends there (the bytes from it on "
                      "are kept, but not read)"};
}

std::vector<EventProblem> FindProblems(const WorkingCopy& copy, const DateSettings& settings,
                                       int current_year) {
  std::vector<EventProblem> problems;
  const int count = copy.Count();
  const std::vector<RecordSpan> records = FindRecords(copy);

  int next_free = 0;  // first line after the last record seen
  for (const RecordSpan& record : records) {
    AddStrayLines(problems, next_free, record.start - 1);
    const int lines = record.end - record.start;
    if (auto cut_short = ShortRecordProblem(record)) problems.push_back(std::move(*cut_short));
    // A record cut short may end before this offset, and reading on would take a line of the next
    // record. One of two lines still has its date read, but not its warning days.
    if (kDueDateLine < lines) {
      const std::string text = copy.Get(record.start + kDueDateLine);
      if (auto why = ReaderProblem([&] { ReadDate(text, settings, current_year); })) {
        problems.push_back({record.start + kDueDateLine + 1, *why});
      }
    }
    if (kWarnDaysLine < lines) {
      const std::string text = copy.Get(record.start + kWarnDaysLine);
      if (auto why = ReaderProblem([&] { ReadInteger(text); })) {
        problems.push_back({record.start + kWarnDaysLine + 1, *why});
      }
    }
    next_free = record.end;
  }
  // A separator on the last line starts no record (StartsRecord).
  if (next_free < count && IsSeparator(copy.Line(count - 1))) {
    AddStrayLines(problems, next_free, count - 2);
    problems.push_back({count, "a separator on the last line starts no record"});
  } else {
    AddStrayLines(problems, next_free, count - 1);
  }

  // This covers lines outside records too, and a line already reported above can get a second
  // problem here.
  for (int i = 0; i < count; ++i) {
    if (auto why = LineStorageProblem(copy.Get(i))) problems.push_back({i + 1, *why});
  }
  if (auto zero = ZeroByteProblem(copy)) problems.push_back(std::move(*zero));
  // Stable, so problems on the same line stay in the order they were added: a record's before
  // those of storage.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const EventProblem& a, const EventProblem& b) { return a.line < b.line; });
  return problems;
}

std::vector<EventProblem> FindNeverShown(const WorkingCopy& copy) {
  std::vector<EventProblem> problems;
  // No sort is needed: a record adds at most one problem, in the order FindRecords gives them.
  for (const RecordSpan& record : FindRecords(copy)) {
    if (auto never = NeverShownProblem(copy, record)) problems.push_back(std::move(*never));
  }
  return problems;
}

}  // namespace brimday
