#ifndef BRIMDAY_ENGINE_CHECK_H_
#define BRIMDAY_ENGINE_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/record_flags.h"
#include "engine/shell.h"
#include "engine/today.h"
#include "eventfile/event_file_format.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// The state of the record being scanned, read and changed by the scan and the
// due handlers. A fresh check starts with everything zero, false or empty.
struct ScanState {
  DateValue TodayDate = 0;
  DateValue DueDate = 0;
  DateValue WarnDate = 0;
  // The record's kind flags and its acknowledged flag as read from the
  // file; the handlers leave them as read.
  RecordFlags Flags;
  std::vector<std::string> MessageList;
  int DateLine = 0;
  int RecordStart = 0;
  int AckLine = 0;
  int Rescan = 0;
  // One past the current record's last line (RecordEnd of record.h): the
  // handlers write at or after it only to give a last record cut short by
  // the end of the text its acknowledged line (PutAckLine).
  int RecordEnd = 0;
  // The record falls due today: the notice dialog disables Acknowledge.
  bool DueToday = false;
};

// Day d of the given month, or the month's last day when it is shorter: the
// clamping the check applies when it moves a monthly or yearly event on.
DateValue ClampedDate(int year, int month, int day);

// The due date after DueDate for a monthly and a yearly event: the same day
// of the next month or year, clamped to the last day of a shorter month
// (31 January -> 28 or 29 February, 29 February -> 28 February).
DateValue NextMonthlyDate(DateValue due);
DateValue NextYearlyDate(DateValue due);

// How a notice words when its event falls due.
enum class DueStatus {
  kInDays,    // "Due in <n> days."
  kToday,     // "Due Today"
  kTomorrow,  // "Due Tomorrow"
  kExpired,   // "Due in ** EXPIRED ** days."
};

// The text of a notice, lines separated by CR: each line of messages followed
// by CR, then the due line for status (days: the days left, for kInDays),
// then for kToday and kExpired "Event Next Due <date>" when next_due is given
// (a repeating event's new date, written in the locale's short form).
std::string NoticeText(const std::vector<std::string>& messages, DueStatus status, DateValue days,
                       std::optional<DateValue> next_due, const DateSettings& settings);

// The scan a check performs over a working copy: shows a notice through the
// shell for every due record, moves repeating events on and removes finished
// one-off events, in the copy only. RunCheck below adds the event file.
class Check {
 public:
  Check(Shell& shell, DateSettings settings, TodayFunction today = SystemToday);

  // Works out today's date and scans copy, calling the due handlers. Starts
  // from a fresh ScanState each time; copy is changed in place. A bad date or
  // warning-days line raises its Error (with the 1-based line of the copy it
  // comes from) and leaves copy as the handlers had changed it so far.
  void Scan(WorkingCopy& copy);

  // The due handlers, acting on the current record of the scan. They are
  // called by Scan and may only run while it does.
  void gosingle();
  void goweekly();
  void gomonthly();
  void goyearly();

  ScanState& state() { return state_; }
  Shell& shell() { return shell_; }
  const DateSettings& settings() const { return settings_; }

 private:
  void RunHandlers();
  void Handle(EventKind kind);
  // Writes text into the current record's acknowledged line, where the
  // record has one or can gain it.
  void PutAckLine(const char* text);

  Shell& shell_;
  DateSettings settings_;
  TodayFunction today_;
  ScanState state_;
  WorkingCopy* copy_ = nullptr;
};

// The check a run performs: lock the event file at path, load it, scan it
// with check, save it. A missing file ends the program at once and creates
// nothing. The lock is held from load to save; while another process holds
// it, the check waits up to kLockWaitSeconds, then raises the
// kLockHeld error ("Cannot open file <path>"). Errors propagate as
// brimday::Error with nothing written; a bad date of a file whose dates were
// written with another language's separator (ForeignSeparatorOf) carries
// that cause (ForeignDatesCause), its text unchanged. Once the file is saved, a run that
// showed a notice asks the shell to end the program.
void RunCheck(Check& check, const std::string& path = kEventFileName);

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_CHECK_H_
