#ifndef BRIMDAY_EVENTS_PREVIEW_H_
#define BRIMDAY_EVENTS_PREVIEW_H_

// What the check would do, worked out by the check's own scan on a copy, so
// that no front end holds a second copy of the due test or the date
// arithmetic. Nothing here touches a file.

#include <optional>
#include <vector>

#include "engine/recording_shell.h"
#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event.h"

namespace brimday {

using Notice = RecordingShell::Notice;

// The notices a check on day would show for copy, in order, every one taken
// as closed with OK. A check stops at a record it cannot read: error is then
// its Error, and notices are those shown before it.
struct CheckPreview {
  std::vector<Notice> notices;
  std::optional<Error> error;
};
CheckPreview PreviewCheck(const WorkingCopy& copy, Ymd day, const DateSettings& settings);

// The checks of days successive days from first, each starting from what the
// one before left (one-off events removed, repeating events moved on), as
// the runs of successive logins would; every notice taken as closed with OK.
// Stops at a record a check cannot read, with its error; nothing past the
// year 9999.
struct DayPreview {
  Ymd day;
  std::vector<Notice> notices;
};
struct ChecksPreview {
  std::vector<DayPreview> days;
  std::optional<Error> error;
};
// copy is taken by value: a caller done with its copy moves it in.
ChecksPreview PreviewChecks(WorkingCopy copy, Ymd first, int days, const DateSettings& settings);

// The notices a check on day would show for event alone: none when it is
// not due (or acknowledged), usually one, one per kind flag when it has
// several. event must be readable.
std::vector<Notice> NoticesOn(const Event& event, Ymd day, const DateSettings& settings);

// The due date event holds once a check on day has run: its own date while
// it is not due, the date a check moves a repeating event on to, and nullopt
// for a one-off event the check removes. event must be readable.
std::optional<DateValue> DueDateAfterCheck(const Event& event, Ymd day,
                                           const DateSettings& settings);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_PREVIEW_H_
