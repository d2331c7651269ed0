#ifndef BRIMDAY_CALENDAR_RULE_STEP_H_
#define BRIMDAY_CALENDAR_RULE_STEP_H_

// Moving rule-events on (docs/repeat-sidecar.md): each rule-event of the
// sidecar is, in the event file, its next occurrence as a one-off record.
// The check removes that record once its day has come, as any one-off; the
// step then writes the next occurrence as the new record. The check itself
// knows nothing of this: what runs the check runs the step before and after.

#include <functional>
#include <string>
#include <vector>

#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"

namespace brimday {

struct RuleStepOptions {
  // How the event file is opened and saved; its lock wait is
  // kLockWaitSeconds unless set otherwise.
  EventFileOptions file = [] {
    EventFileOptions options;
    options.lock_wait_seconds = kLockWaitSeconds;
    return options;
  }();
  // Called just before each file is put in place (the event file saved, the
  // sidecar written or removed), so that tests can end the step there.
  std::function<void()> before_write;
  // false: the step only says what it would do. It reads the file as any
  // reader does, without its lock, and writes nothing.
  bool write = true;
};

// Steps the rule-events of the event file at path (its sidecar
// SidecarPath(path)) on to today, under the event file's lock, held from
// the first read to the last write. For each series of the sidecar:
//   - its record is in the file (a one-off of its date, warning days and
//     message): nothing;
//   - a one-off record no other series holds differs from it in just one of
//     those three (an outside program or a person changed it): the series
//     follows (a new message is its SUMMARY, new warning days its alarm's,
//     a new date moves this occurrence by a RECURRENCE-ID), and says so;
//   - its record is gone and its day has come (the check finished it):
//     its next occurrence after that day and on or after today becomes a
//     new one-off record at the file's end (or a record already there that
//     is just that is taken as its own), and the series remembers it; a
//     series with no more occurrences goes;
//   - its record is gone before its day (removed by a person or another
//     program): the series goes, and the step says so.
// The event file is written before the sidecar, each atomically, so a step
// ended at any moment is finished by the next one with no series lost or
// doubled. A file with no sidecar, or a sidecar with no file, is left
// alone: nothing is read, locked or written. Nothing changed: nothing
// written. Returns one sentence for each thing done, for a front end to
// show; dates in settings' form.
//
// Errors are brimday::Error: the event file's (EventFile: kLockHeld while
// another program holds its lock past the wait...), the sidecar's
// (ReadSidecar: a damaged file names its line, and nothing is written),
// and those of the writes, each leaving what it would replace as it was.
std::vector<std::string> StepRuleEvents(const std::string& path, const DateSettings& settings,
                                        DateValue today, const RuleStepOptions& options = {});

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_RULE_STEP_H_
