#include "engine/check.h"

#include <utility>

#include "engine/foreign_dates.h"
#include "engine/record.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"

namespace brimday {

DateValue ClampedDate(int year, int month, int day) {
  const int last = DaysInMonth(year, month);
  return EncodeDate(year, month, day < last ? day : last);
}

DateValue NextMonthlyDate(DateValue due) {
  const Ymd d = DecodeDate(due);
  if (d.month == 12) return ClampedDate(d.year + 1, 1, d.day);
  return ClampedDate(d.year, d.month + 1, d.day);
}

DateValue NextYearlyDate(DateValue due) {
  const Ymd d = DecodeDate(due);
  // A year past 9999 cannot be formed: EncodeDate raises for it.
  if (d.year >= 9999) return EncodeDate(d.year + 1, d.month, d.day);
  return ClampedDate(d.year + 1, d.month, d.day);
}

Check::Check(Shell& shell, DateSettings settings, TodayFunction today)
    : shell_(shell), settings_(std::move(settings)), today_(std::move(today)) {}

void RunCheck(Check& check, const std::string& path) {
  check.state() = ScanState();
  if (!EventFileExists(path)) {
    check.shell().EndProgram();
    return;
  }
  // The lock is held from load to save, so a second run at the same time
  // cannot overwrite this one's changes. A companion saving holds it for a
  // moment; another check holds it while its notices are open.
  EventFileOptions options;
  options.lock_wait_seconds = kLockWaitSeconds;
  EventFile file(path, EventFile::IfMissing::kFail, std::move(options));
  WorkingCopy copy;
  file.Load(copy);
  try {
    check.Scan(copy);
  } catch (const Error& e) {
    // Dates written under another language stop the check as any bad date
    // does; the person is told why, and what mends them.
    const DateSettings& settings = check.settings();
    const int year = DecodeDate(check.state().TodayDate).year;
    if (e.kind() == Error::Kind::kBadDate) {
      if (const auto written = ForeignSeparatorOf(copy, settings, year)) {
        throw e.WithCause(ForeignDatesCause(*written, settings.separator));
      }
    }
    throw;
  }
  file.Save(copy);
  if (check.shell().NoticeShown()) check.shell().EndProgram();
}

std::string NoticeText(const std::vector<std::string>& messages, DueStatus status, DateValue days,
                       std::optional<DateValue> next_due, const DateSettings& settings) {
  std::string text;
  for (const std::string& line : messages) text += line + "\r";
  switch (status) {
    case DueStatus::kInDays:
      text += "\rDue in " + DayCountText(days) + " days.";
      break;
    case DueStatus::kToday:
      text += "\rDue Today";
      break;
    case DueStatus::kTomorrow:
      text += "\rDue Tomorrow";
      break;
    case DueStatus::kExpired:
      text += "\rDue in ** EXPIRED ** days.";
      break;
  }
  if (next_due && (status == DueStatus::kToday || status == DueStatus::kExpired)) {
    text += "\rEvent Next Due " + ShortDateForm(*next_due, settings);
  }
  return text;
}

void Check::Scan(WorkingCopy& copy) {
  state_ = ScanState();
  ScanState& s = state_;

  // Today's date goes through its short written form and the date reader, as
  // dates from the file do, so both are read alike.
  const Ymd today = today_();
  const std::string today_text =
      WriteDateShortYear(EncodeDate(today.year, today.month, today.day), settings_);
  s.TodayDate = ReadDate(today_text, settings_, today.year);

  copy_ = &copy;
  struct Detach {
    WorkingCopy*& copy;
    ~Detach() { copy = nullptr; }
  } detach{copy_};

  int i = 0;
  while (i < copy.Count()) {
    if (!StartsRecord(copy, i)) {
      // A line outside any record is kept as it is and starts nothing.
      ++i;
      continue;
    }
    s.DueToday = false;
    s.RecordStart = i;
    const RecordSpan span{i, RecordEnd(copy, i)};
    RecordDates dates;
    try {
      dates = ReadRecordDates(copy, span, settings_, today.year);
    } catch (const Error&) {
      // A record that cannot be read leaves no message of its own.
      s.MessageList.clear();
      throw;
    }
    s.DueDate = dates.due_date;
    s.DateLine = i + kDueDateLine;
    s.WarnDate = s.DueDate - dates.warn_days;
    // The message goes into the one string kept from record to record, so a
    // scan of many records allocates nothing per record.
    s.MessageList.resize(1);
    s.MessageList[0].assign(RecordLineView(copy, span.start, span.end, kMessageLine));
    s.Flags = ReadRecordFlags(copy, span);
    s.AckLine = i + kAckLine;
    s.RecordEnd = span.end;
    s.Rescan = 0;

    // Due inside the warning window, or overdue. The handlers run once for the
    // record, whatever they do to DueDate.
    if ((s.WarnDate <= s.TodayDate && s.TodayDate <= s.DueDate) || s.TodayDate > s.DueDate) {
      RunHandlers();
    }

    // After a removal the line that moved into the record's place is next.
    i = s.Rescan == 1 ? s.RecordStart : s.RecordEnd;
  }
}

void Check::RunHandlers() {
  // Each flag is tested after the previous handler has returned. Once the
  // one-off handler has removed the record, nothing is left to move on.
  const RecordFlags& flags = state_.Flags;
  if (flags.single) gosingle();
  if (flags.weekly && state_.Rescan == 0) goweekly();
  if (flags.monthly && state_.Rescan == 0) gomonthly();
  if (flags.yearly && state_.Rescan == 0) goyearly();
}

void Check::gosingle() { Handle(EventKind::kOnce); }
void Check::goweekly() { Handle(EventKind::kWeekly); }
void Check::gomonthly() { Handle(EventKind::kMonthly); }
void Check::goyearly() { Handle(EventKind::kYearly); }

void Check::Handle(EventKind kind) {
  if (copy_ == nullptr) throw Error("The due handlers run only during a scan");
  ScanState& s = state_;
  WorkingCopy& copy = *copy_;
  const bool repeating = kind != EventKind::kOnce;
  const DateValue old_due = s.DueDate;

  const DateValue days = s.DueDate - s.TodayDate;
  DueStatus status = DueStatus::kInDays;
  if (s.TodayDate >= s.DueDate) {
    status = DueStatus::kToday;
    switch (kind) {
      case EventKind::kOnce:
        s.Rescan = 1;
        // Only the record's own lines go: lines outside records stay. The
        // copy's deletes while walking forward keep a whole scan linear.
        copy.DeleteRange(s.RecordStart, s.RecordEnd - s.RecordStart);
        break;
      case EventKind::kWeekly:
        s.DueDate += 7;
        break;
      case EventKind::kMonthly:
        s.DueDate = NextMonthlyDate(s.DueDate);
        break;
      case EventKind::kYearly:
        s.DueDate = NextYearlyDate(s.DueDate);
        break;
    }
    if (repeating) {
      copy.Put(s.DateLine, WriteDate(s.DueDate, settings_));
      PutAckLine(kNo);
    }
  }
  if (s.TodayDate + 1 == s.DueDate) status = DueStatus::kTomorrow;
  if (s.TodayDate > old_due) status = DueStatus::kExpired;
  if (s.TodayDate == old_due) s.DueToday = true;

  if (s.Flags.acknowledged && s.TodayDate != old_due) return;
  const std::optional<DateValue> next_due =
      repeating ? std::optional<DateValue>(s.DueDate) : std::nullopt;
  const std::string text = NoticeText(s.MessageList, status, days, next_due, settings_);
  const bool acknowledge = shell_.ShowNotice(text, s.DueToday);

  const bool record_kept = s.Rescan == 0;
  if (acknowledge && s.TodayDate != s.DueDate && record_kept) PutAckLine(kYes);
}

void Check::PutAckLine(const char* text) {
  ScanState& s = state_;
  WorkingCopy& copy = *copy_;
  if (s.AckLine < s.RecordEnd) {
    copy.Put(s.AckLine, text);
    return;
  }
  // A record cut short by the next separator has no acknowledged line of its
  // own: the line at AckLine belongs to the next record and is left alone.
  // The last record, cut short by the end of a text that ends with a line
  // break, gains it in the empty line after that break.
  if (s.RecordEnd == s.AckLine && s.AckLine == copy.Count() && copy.EndsWithBreak()) {
    copy.Put(s.AckLine, text);
    s.RecordEnd = s.AckLine + 1;
  }
}

}  // namespace brimday
