#ifndef BRIMDAY_CALENDAR_REPEAT_SIDECAR_H_
#define BRIMDAY_CALENDAR_REPEAT_SIDECAR_H_

// The file of rule-events beside the event file (docs/repeat-sidecar.md):
// for each event that repeats in a way a record cannot say, its whole
// description as iCalendar VEVENTs, and which record of the event file is
// its next occurrence. The event file's format does not change: the record
// is a plain one-off, and a reader that knows nothing of this file shows it
// once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/vevent.h"
#include "eventfile/text_forms.h"

namespace brimday {

// The property of a series' VEVENT that names its record in the event
// file: X-BRIMDAY-RECORD;X-DUE=<yyyymmdd>;X-WARN-DAYS=<n>:"<message>" (in
// quotes, so that spaces around it are kept).
inline constexpr char kRecordProperty[] = "X-BRIMDAY-RECORD";

// The fields a series' record holds (its kind is always once, its
// acknowledged line the check's own): a record has no id, so these are
// what finds it.
struct RuleRecord {
  DateValue due_date = 0;
  int32_t warn_days = 0;
  std::string message;
  bool operator==(const RuleRecord& o) const {
    return due_date == o.due_date && warn_days == o.warn_days && message == o.message;
  }
  bool operator!=(const RuleRecord& o) const { return !(*this == o); }
};

// One rule-event: its VEVENT (UID, DTSTART;VALUE=DATE as first given,
// RRULE, EXDATE, RDATE, VALARMs, SUMMARY; kRecordProperty taken out), the
// VEVENTs that override one occurrence each (same UID, RECURRENCE-ID; moved
// by their own DTSTART, cancelled by STATUS:CANCELLED), and its record.
struct RuleSeries {
  IcalComponentPtr master;
  std::vector<IcalComponentPtr> overrides;
  RuleRecord record;

  // The master's UID.
  std::string Uid() const;
  RuleSeries Clone() const;
};

// The sidecar of the event file at event_path: event_path + ".ics", so
// Events.Dat's is Events.Dat.ics.
std::string SidecarPath(const std::string& event_path);

// The series of a sidecar's text, in the file's order. path names the file
// in errors. Throws Error "<path>:<line>: <what is wrong>" (with that line,
// the path, and a cause saying the file is damaged and nothing was changed)
// for anything but a VCALENDAR of such VEVENTs, as libical would write them
// back: a line that is no iCalendar property, holds a control character, a
// backslash that escapes nothing or text that is not UTF-8 (so a record's
// message must be UTF-8 to be a series'), BEGIN and END lines that do not
// pair, a VEVENT without UID, a start or occurrence that is no day, a rule
// repeating within a day, a series without its record or with two, two
// series of one UID, an override of no series.
std::vector<RuleSeries> ParseSidecar(std::string_view text, const std::string& path);

// One series of a sidecar as the file holds it, before libical reads it:
// all a step needs of a series it leaves as it is.
struct SidecarEntry {
  SidecarEntry();
  std::string uid;
  RuleRecord record;
  // Its VEVENTs as the file holds them, the master first, then its
  // overrides: line breaks, folds and every byte kept (a last line without
  // its line break gains CRLF).
  std::string text;

 private:
  friend std::vector<SidecarEntry> SidecarEntries(std::string_view, const std::string&);
  friend RuleSeries ReadEntry(const SidecarEntry&, const std::string&);
  struct Vevents;  // its lines as read, for ReadEntry
  std::shared_ptr<Vevents> vevents_;
};

// The series of a sidecar's text, in the file's order, read from its lines
// alone: at a small part of ParseSidecar's cost, since libical reads none
// of them. The file's shape, each series' UID and record line, and that
// each override has its series are checked as ParseSidecar checks them (the
// same errors); the rest of a series' lines, by ReadEntry.
std::vector<SidecarEntry> SidecarEntries(std::string_view text, const std::string& path);

// The series an entry of the sidecar at path holds, read by libical; errors
// as ParseSidecar's, naming the file's lines.
RuleSeries ReadEntry(const SidecarEntry& entry, const std::string& path);

// One series' VEVENTs as SidecarText writes them (its master with its
// kRecordProperty, then its overrides), without the calendar around them:
// an entry's text.
std::string SeriesText(const RuleSeries& series);

// A sidecar of entries' texts (SidecarEntry::text or SeriesText), in order:
// the calendar's own lines, each entry, its last line.
std::string SidecarTextOfEntries(const std::vector<std::string>& entries);

// The sidecar's text for series: one VCALENDAR, CRLF line breaks, lines
// folded, each series' SeriesText.
std::string SidecarText(const std::vector<RuleSeries>& series);

// The sidecar's bytes at path; nullopt when there is no file. Errors as
// ReadSidecar's for a file that cannot be read.
std::optional<std::string> ReadSidecarText(const std::string& path);

// Reads the sidecar at path: no file is no series. Errors: ParseSidecar's,
// and Error "Cannot open file <path>" (kCannotOpen, errno) for a file that
// is there but cannot be read. Callers that go on to change the event file
// or the sidecar hold the event file's lock (EventFile) from this read to
// the write.
std::vector<RuleSeries> ReadSidecar(const std::string& path);

// Puts the entries' texts at path as one sidecar (SidecarTextOfEntries), as
// WriteSidecar below puts series.
void WriteSidecarEntries(const std::string& path, const std::vector<std::string>& entries);

// Puts series at path atomically (AtomicFileWriter: the old file or the new
// whole, never a part); with no series, removes the file instead of leaving
// an empty one (a missing file stays missing). The caller holds the event
// file's lock. Errors as AtomicFileWriter's; a file that cannot be removed:
// Error "Cannot create file <path>" (kCannotCreate, errno).
void WriteSidecar(const std::string& path, const std::vector<RuleSeries>& series);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_REPEAT_SIDECAR_H_
