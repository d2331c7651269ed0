// Telling dates written under another language apart from bad ones, and
// writing them anew in the language's own form.
#include "engine/foreign_dates.h"

#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"

namespace brimday {

namespace {

bool ReadsWith(const WorkingCopy& copy, RecordSpan span, const DateSettings& settings,
               int current_year) {
  try {
    ReadRecordDates(copy, span, settings, current_year);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::optional<char> ForeignSeparatorOf(const WorkingCopy& copy, const DateSettings& settings,
                                       int current_year) {
  std::optional<char> written;
  for (const RecordSpan& span : FindRecords(copy)) {
    if (ReadsWith(copy, span, settings, current_year)) continue;
    const std::optional<char> foreign = ForeignDateSeparator(
        RecordLineView(copy, span.start, span.end, kDueDateLine), settings, current_year);
    if (!foreign || (written && *written != *foreign)) return std::nullopt;
    DateSettings as_written = settings;
    as_written.separator = *foreign;
    // Its warning days must read too, or rewriting the date mends nothing.
    if (!ReadsWith(copy, span, as_written, current_year)) return std::nullopt;
    written = foreign;
  }
  return written;
}

int RewriteForeignDates(WorkingCopy& copy, char written, const DateSettings& settings,
                        int current_year) {
  DateSettings as_written = settings;
  as_written.separator = written;
  int rewritten = 0;
  for (const RecordSpan& span : FindRecords(copy)) {
    const int line = span.start + kDueDateLine;
    if (line >= span.end) continue;
    const std::string text = copy.Get(line);
    if (ForeignDateSeparator(text, settings, current_year) != written) continue;
    copy.Put(line, WriteDate(ReadDate(text, as_written, current_year), settings));
    ++rewritten;
  }
  return rewritten;
}

std::string ForeignSeparatorWords(char written, char read) {
  return std::string("written with '") + written + "', read with '" + read + "'";
}

std::string ForeignDatesCause(char written, char read) {
  return "the dates were " + ForeignSeparatorWords(written, read) + "; '" + kFixDatesCommand +
         "' rewrites them in your language's form";
}

}  // namespace brimday
