#ifndef BRIMDAY_EVENTS_EVENT_STORE_H_
#define BRIMDAY_EVENTS_EVENT_STORE_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/today.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/event.h"
#include "events/problems.h"

namespace brimday {

// A change to an event's fields. What is unset stays as the record has it
// (Edit); for Add, everything but acknowledged (false unless set) is needed.
struct EventChange {
  std::optional<DateValue> due_date;
  std::optional<int32_t> warn_days;
  std::optional<EventKind> kind;  // sets its flag and clears the other three
  std::optional<std::string> message;
  std::optional<bool> acknowledged;
};

// What a change made against the file as the caller last read it found.
struct ChangeAsRead {
  // The event's number in the file as changed (for Remove: the number it
  // had); 0 when the event the caller chose is no longer in the file, and
  // then nothing was written.
  int number = 0;
  // The file's lines were not those the caller read: another program changed
  // it meanwhile.
  bool file_changed = false;
  // The event's record as the change found it (Edit, Remove, Put) and as it
  // left it (Add, Edit, Put, Insert): what a caller needs to take the change
  // back. Empty when there is none, or nothing was written.
  std::vector<std::string> lines_before;
  std::vector<std::string> lines_after;
};

// The nine lines of a record holding these fields, the date in settings'
// form: the one place a record's lines are written. Nothing is checked; a
// caller with outside values checks them first (Add does).
std::vector<std::string> RecordText(DateValue due_date, int32_t warn_days, EventKind kind,
                                    bool acknowledged, const std::string& message,
                                    const DateSettings& settings);

// The number of the event in copy whose record holds exactly the lines that
// event number held in as_read: number itself when it still does (two
// records may hold the same lines), else the first that does; 0 when none
// does or as_read has no such event.
int FindSameEvent(const WorkingCopy& as_read, int number, const WorkingCopy& copy);

// The event file at one path, as the front ends read and change it.
//
// Reads take no lock: a save replaces the file by rename, so a reader sees a
// whole old file or a whole new one, also while a check holds the lock.
// Every change takes the lock (waiting its turn while another program holds
// it, for up to the store's lock wait), re-reads the file, applies itself,
// checks that every line can be stored and saves atomically (EventFile), so
// it never overwrites a change made since the caller last read; on any
// failure the file is left byte for byte.
//
// Errors are brimday::Error: the file's own (kind kCannotOpen with errno
// ENOENT for a missing file, kLockHeld while another program keeps the lock
// longer than the wait, kCannotCreate,
// kWriteError...), and kInvalidInput for a request that cannot be done (a
// field that fails validation.h's rules, a number that names no event).
class EventStore {
 public:
  // settings: how dates are written in the file; today: the current year
  // for two-digit years, as the check takes it; lock_wait_seconds: how long
  // a change waits for the lock another program holds.
  EventStore(std::string path, DateSettings settings, TodayFunction today = SystemToday,
             double lock_wait_seconds = kLockWaitSeconds);

  const std::string& path() const { return path_; }
  const DateSettings& settings() const { return settings_; }
  // The current year two-digit years are read in; how long a change waits
  // for the lock.
  int CurrentYear() const { return today_().year; }
  double lock_wait_seconds() const { return lock_wait_seconds_; }

  // The file's plain lines, without the lock.
  WorkingCopy Read() const;
  // The events in file order, without the lock.
  std::vector<Event> List() const;

  // Appends a record after every existing line, creating the file (mode
  // 0600) when it is missing; a file this call created is removed again when
  // it fails. Returns the new event's number.
  int Add(const EventChange& change);
  // Changes the given fields of event number. A record cut short (fewer than
  // its nine lines) is refused: Error "<path>:<line>: event <n> has only <k>
  // of its 9 lines; mend it with export and import".
  void Edit(int number, const EventChange& change);
  // Removes event number's lines (only its own: lines outside records stay).
  void Remove(int number);
  // The same changes for a caller that shows the events and lets a person
  // choose one: as_read is the file as the caller last read it (Read()), and
  // number an event's number in it. The change goes to the record that holds
  // that event's lines in the file as it is under the lock (FindSameEvent),
  // so a change made meanwhile by another program is never overwritten and a
  // record that moved is still found; when the record is gone the result's
  // number is 0 and nothing is written. Add appends as Add does.
  ChangeAsRead Add(const WorkingCopy& as_read, const EventChange& change);
  ChangeAsRead Edit(const WorkingCopy& as_read, int number, const EventChange& change);
  ChangeAsRead Remove(const WorkingCopy& as_read, int number);
  // Appends, in one locked atomic save, each of changes (each a whole event
  // as Add needs it) unless the file, or a change before it, already holds
  // an event of the same kind, due date and message: importing the same
  // calendar twice adds nothing the second time. Creates the file (mode 0600)
  // when there is anything to add; writes nothing when there is not. Returns
  // for each change whether it was appended. Every change is checked before
  // anything is written.
  std::vector<bool> AddNew(const std::vector<EventChange>& changes);
  // How a change of the caller's is taken back, event found as above. Put
  // replaces the lines of event number of as_read with lines (as they were
  // before the change, so they read as they did). Insert puts lines, a whole
  // record, back where a removal took it from: before the record that holds
  // event before of as_read, or after every line when before is 0 or that
  // record is gone; the result's number is the record's number then.
  ChangeAsRead Put(const WorkingCopy& as_read, int number, const std::vector<std::string>& lines);
  ChangeAsRead Insert(const WorkingCopy& as_read, int before, const std::vector<std::string>& lines);
  // Replaces the whole file with copy, creating it when missing, once
  // FindProblems finds nothing in copy (else Error kInvalidInput, nothing
  // written). Returns the number of events written.
  int Import(const WorkingCopy& copy);
  // Replaces the whole file with copy in one locked atomic save, but only
  // when the file, under the lock, still holds exactly what as_read holds:
  // the same lines and the same final line break (a missing file is read
  // as WorkingCopy::NoLines(), and is then created with mode 0600). Returns
  // false, writing nothing, when it holds anything else: another program
  // changed it since the caller read it, and the caller reads it again and
  // redoes its work. copy's lines are checked as every save checks them.
  bool ReplaceIfUnchanged(const WorkingCopy& as_read, const WorkingCopy& copy);

 private:
  EventFileOptions FileOptions() const;
  // Locks and loads the file, finds event number of as_read in it and, when
  // found, applies apply (given the number it has now) and saves.
  // keeps_record: the record is still there after apply (its lines are
  // then the result's lines_after).
  ChangeAsRead ChangeChosen(const WorkingCopy& as_read, int number, bool keeps_record,
                            const std::function<void(WorkingCopy&, int)>& apply);

  std::string path_;
  DateSettings settings_;
  TodayFunction today_;
  double lock_wait_seconds_;
};

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_EVENT_STORE_H_
