// The session's changes to rule-events: an event whose repeat no kind can
// hold is its series in the sidecar and its next occurrence as a one-off
// record, and each change writes both under the event file's lock.
#include <libical/ical.h>

#include <cerrno>
#include <random>
#include <utility>

#include <unistd.h>

#include "calendar/atomic_file.h"
#include "calendar/repeat_sidecar.h"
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

// A UID no other series has: 128 random bits, as calendar programs make
// theirs.
std::string NewUid() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid;
  for (int i = 0; i < 4; ++i) {
    const unsigned bits = random();
    for (int shift = 28; shift >= 0; shift -= 4) uid += kHex[(bits >> shift) & 0xF];
  }
  return uid + "@brimday";
}

icaltimetype IcalDay(DateValue date) {
  const Ymd d = DecodeDate(date);
  icaltimetype t = icaltime_null_time();
  t.is_date = 1;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return t;
}

void SetDayProperty(icalcomponent* vevent, icalproperty_kind kind, DateValue day) {
  while (icalproperty* p = icalcomponent_get_first_property(vevent, kind)) {
    icalcomponent_remove_property(vevent, p);
    icalproperty_free(p);
  }
  icalproperty* p = kind == ICAL_DTSTART_PROPERTY ? icalproperty_new_dtstart(IcalDay(day))
                                                  : icalproperty_new_exdate(IcalDay(day));
  icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
  icalcomponent_add_property(vevent, p);
}

void RemoveAll(icalcomponent* vevent, icalproperty_kind kind) {
  while (icalproperty* p = icalcomponent_get_first_property(vevent, kind)) {
    icalcomponent_remove_property(vevent, p);
    icalproperty_free(p);
  }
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

void SetSummary(icalcomponent* vevent, const std::string& message) {
  RemoveAll(vevent, ICAL_SUMMARY_PROPERTY);
  icalcomponent_add_property(vevent, icalproperty_new_summary(message.c_str()));
}

// The warning alarm (the first display alarm, as the export writes one)
// set to warn days before the start; made when there is none.
void SetWarnDays(icalcomponent* master, int32_t warn, const std::string& message) {
  icalcomponent* alarm = icalcomponent_get_first_component(master, ICAL_VALARM_COMPONENT);
  if (alarm == nullptr) {
    alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(alarm, icalproperty_new_description(message.c_str()));
    icalcomponent_add_component(master, alarm);
  }
  RemoveAll(alarm, ICAL_TRIGGER_PROPERTY);
  icaltriggertype trigger{};
  trigger.time = icaltime_null_time();
  trigger.duration = icaldurationtype_null_duration();
  trigger.duration.days = static_cast<unsigned int>(warn < 0 ? -warn : warn);
  trigger.duration.is_neg = warn > 0 ? 1 : 0;
  icalproperty* p = icalproperty_new_trigger(trigger);
  icalproperty_add_parameter(p, icalparameter_new_related(ICAL_RELATED_START));
  icalcomponent_add_property(alarm, p);
}

// The sidecar's text with the entry of uid replaced by entry ("" for none:
// removed), or with entry added at its end when uid is "" or no entry's;
// nullopt when no entry is left.
std::optional<std::string> WithEntry(const std::optional<std::string>& text,
                                     const std::string& path, const std::string& uid,
                                     const std::string& entry) {
  std::vector<std::string> texts;
  bool replaced = false;
  if (text) {
    for (const SidecarEntry& e : SidecarEntries(*text, path)) {
      if (!uid.empty() && e.uid == uid) {
        if (!entry.empty()) texts.push_back(entry);
        replaced = true;
        continue;
      }
      texts.push_back(e.text);
    }
  }
  if (!replaced && !entry.empty()) texts.push_back(entry);
  if (texts.empty()) return std::nullopt;
  return SidecarTextOfEntries(texts);
}

// The series of uid in the sidecar's text as it is now; null when gone.
std::unique_ptr<RuleSeries> CurrentSeries(const std::optional<std::string>& text,
                                          const std::string& path, const std::string& uid) {
  if (!text) return nullptr;
  for (const SidecarEntry& e : SidecarEntries(*text, path)) {
    if (e.uid == uid) return std::make_unique<RuleSeries>(ReadEntry(e, path));
  }
  return nullptr;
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

bool EditorSession::BothFiles::operator==(const BothFiles& o) const {
  return SameLines(file, o.file) && file.EndsWithBreak() == o.file.EndsWithBreak() &&
         sidecar == o.sidecar;
}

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
  fields.acknowledged = input.acknowledged;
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
    SetDayProperty(fields.series.master.get(), ICAL_DTSTART_PROPERTY, *start);
    if (input.rule) SetRule(fields.series.master.get(), *input.rule);
  } else {
    fields.series.master = RuleVevent(*input.rule, *start);
    icalcomponent_set_uid(fields.series.master.get(), NewUid().c_str());
  }
  icalcomponent* master = fields.series.master.get();
  SetSummary(master, input.message);
  SetWarnDays(master, warn, input.message);
  const std::optional<DateValue> next = NextOccurrence(fields.series, Today());
  if (!next) {
    refuse(Error("The repeat has no date left from today on: choose a later end or first date",
                 Error::Kind::kInvalidInput),
           problems ? &problems->date : nullptr);
  }
  fields.series.record = RuleRecord{next.value_or(*start), warn, input.message};
  return fields;
}

std::vector<std::string> EditorSession::RuleRecordLines(const RuleFields& fields) const {
  const RuleRecord& record = fields.series.record;
  return RecordText(record.due_date, record.warn_days, EventKind::kOnce, fields.acknowledged,
                    record.message, options_.settings);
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

ChangeResult EditorSession::AddRuleEvent(const EventInput& input) {
  const RuleFields fields = RuleFieldsFor(input, nullptr);
  if (!EventFileExists(path_) && options_.before_create) options_.before_create();
  const std::vector<std::string> lines = RuleRecordLines(fields);
  const std::string entry = SeriesText(fields.series);
  const std::string sidecar = SidecarPath(path_);
  auto [before, after] = ChangeBoth([&](const BothFiles& now) {
    BothFiles next{now.file, WithEntry(now.sidecar, sidecar, "", entry)};
    next.file.AppendLines(lines);
    return next;
  });
  undo_.reset();
  batch_undo_.reset();
  both_undo_ = BothUndo{std::move(before), std::move(after),
                        "the event " + Quoted(input.message) + " you added was removed again."};
  ChangeResult result;
  result.record = FindLines(lines, list_->as_read);
  if (fields.series.record.due_date != fields.start) {
    result.note = "Its first date from today on, " + dates_.Format(fields.series.record.due_date) +
                  ", is the one the check shows next";
  }
  return result;
}

ChangeResult EditorSession::EditRuleEvent(const Chosen& chosen, const EventInput& input) {
  const bool rule = IsRuleInput(input);
  const std::string uid = chosen.series != nullptr ? chosen.series->Uid() : "";
  // Refused before anything is locked, as the list showed the series.
  if (rule) {
    RuleFieldsFor(input, chosen.series.get());
  } else {
    FieldsFor(input, nullptr);
  }
  const std::string sidecar = SidecarPath(path_);
  std::vector<std::string> lines;
  bool file_changed = false;
  auto [before, after] = ChangeBoth([&](const BothFiles& now) {
    file_changed = !SameLines(now.file, *chosen.as_read);
    const int number = FindSameEvent(*chosen.as_read, chosen.record, now.file);
    if (number == 0) {
      throw Error(kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                      " is no longer in the file, so your change was not applied.",
                  Error::Kind::kInvalidInput);
    }
    const std::unique_ptr<RuleSeries> current =
        uid.empty() ? nullptr : CurrentSeries(now.sidecar, sidecar, uid);
    std::string entry;
    if (rule) {
      const RuleFields fields = RuleFieldsFor(input, current.get());
      lines = RuleRecordLines(fields);
      entry = SeriesText(fields.series);
    } else {
      // One of the four kinds: a plain record, its date moved on as a new
      // event's would be.
      const Fields fields = FieldsFor(input, nullptr);
      lines = RecordText(fields.due, *fields.change.warn_days, *fields.change.kind,
                         input.acknowledged, *fields.change.message, options_.settings);
    }
    return BothFiles{ReplaceRecord(now.file, number, lines),
                     WithEntry(now.sidecar, sidecar, uid, entry)};
  });
  if (before == after) {
    both_undo_.reset();
  } else {
    undo_.reset();
    batch_undo_.reset();
    both_undo_ = BothUndo{std::move(before), std::move(after),
                          "your change to " + Quoted(chosen.message) + " was taken back."};
  }
  ChangeResult result;
  result.record = FindLines(lines, list_->as_read);
  if (file_changed) {
    result.note =
        kListUpdated + std::string("Your change to ") + Quoted(chosen.message) + " was applied.";
  }
  return result;
}

ChangeResult EditorSession::RemoveRuleEvent(const Chosen& chosen) {
  const std::string uid = chosen.series->Uid();
  const std::string sidecar = SidecarPath(path_);
  bool file_changed = false;
  auto [before, after] = ChangeBoth([&](const BothFiles& now) {
    file_changed = !SameLines(now.file, *chosen.as_read);
    const int number = FindSameEvent(*chosen.as_read, chosen.record, now.file);
    if (number == 0) {
      throw Error(kListUpdated + std::string("The event ") + Quoted(chosen.message) +
                      " is no longer in the file, so nothing was removed.",
                  Error::Kind::kInvalidInput);
    }
    return BothFiles{ReplaceRecord(now.file, number, {}), WithEntry(now.sidecar, sidecar, uid, "")};
  });
  undo_.reset();
  batch_undo_.reset();
  both_undo_ = BothUndo{std::move(before), std::move(after),
                        "the event " + Quoted(chosen.message) + " was put back."};
  ChangeResult result;
  if (file_changed) {
    result.note =
        kListUpdated + std::string("The event ") + Quoted(chosen.message) + " was removed.";
  }
  return result;
}

ChangeResult EditorSession::UndoBoth() {
  const BothUndo undo = std::move(*both_undo_);
  both_undo_.reset();
  ChangeBoth([&](const BothFiles& now) {
    if (!(now == undo.after)) {
      throw Error(
          "The event has changed since (another program or a check changed it), so "
          "nothing was undone.",
          Error::Kind::kInvalidInput);
    }
    return BothFiles{undo.before.file, undo.before.sidecar};
  });
  ChangeResult result;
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
