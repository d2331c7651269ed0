#ifndef BRIMDAY_EDITOR_EDITOR_SESSION_H_
#define BRIMDAY_EDITOR_EDITOR_SESSION_H_

// The event window's model, without any window toolkit: the rows it shows
// for one event file, and each change made through the events library. The
// window holds no lock: every change locks, re-reads, applies, validates and
// saves at once. A change made to a file that changed since it was last read
// is applied to the record the user chose, found by its content, or refused
// when that record is gone; the user is told either way.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "editor/event_input.h"
#include "editor/event_rows.h"
#include "engine/today.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"
#include "events/date_words.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "events/foreign_dates_rewrite.h"

namespace brimday::editor {


// What became of a change.
struct ChangeResult {
  // What to tell the user besides the list itself: that the list was
  // updated from the file, that a past date was moved on. Empty: nothing.
  std::string note;
  // The record the change concerns, in the list as now read (0: none).
  int record = 0;
  // Every record a change of several concerns (an import, a removal of
  // several, its undo), in the list as now read; empty for a change of one.
  std::vector<int> records;
};

class EditorSession {
 public:
  struct Options {
    DateSettings settings;
    TodayFunction today = SystemToday;
    // How long a change waits for a lock another program holds.
    std::chrono::milliseconds lock_wait{static_cast<int>(kLockWaitSeconds * 1000)};
    // Runs before the first change that creates the file: makes its folder.
    std::function<void()> before_create;
  };

  EditorSession(std::string path, Options options);

  const std::string& Path() const { return path_; }
  // The folder the file is in.
  std::string Folder() const;

  // Reads the file without locking it. A missing file reads as no events; a
  // file that cannot be read gives no rows and a LoadProblem(). Never writes.
  void Reload();
  // Reads the file again, as Reload does, when it no longer holds what was
  // last read (its lines, or whether and why it can be read); always: even
  // when it does. Returns false, the list left as it is, when nothing was
  // read anew. follow: 0 or an event's record number in the list as it was;
  // on return, that event's number in the list as now read (the record that
  // holds the same lines, else the nearest with the same message and kind
  // flags), 0 when it is gone.
  bool Reread(int* follow, bool always = false);
  // The same for several events: each of follow, a record number in the
  // list as it was, becomes that event's number as now read; those gone
  // are taken out, and an event two of them lead to is kept once.
  bool Reread(std::vector<int>* follow, bool always = false);
  // Makes the file's folder when it is missing, as the first change that
  // creates the file does (Options::before_create); nothing without that.
  void MakeFolder();
  // The rows in file order, as last read. Their texts are views of the file
  // as read: valid until the next Reload or change.
  const std::vector<Row>& Rows() const { return list_->rows; }
  // The same rows, kept alive with what they are views of for as long as
  // the caller holds them, past any Reload.
  RowList SharedRows() const;
  // date in the locale's short form (what the table shows for Due: made
  // only for the rows in view).
  std::string DueText(DateValue date) const;
  // Why the file could not be read; empty when it was.
  const std::string& LoadProblem() const { return load_problem_; }
  // A fault of the file as a whole that the rows do not show (a zero byte,
  // where the text the check reads ends), with its line; empty when none.
  const std::string& FileProblem() const { return file_problem_; }
  DateValue Today() const;

  // The rule-event whose record is record in the list as last read (its
  // one-off record is the series' next occurrence); null for any other.
  // Valid until the next Reload or change.
  const RuleSeries* SeriesOf(int record) const;
  // Whether the event file has a sidecar, as last read.
  bool HasSidecar() const { return list_->sidecar_text.has_value(); }
  // The first n dates rule falls on from start (NextRuleDates), and rule in
  // words (RepeatWords, dates as the table shows them): what the dialog
  // shows of a repeat.
  std::vector<DateValue> NextDates(const RepeatRule& rule, DateValue start, int n) const;
  std::string RuleWords(const RepeatRule& rule, DateValue start) const;
  // Moves the file's rule-events on to today (StepRuleEvents), when the
  // file has a sidecar beside it (nothing is read or locked otherwise), and
  // reads the list again when it did anything. Returns what it did, a
  // sentence each. Undo is not affected: a change of the step's is no
  // change of the session's. Errors as StepRuleEvents', explained.
  std::vector<std::string> StepRules();

  // The dialog's starting input for record: for a rule-event's record, its
  // series' first date, rule (none, kinds unset, when no RepeatRule says it)
  // and words, with the record's warning days and message; otherwise each
  // field as stored, also a
  // value no one could type (warning days -5 or 9999, a message longer than
  // a typed one may be, several kind flags or none); a date that reads as
  // DateFieldText writes it, one that does not as its line's text.
  EventInput InputOf(int record) const;
  // A short description of record for a confirmation: its date and message.
  std::string Describe(int record) const;

  const DateSettings& Settings() const { return options_.settings; }
  // The separator the file's dates were written with, when its records fail
  // to read only because the language writes dates with another one
  // (ForeignSeparatorOf of the file as last read); nullopt otherwise.
  std::optional<char> ForeignSeparator() const { return list_->foreign_separator; }
  // Rewrites those dates in the language's form, in one locked atomic save
  // (RewriteDates), as a change: the list read again, and Undo puts the file
  // back as it was, when no other program has changed it since. Throws
  // Error when there is nothing to rewrite (nothing written).
  ChangeResult RewriteDates();
  // Runs change on the file's event store as every change runs: its folder
  // made when the file is missing, waiting for the lock; then reads the file
  // again (also after a refusal, before the Error goes on). Undo cannot take
  // such a change back, and takes back nothing made before it.
  void ChangeStore(const std::function<void(EventStore&)>& change);
  // Runs append on the file's event store as ChangeStore does; append adds
  // events after every existing line in one locked save and returns how
  // many it added (and may add series to the sidecar, as an import does).
  // Undo takes them all back in one step, the sidecar put back byte for
  // byte with them, its note naming
  // them by how ("imported": "the 3 imported events"). The result's records
  // are the events added, in the list as now read.
  ChangeResult AppendEvents(const std::function<size_t(EventStore&)>& append,
                            const std::string& how);

  struct Chosen;
  // What the dialog shows about input: the notice the check would show on
  // the first day of its reminders, a remark on its date and one on its
  // warning days. chosen: the event being edited (null for a new one),
  // whose fields left as shown are kept as stored, a past date too.
  InputPreview Preview(const EventInput& input, const Chosen* chosen = nullptr) const;
  // The date text as the dialog reads it; nullopt when it does not read.
  std::optional<DateValue> ReadDateText(const std::string& text) const;
  // date as the dialog's date field shows it: in the locale's short form,
  // or as YYYY-MM-DD where that form would not read back as the same day.
  std::string DateFieldText(DateValue date) const;

  // The changes. A rule-event (an input with a rule, or the record of a
  // series) is changed with its series in the sidecar, under the event
  // file's lock: its record is its next occurrence on or after today, a
  // one-off; editing it to one of the four kinds makes it a plain record
  // and takes its series out (the sidecar goes with its last series), and
  // removing it removes both. Undo puts back both files as they were, byte
  // for byte. Each throws Error with the message to show when the change
  // was not made (nothing written; a failure of the file explained, as
  // ExplainError words it); the list is then read again where the file may
  // have changed. On success the list is read again. Each field is read by
  // the rules the companion reads it by (validation.h), with the same
  // messages.
  ChangeResult Add(const EventInput& input);
  // Edit writes only the fields whose input differs from what InputOf
  // showed: every other line of the record stays as it is, byte for byte
  // (nothing is written when no field differs). A date typed anew that
  // names the stored day keeps its line too. A stored date that does not
  // read is written anew when the date field reads, also as first shown.
  ChangeResult Edit(int record, const EventInput& input);
  ChangeResult Remove(int record);

  // The event the user chose, as the list showed it: a change made with it
  // goes to that event even after the list has been read again (a dialog
  // that stays open over a refusal), and is refused while it is gone.
  struct Chosen {
    // The file as the list showed it, shared with that list, not copied.
    std::shared_ptr<const WorkingCopy> as_read;
    int record = 0;
    std::string message;
    // The fields as the dialog first shows them (InputOf): a field whose
    // input still equals its shown value is not changed.
    EventInput shown;
    // The stored date and warning days, each as the check reads its own
    // line; unset, with the reader's message, when it does not read.
    std::optional<DateValue> stored_due;
    std::optional<int32_t> stored_warn;
    std::string date_problem;
    std::string warn_problem;
    // The series whose record it is, as the list showed it; null for none.
    std::shared_ptr<const RuleSeries> series;
  };
  // Throws Error when record is no event of the list.
  Chosen Choose(int record) const;
  ChangeResult Edit(const Chosen& chosen, const EventInput& input);
  ChangeResult Remove(const Chosen& chosen);
  // Removes every chosen event in one locked save (one: as Remove). Refused,
  // nothing written, when one of them is no longer in the file. Undo puts
  // them all back where they were, in one step.
  ChangeResult RemoveAll(const std::vector<Chosen>& chosen);

  // Takes back the last Add, Edit or Remove made through this session
  // through the same locked, checked save, the event found by its content
  // as a change finds it: the event added is removed, the event changed gets
  // its lines back, the event removed is put back where it was. Throws
  // Error when there is nothing to take back, or when the event has changed
  // since (nothing written; there is then nothing more to take back). An
  // Undo is not itself taken back. A change of several events (AppendEvents,
  // RemoveAll) is taken back whole, in one save, or not at all.
  ChangeResult Undo();
  // Whether there is a change Undo would take back.
  bool CanUndo() const {
    return undo_.has_value() || batch_undo_.has_value() || both_undo_.has_value();
  }

 private:
  // Why each field of the dialog's input cannot be taken; empty: it can.
  struct FieldProblems {
    std::string kind, date, warn, message;
    bool NoneRefused() const { return kind.empty() && date.empty() && warn.empty() && message.empty(); }
  };
  // A change's fields from the dialog's input, checked: only those that
  // differ from what chosen showed (every field for a new event).
  struct Fields {
    DateValue due = 0;                    // the date entered, moved on when past
    std::optional<DateValue> moved_from;  // a past date moved on to due
    EventChange change;
  };

  int CurrentYear() const;
  const EventView* EventOf(int record) const;
  // Throws the first field's refusal; with problems, notes each field's
  // there instead and leaves that field out of the change.
  Fields FieldsFor(const EventInput& input, const Chosen* chosen,
                   FieldProblems* problems = nullptr) const;
  // The notice the first check that shows event will show, on which day,
  // into preview; a remark when no check can show it.
  void PreviewNotice(const Event& event, InputPreview& preview) const;
  std::string MovedNote(const Fields& fields) const;
  // ShortMonthNote of the event input would store: its kind, and its date
  // as entered and as stored (a field left as shown, as chosen has it);
  // nullopt when there is none or the kind or date is not one.
  std::optional<std::string> MonthNote(const EventInput& input, const Fields& fields,
                                       const Chosen* chosen) const;
  void ReloadAfterRefusal(const Error& error);
  // Runs change, then reads the file again (also after a refusal, before
  // the Error goes on, explained).
  template <typename F>
  ChangeAsRead Apply(F change);
  // Apply for a change that finds its own record.
  void ApplyChange(const std::function<void()>& change);
  // What to tell the user of a change made: note (where a shorter month
  // moves the event, else a past date moved on), and, when the file had
  // changed meanwhile, that the list was updated and applied.
  ChangeResult ResultOf(const ChangeAsRead& done, const std::string& note,
                        const std::string& applied) const;
  // Runs change on the file as last read and the chosen record, waiting for
  // the lock, then reads the file again. Throws Error ending "so <refusal>."
  // when the record is no longer in the file.
  ChangeAsRead ChangeChosen(const Chosen& chosen, const std::string& refusal,
                            const std::function<ChangeAsRead(const WorkingCopy&, int)>& change);

  std::string path_;
  Options options_;
  // The file as last read (no lines when there is none), its events and
  // their rows, all views of its lines. Shared with the table, which may
  // hold an older one until it is given the new rows.
  struct List {
    WorkingCopy as_read;
    std::unique_ptr<EventIndex> events;
    std::vector<Row> rows;
    // What the rows of readable records to mend say (a deque: its elements
    // stay where they are as it grows).
    std::deque<EventProblem> quiet_problems;
    std::optional<char> foreign_separator;  // ForeignSeparator()
    // The sidecar beside the file as read (nullopt: there is none), its
    // series in its order, and their rules in words, which the rows of
    // their records point at.
    std::optional<std::string> sidecar_text;
    std::vector<RuleSeries> series;
    std::deque<std::string> repeat_words;
  };
  // A list of the file's copy as_read (no lines for none), with the
  // sidecar's text and series.
  std::shared_ptr<const List> MakeList(WorkingCopy as_read,
                                       std::optional<std::string> sidecar_text = std::nullopt,
                                       std::vector<RuleSeries> series = {}) const;
  // Where event record of before is in now (see Reread); 0 when gone.
  static int FollowEvent(const List& before, int record, const List& now);
  // The file as it is now, and what is wrong with it.
  struct Reading {
    WorkingCopy as_read;
    std::string load_problem;
    std::string file_problem;  // also a sidecar that cannot be read
    std::optional<std::string> sidecar_text;
    std::vector<RuleSeries> series;
  };
  Reading Read() const;
  void Show(Reading reading);

  // What Undo takes back: the event's record as the change left it (none
  // for a removal) and as it was before (none for an addition), and for a
  // removal the record that followed it, which it goes back before.
  struct UndoStep {
    std::vector<std::string> after;
    std::vector<std::string> before;
    std::vector<std::string> next;
    std::string message;  // the event's, before the change
    // A change of the whole file (RewriteDates): its lines before and
    // after, put back whole.
    std::shared_ptr<const DatesRewritten> whole_file;
  };
  void KeepUndo(const ChangeAsRead& done, std::string message,
                std::vector<std::string> next = {});

  // The event file's lines and the sidecar's bytes (nullopt: none), as one.
  struct BothFiles {
    WorkingCopy file;
    std::optional<std::string> sidecar;
  };
  // What Undo takes back of a change of a rule-event, as UndoStep does for
  // a record: the record as the change left it (none for a removal) and as
  // it was (none for an addition), with the record that followed it; and
  // the series' sidecar entry, each as its bytes were, the one it left (none
  // when it left none) and the one it found (none for a new one) with its
  // place.
  struct BothUndo {
    std::vector<std::string> record_before, record_after, next;
    std::string uid_before, entry_before;
    size_t entry_index = 0;
    std::string uid_after, entry_after;
    // A removal of several, rule-events among them: both files before and
    // after, put back whole while they are as it left them.
    std::shared_ptr<const std::pair<BothFiles, BothFiles>> whole;
    std::string what;  // "the event "Bins" you added was removed again."
  };
  ChangeResult RemoveAllWithSeries(const std::vector<Chosen>& chosen);
  // The undo of a change of event number_before of before (0: an addition)
  // and the series uid_before (empty: none) that left record_after and,
  // when set, a series of that record (its entry read from the sidecar as
  // the change left it).
  BothUndo UndoOf(const BothFiles& before, int number_before, const std::string& uid_before,
                  std::vector<std::string> record_after,
                  const std::optional<RuleRecord>& series_after) const;
  // The repeat input asks for as a rule: its rule, or its kind's; nullopt
  // for a one-off (or no kind).
  static std::optional<RepeatRule> RepeatOfInput(const EventInput& input);
  // Under the event file's lock (waited for; the file made when missing):
  // edit is given both files as they are and gives them as they are to be;
  // the event file is saved, then the sidecar written (or removed), each
  // atomically and only when changed. Then the list is read again (also
  // after a refusal). Returns both files before and after.
  std::pair<BothFiles, BothFiles> ChangeBoth(
      const std::function<BothFiles(const BothFiles&)>& edit);
  // Whether input is a rule-event's: a rule, or a series' own (no kind, its
  // words kept).
  static bool IsRuleInput(const EventInput& input);
  // A rule-event's input checked, and its series as it would be (its rule
  // and first date on series as it is, null: a new one) with the record
  // its next occurrence on or after today would be: throws the first
  // field's refusal, as FieldsFor; problems as FieldsFor's. For the preview
  // and to refuse before anything is locked; the change itself is
  // rule_changes.h's.
  struct RuleFields {
    RuleSeries series;
    DateValue start = 0;
  };
  RuleFields RuleFieldsFor(const EventInput& input, const RuleSeries* series,
                           FieldProblems* problems = nullptr) const;
  ChangeResult AddRuleEvent(const EventInput& input);
  ChangeResult EditRuleEvent(const Chosen& chosen, const EventInput& input);
  ChangeResult RemoveRuleEvent(const Chosen& chosen);
  InputPreview RulePreview(const EventInput& input, const Chosen* chosen) const;
  ChangeResult UndoBoth();
  // What Undo takes back of a change of several events: the records added
  // (each as written), or the records removed, in file order, each with the
  // record that followed it then (none: it was last).
  struct BatchUndo {
    std::vector<std::vector<std::string>> added;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> removed;
    std::string what;  // "the 3 imported events", "the 2 events removed"
    // When the change added series too (an import): the sidecar's bytes as
    // the change found them (nullopt: none) and as it left them; Undo puts
    // the former back while the sidecar is still the latter.
    bool sidecar_changed = false;
    std::optional<std::string> sidecar_before, sidecar_after;
  };
  ChangeResult UndoBatch();
  // Runs edit on the file as it is now and saves the result when the file
  // still holds what edit was given (else tries again, the file read anew);
  // edit throws to refuse. Reads the file again after, also after a refusal.
  void ReplaceWhole(const std::function<WorkingCopy(const WorkingCopy&)>& edit);

  EventStore store_;
  std::optional<UndoStep> undo_;
  std::optional<BatchUndo> batch_undo_;
  std::optional<BothUndo> both_undo_;
  DateWords words_;  // the date words the dialog takes, built once
  ShortDateFormatter dates_;
  std::shared_ptr<const List> list_;
  std::string load_problem_;
  std::string file_problem_;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EDITOR_SESSION_H_
