#ifndef BRIMDAY_ENGINE_CHECK_H_
#define BRIMDAY_ENGINE_CHECK_H_

#include <functional>
#include <string>
#include <vector>

#include "engine/shell.h"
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
  bool IsSingle = false;
  bool IsWeekly = false;
  bool IsMonthly = false;
  bool IsYearly = false;
  bool Acknowledged = false;
  std::vector<std::string> MessageList;
  int DateLine = 0;
  int RecordStart = 0;
  int AckLine = 0;
  int Rescan = 0;
  // One past the current record's last line (RecordEnd of record.h): the
  // handlers never write at or after it.
  int RecordEnd = 0;
  // The record falls due today: the notice dialog disables Acknowledge.
  bool DueToday = false;
};

// The due date after DueDate for a monthly and a yearly event: the same day
// of the next month or year, clamped to the last day of a shorter month
// (31 January -> 28 or 29 February, 29 February -> 28 February).
DateValue NextMonthlyDate(DateValue due);
DateValue NextYearlyDate(DateValue due);

// Today's local date; tests set it.
using TodayFunction = std::function<Ymd()>;
// The local date from the system clock.
Ymd SystemToday();

// The check a run performs: load the event file, show a notice for every due
// record, move repeating events on, remove finished one-off events, save.
class Check {
 public:
  Check(Shell& shell, DateSettings settings, TodayFunction today = SystemToday,
        std::string path = kEventFileName);

  // The whole check. A missing file ends the program at once and creates
  // nothing. Holds the file's lock from load to save. Errors propagate as
  // brimday::Error with nothing written.
  void Run();

  // Works out today's date and scans copy, calling the due handlers, without
  // touching any file (the companion tool's preview uses this). Starts from a
  // fresh ScanState each time; copy is changed in place. A bad date or
  // warning-days line raises its Error and leaves copy as the handlers had
  // changed it so far (Run then writes nothing).
  void Scan(WorkingCopy& copy);

  // The due handlers, acting on the current record of the scan. They are
  // called by Scan and may only run while it does.
  void gosingle();
  void goweekly();
  void gomonthly();
  void goyearly();

  ScanState& state() { return state_; }

 private:
  enum class Kind { kSingle, kWeekly, kMonthly, kYearly };
  void RunHandlers();
  void Handle(Kind kind);

  Shell& shell_;
  DateSettings settings_;
  TodayFunction today_;
  std::string path_;
  ScanState state_;
  WorkingCopy* copy_ = nullptr;
};

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_CHECK_H_
