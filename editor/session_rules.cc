// The session's changes to rule-events: an event whose repeat no kind can
// hold is its series in the sidecar and its next occurrence as a one-off
// record. Each change is rule_changes.h's, which writes both under the event
// file's lock; the session keeps what Undo needs to put both back.
#include <libical/ical.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include <unistd.h>

#include "calendar/atomic_file.h"
#include "calendar/ical_day.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/rule_changes.h"
#include "calendar/rule_dates.h"
#include "calendar/rule_occurrence.h"
#include "calendar/rule_step.h"
#include "editor/editor_session.h"
#include "editor/quoted.h"
#include "engine/record.h"
#include "eventfile/event_file.h"
#include "eventfile/explain_error.h"
#include "events/repeat_words.h"
#include "events/validation.h"

namespace brimday::editor {

namespace {

constexpr char kListUpdated[] =
    "The file had been changed by another program; the list was updated. ";

void RemoveAll(icalcomponent* vevent, icalproperty_kind kind) {
  while (icalproperty* p = icalcomponent_get_first_property(vevent, kind)) {
    icalcomponent_remove_property(vevent, p);
    icalproperty_free(p);
  }
}

void SetStart(icalcomponent* vevent, DateValue day) {
  RemoveAll(vevent, ICAL_DTSTART_PROPERTY);
  icalproperty* p = icalproperty_new_dtstart(IcalDay(day));
  icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
  icalcomponent_add_property(vevent, p);
}

// The series' rule replaced by rule: its RRULE and its left-out dates.
void SetRule(icalcomponent* master, const RepeatRule& rule) {
  RemoveAll(master, ICAL_RRULE_PROPERTY);
  RemoveAll(master, ICAL_EXDATE_PROPERTY);
  IcalComponentPtr made = RuleVevent(rule, EncodeDate(2000, 1, 1));
  // The rule's own properties, moved over: all but its DTSTART.
  for (icalproperty* p = icalcomponent_get_first_property(made.get(), ICAL_ANY_PROPERTY);
       p != nullptr; p = icalcomponent_get_next_property(made.get(), ICAL_ANY_PROPERTY)) {
    if (icalproperty_isa(p) != ICAL_DTSTART_PROPERTY) {
      icalcomponent_add_property(master, icalproperty_new_clone(p));
    }
  }
}

// copy with record number's lines replaced by lines (none: removed).
WorkingCopy ReplaceRecord(const WorkingCopy& copy, int number,
                          const std::vector<std::string>& lines) {
  const RecordSpan span = FindRecords(copy)[static_cast<size_t>(number - 1)];
  std::vector<std::string> all;
  for (int i = 0; i < copy.Count(); ++i) all.push_back(copy.Get(i));
  all.erase(all.begin() + span.start, all.begin() + span.end);
  all.insert(all.begin() + span.start, lines.begin(), lines.end());
  WorkingCopy changed;
  changed.SetLines(all, copy.EndsWithBreak() || span.end < copy.Count());
  return changed;
}

// The number of the record in copy holding exactly lines; 0 when none does.
int FindLines(const std::vector<std::string>& lines, const WorkingCopy& copy) {
  if (lines.empty()) return 0;
  WorkingCopy alone;
  alone.SetLines(lines, true);
  return FindSameEvent(alone, 1, copy);
}

}  // namespace

std::vector<DateValue> EditorSession::NextDates(const RepeatRule& rule, DateValue start,
                                                int n) const {
  return NextRuleDates(rule, start, n);
}

std::string EditorSession::RuleWords(const RepeatRule& rule, DateValue start) const {
  return RepeatWords(rule, start, dates_);
}

std::vector<std::string> EditorSession::StepRules() {
  RuleStepOptions step;
  step.file.lock_wait_seconds = std::chrono::duration<double>(options_.lock_wait).count();
  std::vector<std::string> done;
  try {
    // A file without a sidecar is left alone: nothing read or locked.
    done = StepRuleEvents(path_, options_.settings, Today(), step);
  } catch (const Error& e) {
    throw Error(ExplainError(e), e.kind(), e.error_number(), e.line());
  }
  if (!done.empty()) Reload();
  return done;
}

bool EditorSession::IsRuleInput(const EventInput& input) {
  return input.rule.has_value() || (input.kinds == KindFlags{} && !input.rule_words.empty());
}

EditorSession::RuleFields EditorSession::RuleFieldsFor(const EventInput& input,
                                                       const RuleSeries* series,
                                                       FieldProblems* problems) const {
  const auto refuse = [](const Error& e, std::string* noted) {
    if (noted == nullptr) throw e;
    if (noted->empty()) *noted = e.what();
  };
  RuleFields fields;
  if (input.rule) {
    if (const std::string problem = RepeatRuleProblem(*input.rule); !problem.empty()) {
      refuse(Error(problem, Error::Kind::kInvalidInput), problems ? &problems->kind : nullptr);
    }
  } else if (series == nullptr) {
    refuse(Error("Choose how the event repeats", Error::Kind::kInvalidInput),
           problems ? &problems->kind : nullptr);
  }
  std::optional<DateValue> start;
  try {
    // A repeat's first date may have passed: it counts from there.
    start = ReadDueDateWords(input.date, words_, Today());
  } catch (const Error& e) {
    refuse(e, problems ? &problems->date : nullptr);
  }
  int32_t warn = 0;
  try {
    warn = ReadWarnDays(input.warn_days);
  } catch (const Error& e) {
    refuse(e, problems ? &problems->warn : nullptr);
  }
  try {
    CheckMessage(input.message);
  } catch (const Error& e) {
    refuse(e, problems ? &problems->message : nullptr);
  }
  if (!start || (!input.rule && series == nullptr) ||
      (input.rule && !RepeatRuleProblem(*input.rule).empty())) {
    return fields;
  }
  fields.start = *start;
  if (series != nullptr) {
    fields.series = series->Clone();
    SetStart(fields.series.master.get(), *start);
    if (input.rule) SetRule(fields.series.master.get(), *input.rule);
  } else {
    fields.series.master = RuleVevent(*input.rule, *start);
  }
  // As the save does (rule_changes.h): a new series, a new rule or a new
  // first date starts on the first day the rule falls on, so that what is
  // shown is what is written, a COUNT counted from there.
  if (series == nullptr || SeriesStart(*series) != start ||
      (input.rule && RuleOfSeries(*series) != input.rule)) {
    if (const std::optional<DateValue> first = FirstRuleDay(fields.series.master.get(), *start)) {
      SetStart(fields.series.master.get(), *first);
    }
  }
  const std::optional<DateValue> next = NextOccurrence(fields.series, Today());
  if (!next) {
    refuse(Error("The repeat has no date left from today on: choose a later end or first date",
                 Error::Kind::kInvalidInput),
           problems ? &problems->date : nullptr);
  }
  fields.series.record = RuleRecord{next.value_or(*start), warn, input.message};
  return fields;
}

std::pair<EditorSession::BothFiles, EditorSession::BothFiles> EditorSession::ChangeBoth(
    const std::function<BothFiles(const BothFiles&)>& edit) {
  std::pair<BothFiles, BothFiles> both;
  try {
    EventFileOptions options;
    options.lock_wait_seconds = std::chrono::duration<double>(options_.lock_wait).count();
    EventFile file(path_, EventFile::IfMissing::kCreate, options);
    BothFiles& before = both.first;
    file.Load(before.file);
    const std::string sidecar = SidecarPath(path_);
    before.sidecar = ReadSidecarText(sidecar);
    both.second = edit(before);
    BothFiles& after = both.second;
    // The event file first: a change ended between the two writes leaves a
    // record the next step finds its series for, or a series whose record
    // is gone, which it removes; never a series twice.
    if (!SameLines(after.file, before.file) ||
        after.file.EndsWithBreak() != before.file.EndsWithBreak()) {
      WorkingCopy saved = after.file;
      file.Save(saved);
    }
    if (after.sidecar != before.sidecar) {
      if (after.sidecar) {
        WriteFileAtomically(sidecar, *after.sidecar);
      } else if (::unlink(sidecar.c_str()) != 0 && errno != ENOENT) {
        throw Error("Cannot create file " + sidecar, Error::Kind::kCannotCreate, errno);
      }
    }
  } catch (const Error& e) {
    // As every change (Apply): the list read again, the failure explained.
    ReloadAfterRefusal(e);
    throw Error(ExplainError(e), e.kind(), e.error_number(), e.line());
  }
  Reload();
  return both;
}

std::optional<RepeatRule> EditorSession::RepeatOfInput(const EventInput& input) {
  if (input.rule) return input.rule;
  const std::optional<EventKind> kind = OneKind(input.kinds);
  if (!kind || *kind == EventKind::kOnce) return std::nullopt;
  RepeatRule rule;
  rule.frequency = *kind == EventKind::kWeekly    ? RepeatFrequency::kWeekly
                   : *kind == EventKind::kMonthly ? RepeatFrequency::kMonthly
                                                  : RepeatFrequency::kYearly;
  return rule;
}

EditorSession::BothUndo EditorSession::UndoOf(const BothFiles& before, int number_before,
                                              const std::string& uid_before,
                                              std::vector<std::string> record_after,
                                              const std::optional<RuleRecord>& series_after) const {
  const std::string sidecar = SidecarPath(path_);
  BothUndo undo;
  if (number_before > 0) {
    const std::vector<RecordSpan> spans = FindRecords(before.file);
    const RecordSpan& span = spans[static_cast<size_t>(number_before - 1)];
    for (int i = span.start; i < span.end; ++i) undo.record_before.push_back(before.file.Get(i));
    if (number_before < static_cast<int>(spans.size())) {
      const RecordSpan& next = spans[static_cast<size_t>(number_before)];
      for (int i = next.start; i < next.end; ++i) undo.next.push_back(before.file.Get(i));
    }
  }
  undo.record_after = std::move(record_after);
  if (!uid_before.empty() && before.sidecar) {
    const std::vector<SidecarEntry> entries = SidecarEntries(*before.sidecar, sidecar);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].uid == uid_before) {
        undo.uid_before = uid_before;
        undo.entry_before = entries[i].text;
        undo.entry_index = i;
      }
    }
  }
  if (series_after) {
    // The series as the change wrote it: the one of its record (a new
    // series' UID is the change's own).
    if (const std::optional<std::string> text = ReadSidecarText(sidecar)) {
      for (const SidecarEntry& e : SidecarEntries(*text, sidecar)) {
        if (e.record == *series_after &&
            (uid_before.empty() || e.uid == uid_before || undo.uid_after.empty())) {
          undo.uid_after = e.uid;
          undo.entry_after = e.text;
          if (e.uid == uid_before) break;
        }
      }
    }
  }
  return undo;
}

ChangeResult EditorSession::AddRuleEvent(const EventInput& input) {
  // Refused as the preview says, before anything is locked.
  const RuleFields checked = RuleFieldsFor(input, nullptr);
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  RuleEventFields fields;
  fields.date = ReadDueDateWords(input.date, words_, Today());
  fields.warn_days = checked.series.record.warn_days;
  fields.message = input.message;
  fields.rule = input.rule;
  RuleChangeOptions options;
  options.file.lock_wait_seconds = std::chrono::duration<double>(options_.lock_wait).count();
  RuleChangeResult done;
  ApplyChange(
      [&] { done = ::brimday::AddRuleEvent(path_, fields, options_.settings, Today(), options); });
  const std::vector<std::string> lines =
      RecordText(done.due, fields.warn_days, done.kind.value_or(EventKind::kOnce), false,
                 fields.message, options_.settings);
  undo_.reset();
  batch_undo_.reset();
  both_undo_ =
      UndoOf(BothFiles{WorkingCopy::NoLines(), std::nullopt}, 0, "", lines,
             done.series
                 ? std::optional<RuleRecord>(RuleRecord{done.due, fields.warn_days, fields.message})
                 : std::nullopt);
  both_undo_->what = "the event " + Quoted(input.message) + " you added was removed again.";
  ChangeResult result;
  result.record = FindLines(lines, list_->as_read);
  if (done.due != fields.date) {
    result.note = "Its first date from today on, " + dates_.Format(done.due) +
                  ", is the one the check shows next";
  }
  return result;
}

ChangeResult EditorSession::EditRuleEvent(const Chosen& chosen, const EventInput& input) {
  const EventInput& shown = chosen.shown;
  // Refused as the preview says, before anything is locked.
  if (IsRuleInput(input)) {
    RuleFieldsFor(input, chosen.series.get());
  } else {
    FieldsFor(input, nullptr);
  }
  RuleEventChange change;
  if (input.date != shown.date) change.date = ReadDueDateWords(input.date, words_, Today());
  if (input.warn_days != shown.warn_days) change.warn_days = ReadWarnDays(input.warn_days);
  if (input.message != shown.message) change.message = input.message;
  // The Acknowledged box, as for any record.
  change.acknowledged = input.acknowledged;
  // A series whose rule no RepeatRule says keeps it while no kind and no
  // rule is chosen.
  if (input.rule != shown.rule || input.kinds != shown.kinds) {
    change.set_repeat = IsRuleInput(input) ? input.rule.has_value() : true;
    change.rule = RepeatOfInput(input);
  }
  if (!change.date && !change.warn_days && !change.message && !change.set_repeat &&
      input.acknowledged == shown.acknowledged) {
    // Nothing to write, as for any record: the list is read again all the same.
    Reload();
    ChangeResult unchanged;
    unchanged.record = FindSameEvent(*chosen.as_read, chosen.record, list_->as_read);
    return unchanged;
  }
  RuleChangeOptions options;
  options.file.lock_wait_seconds = std::chrono::duration<double>(options_.lock_wait).count();
  // The files as they are now: what the change is made to, and what Undo
  // puts back.
  BothFiles before;
  const std::string sidecar = SidecarPath(path_);
  RuleChangeResult done;
  bool file_changed = false;
  int number = 0;
  ApplyChange([&] {
    before.file = store_.Read();
    before.sidecar = ReadSidecarText(sidecar);
    file_changed = !SameLines(before.file, *chosen.as_read);
    number = FindSameEvent(*chosen.as_read, chosen.record, before.file);
    if (number == 0) return;
    done = ::brimday::EditRuleEvent(path_, number, change, options_.settings, Today(), options);
  });
  if (number == 0) {
    throw Error(kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                    " is no longer in the file, so your change was not applied.",
                Error::Kind::kInvalidInput);
  }
  const int32_t warn = change.warn_days.value_or(chosen.stored_warn.value_or(0));
  const std::string& message = change.message ? *change.message : chosen.message;
  const std::vector<std::string> lines =
      RecordText(done.due, warn, done.kind.value_or(EventKind::kOnce), input.acknowledged, message,
                 options_.settings);
  undo_.reset();
  batch_undo_.reset();
  both_undo_ = UndoOf(
      before, number, chosen.series ? chosen.series->Uid() : "", lines,
      done.series ? std::optional<RuleRecord>(RuleRecord{done.due, warn, message}) : std::nullopt);
  both_undo_->what = "your change to " + Quoted(chosen.message) + " was taken back.";
  ChangeResult result;
  result.record = FindLines(lines, list_->as_read);
  if (file_changed) {
    result.note =
        kListUpdated + std::string("Your change to ") + Quoted(chosen.message) + " was applied.";
  }
  return result;
}

ChangeResult EditorSession::RemoveRuleEvent(const Chosen& chosen) {
  RuleChangeOptions options;
  options.file.lock_wait_seconds = std::chrono::duration<double>(options_.lock_wait).count();
  BothFiles before;
  const std::string sidecar = SidecarPath(path_);
  bool file_changed = false;
  int number = 0;
  ApplyChange([&] {
    before.file = store_.Read();
    before.sidecar = ReadSidecarText(sidecar);
    file_changed = !SameLines(before.file, *chosen.as_read);
    number = FindSameEvent(*chosen.as_read, chosen.record, before.file);
    if (number == 0) return;
    ::brimday::RemoveRuleEvent(path_, number, options_.settings, Today(), options);
  });
  if (number == 0) {
    throw Error(kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                    " is no longer in the file, so nothing was removed.",
                Error::Kind::kInvalidInput);
  }
  undo_.reset();
  batch_undo_.reset();
  both_undo_ = UndoOf(before, number, chosen.series->Uid(), {}, std::nullopt);
  both_undo_->what = "the event " + Quoted(chosen.message) + " was put back.";
  ChangeResult result;
  if (file_changed) {
    result.note =
        kListUpdated + std::string("The event ") + Quoted(chosen.message) + " was removed.";
  }
  return result;
}

ChangeResult EditorSession::RemoveAllWithSeries(const std::vector<Chosen>& chosen) {
  const std::string sidecar = SidecarPath(path_);
  auto both = ChangeBoth([&](const BothFiles& now) {
    std::vector<int> found;
    for (const Chosen& c : chosen) {
      const int number = FindSameEvent(*c.as_read, c.record, now.file);
      if (number == 0) {
        throw Error(kListUpdated + std::string("The event ") + Quoted(c.message) +
                        " is no longer in the file, so nothing was removed.",
                    Error::Kind::kInvalidInput);
      }
      if (std::find(found.begin(), found.end(), number) == found.end()) found.push_back(number);
    }
    std::sort(found.begin(), found.end());
    BothFiles next{now.file, now.sidecar};
    // From the last, so each record is still where it was found.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      next.file = ReplaceRecord(next.file, *it, {});
    }
    if (now.sidecar) {
      std::vector<std::string> texts;
      bool removed_any = false;
      for (const SidecarEntry& e : SidecarEntries(*now.sidecar, sidecar)) {
        const bool removed = std::any_of(chosen.begin(), chosen.end(), [&](const Chosen& c) {
          return c.series != nullptr && c.series->Uid() == e.uid;
        });
        removed_any = removed_any || removed;
        if (!removed) texts.push_back(e.text);
      }
      // A sidecar that loses none of its series keeps its bytes.
      if (removed_any) {
        next.sidecar =
            texts.empty() ? std::nullopt : std::optional<std::string>(SidecarTextOfEntries(texts));
      }
    }
    return next;
  });
  undo_.reset();
  batch_undo_.reset();
  BothUndo undo;
  undo.whole = std::make_shared<const std::pair<BothFiles, BothFiles>>(std::move(both));
  undo.what = "the " + std::to_string(chosen.size()) + " events removed were put back.";
  both_undo_ = std::move(undo);
  return ChangeResult();
}

ChangeResult EditorSession::UndoBoth() {
  const BothUndo undo = std::move(*both_undo_);
  both_undo_.reset();
  const std::string sidecar = SidecarPath(path_);
  const auto refuse = [] {
    throw Error(
        "The event has changed since (another program or a check changed it), so "
        "nothing was undone.",
        Error::Kind::kInvalidInput);
  };
  if (undo.whole) {
    ChangeBoth([&](const BothFiles& now) {
      const BothFiles& after = undo.whole->second;
      if (!SameLines(now.file, after.file) || now.sidecar != after.sidecar) {
        throw Error(
            "Some of the events removed have changed since (another program or a check "
            "changed them), so nothing was undone.",
            Error::Kind::kInvalidInput);
      }
      return BothFiles{undo.whole->first.file, undo.whole->first.sidecar};
    });
    ChangeResult result;
    result.note = "Undone: " + undo.what;
    return result;
  }
  std::vector<std::string> put_back;
  ChangeBoth([&](const BothFiles& now) {
    BothFiles next{now.file, now.sidecar};
    // The record: found by the lines the change left, given back its own.
    if (!undo.record_after.empty()) {
      const int number = FindLines(undo.record_after, now.file);
      if (number == 0) refuse();
      next.file = ReplaceRecord(now.file, number, undo.record_before);
    } else {
      const int follows = FindLines(undo.next, now.file);
      std::vector<std::string> all;
      for (int i = 0; i < now.file.Count(); ++i) all.push_back(now.file.Get(i));
      const size_t at =
          follows == 0 ? all.size() : static_cast<size_t>(FindRecords(now.file)[follows - 1].start);
      all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), undo.record_before.begin(),
                 undo.record_before.end());
      next.file.SetLines(all, now.file.EndsWithBreak() || at < all.size());
    }
    // The series: the one the change left taken out, the one it found put
    // back where it was, each entry's bytes as they were.
    std::vector<std::string> texts;
    size_t at = undo.entry_index;
    bool found = undo.entry_after.empty();
    if (now.sidecar) {
      const std::vector<SidecarEntry> entries = SidecarEntries(*now.sidecar, sidecar);
      for (size_t i = 0; i < entries.size(); ++i) {
        if (!found && entries[i].uid == undo.uid_after && entries[i].text == undo.entry_after) {
          found = true;
          at = i;
          continue;
        }
        texts.push_back(entries[i].text);
      }
    }
    if (!found) refuse();
    if (!undo.entry_before.empty()) {
      at = std::min(at, texts.size());
      texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(at), undo.entry_before);
    }
    next.sidecar =
        texts.empty() ? std::nullopt : std::optional<std::string>(SidecarTextOfEntries(texts));
    if (next.sidecar == now.sidecar) next.sidecar = now.sidecar;
    put_back = undo.record_before;
    return next;
  });
  ChangeResult result;
  result.record = FindLines(put_back, list_->as_read);
  result.note = "Undone: " + undo.what;
  return result;
}

InputPreview EditorSession::RulePreview(const EventInput& input, const Chosen* chosen) const {
  InputPreview preview;
  preview.notice = input.message;
  FieldProblems problems;
  const RuleFields fields =
      RuleFieldsFor(input, chosen != nullptr ? chosen->series.get() : nullptr, &problems);
  preview.remark = problems.date;
  preview.date_problem = !problems.date.empty();
  preview.kind_remark = problems.kind;
  preview.warn_remark = problems.warn;
  preview.message_remark = problems.message;
  preview.acceptable = problems.NoneRefused();
  if (!problems.date.empty() || !problems.kind.empty() || fields.series.master == nullptr ||
      (!problems.message.empty() && !input.message.empty())) {
    return preview;
  }
  const RuleRecord& record = fields.series.record;
  if (record.due_date != fields.start) {
    preview.remark =
        "It comes next on " + dates_.Format(record.due_date) + ": the check shows that date first";
  }
  Event event;
  event.due_date = record.due_date;
  event.warn_days = record.warn_days;
  event.message = input.message;
  event.flags = RecordFlags{FlagsOf(EventKind::kOnce)};
  event.flags.acknowledged = input.acknowledged;
  PreviewNotice(event, preview);
  return preview;
}

}  // namespace brimday::editor
