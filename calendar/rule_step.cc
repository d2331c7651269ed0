#include "calendar/rule_step.h"

#include <libical/ical.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "calendar/ical_day.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/rule_occurrence.h"
#include "calendar/series_import.h"
#include "calendar/vevent_internal.h"
#include "engine/record.h"
#include "eventfile/error.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "events/validation.h"

namespace brimday {

namespace {

using internal::SetSummary;
using internal::SetWarnDays;

// A one-off record of the file, as a series' record is found among them.
struct OneOff {
  RuleRecord fields;
  bool taken = false;  // already some series' own
};

bool Before(const RuleRecord& a, const RuleRecord& b) {
  return std::tie(a.due_date, a.warn_days, a.message) <
         std::tie(b.due_date, b.warn_days, b.message);
}

// The file's one-off records, in the order Find looks them up in.
std::vector<OneOff> OneOffs(const WorkingCopy& copy, const DateSettings& settings,
                            DateValue today) {
  std::vector<OneOff> out;
  const EventIndex index(copy, settings, DecodeDate(today).year);
  for (const EventView& e : index.events()) {
    if (e.problem != nullptr || OneKind(e.flags) != EventKind::kOnce) continue;
    out.push_back({RuleRecord{e.due_date, e.warn_days, std::string(e.message)}, false});
  }
  std::sort(out.begin(), out.end(),
            [](const OneOff& a, const OneOff& b) { return Before(a.fields, b.fields); });
  return out;
}

int Differences(const RuleRecord& a, const RuleRecord& b) {
  return (a.due_date != b.due_date) + (a.warn_days != b.warn_days) + (a.message != b.message);
}

// The first record of records that is wanted's and no other series' yet.
OneOff* Find(std::vector<OneOff>& records, const RuleRecord& wanted) {
  auto it =
      std::lower_bound(records.begin(), records.end(), wanted,
                       [](const OneOff& r, const RuleRecord& w) { return Before(r.fields, w); });
  for (; it != records.end() && it->fields == wanted; ++it) {
    if (!it->taken) return &*it;
  }
  return nullptr;
}

std::string Quoted(const std::string& message) { return "\"" + message + "\""; }

// Moves the occurrence that falls on from to the day to: its override's
// DTSTART where it has one, else a new override of it.
void MoveOccurrence(RuleSeries& series, DateValue from, DateValue to, const std::string& message) {
  for (IcalComponentPtr& o : series.overrides) {
    const icaltimetype start = icalcomponent_get_dtstart(o.get());
    if (icalcomponent_get_status(o.get()) != ICAL_STATUS_CANCELLED &&
        EncodeDate(start.year, start.month, start.day) == from) {
      icalcomponent_set_dtstart(o.get(), IcalDay(to));
      return;
    }
  }
  IcalComponentPtr moved(icalcomponent_new(ICAL_VEVENT_COMPONENT));
  icalcomponent_set_uid(moved.get(), series.Uid().c_str());
  icalcomponent_set_recurrenceid(moved.get(), IcalDay(from));
  icalcomponent_set_dtstart(moved.get(), IcalDay(to));
  icalcomponent_add_property(moved.get(), icalproperty_new_summary(message.c_str()));
  series.overrides.push_back(std::move(moved));
}

// What the step does to one series, decided before anything is written.
enum class Fate { kKept, kFollowed, kMovedOn, kAdopted, kEnded, kRemoved };

}  // namespace

std::vector<std::string> StepRuleEvents(const std::string& path, const DateSettings& settings,
                                        DateValue today, const RuleStepOptions& options) {
  const std::string sidecar_path = SidecarPath(path);
  // Most files have no sidecar: those are never opened, so never written.
  if (!EventFileExists(sidecar_path) || !EventFileExists(path)) return {};

  std::optional<EventFile> file;
  WorkingCopy copy;
  if (options.write) {
    file.emplace(path, EventFile::IfMissing::kFail, options.file);
    file->Load(copy);
  } else {
    ReadEventFile(path, copy);
  }
  const std::optional<std::string> text = ReadSidecarText(sidecar_path);
  if (!text) return {};
  std::vector<OneOff> records = OneOffs(copy, settings, today);
  // libical reads only the series that something befell: most steps find
  // every record in place and read none.
  const std::vector<SidecarEntry> entries = SidecarEntries(*text, sidecar_path);
  std::vector<std::optional<RuleSeries>> series(entries.size());
  const auto read = [&](size_t i) -> RuleSeries& {
    if (!series[i]) series[i] = ReadEntry(entries[i], sidecar_path);
    return *series[i];
  };

  ImportOptions occurrence_options;
  occurrence_options.today = today;
  occurrence_options.settings = settings;
  // The record of series i's occurrence on day, after the one of was: an
  // override's own summary and alarm for its day; after such a day the
  // master's again.
  const auto record_on = [&](size_t i, const RuleRecord& was, DateValue day) {
    RuleSeries& one = read(i);
    RuleRecord base = was;
    if (internal::OverrideOn(one, was.due_date) != nullptr) {
      base = internal::MasterRecord(one, day, base, occurrence_options);
    }
    return internal::OccurrenceRecord(one, day, base, occurrence_options);
  };

  std::vector<Fate> fates(entries.size(), Fate::kRemoved);
  std::vector<std::string> said;
  // A record exactly as remembered is its series' own before any record
  // that only resembles one is taken as changed.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (OneOff* r = Find(records, entries[i].record)) {
      r->taken = true;
      fates[i] = Fate::kKept;
    }
  }
  if (std::all_of(fates.begin(), fates.end(), [](Fate f) { return f == Fate::kKept; })) {
    return said;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (fates[i] == Fate::kKept) continue;
    const RuleRecord was = entries[i].record;
    // The check finished it: however long ago, the next occurrence from
    // today on is the one to be reminded of, and today's own is not lost.
    std::optional<DateValue> next;
    if (was.due_date <= today) {
      next = NextOccurrence(read(i), std::max(was.due_date + 1, today));
      RuleRecord moved_on = was;
      if (next) moved_on = record_on(i, was, *next);
      if (OneOff* r = next ? Find(records, moved_on) : nullptr) {
        // A step ended between its two writes left the record already there.
        r->taken = true;
        read(i).record = moved_on;
        fates[i] = Fate::kAdopted;
        said.push_back(Quoted(moved_on.message) + " next falls on " + WriteDate(*next, settings));
        continue;
      }
    }
    OneOff* changed = nullptr;
    for (OneOff& r : records) {
      if (!r.taken && Differences(r.fields, was) == 1) {
        changed = &r;
        break;
      }
    }
    if (changed != nullptr) {
      changed->taken = true;
      const RuleRecord now = changed->fields;
      RuleSeries& one = read(i);
      if (now.message != was.message) {
        SetSummary(one.master.get(), now.message);
        said.push_back(Quoted(was.message) + " was renamed " + Quoted(now.message) +
                       " outside Brimday: its repeat follows");
      } else if (now.warn_days != was.warn_days) {
        SetWarnDays(one.master.get(), now.warn_days, now.message);
        said.push_back(Quoted(now.message) + " now warns " + std::to_string(now.warn_days) +
                       (now.warn_days == 1 ? " day" : " days") +
                       " ahead, as changed outside Brimday: its repeat follows");
      } else {
        MoveOccurrence(one, was.due_date, now.due_date, now.message);
        said.push_back(Quoted(now.message) + " of " + WriteDate(was.due_date, settings) +
                       " was moved to " + WriteDate(now.due_date, settings) +
                       " outside Brimday: that one occurrence moves");
      }
      one.record = now;
      fates[i] = Fate::kFollowed;
      continue;
    }
    if (was.due_date > today) {
      said.push_back(Quoted(was.message) + " of " + WriteDate(was.due_date, settings) +
                     " was removed outside Brimday: its repeat is removed too");
      fates[i] = Fate::kRemoved;
      continue;
    }
    if (!next) {
      said.push_back(Quoted(was.message) + ": its repeat has ended");
      fates[i] = Fate::kEnded;
      continue;
    }
    RuleSeries& one = read(i);
    one.record = record_on(i, was, *next);
    CheckMessage(one.record.message);
    CheckDueDateStorable(*next, WriteDate(*next, settings), settings, DecodeDate(today).year);
    copy.AppendLines(RecordText(*next, one.record.warn_days, EventKind::kOnce, false,
                                one.record.message, settings));
    fates[i] = Fate::kMovedOn;
    said.push_back(Quoted(one.record.message) + " next falls on " + WriteDate(*next, settings));
  }

  if (!options.write) return said;
  const bool file_changed = std::find(fates.begin(), fates.end(), Fate::kMovedOn) != fates.end();
  const bool sidecar_changed =
      std::any_of(fates.begin(), fates.end(), [](Fate f) { return f != Fate::kKept; });
  if (file_changed) {
    if (options.before_write) options.before_write();
    file->Save(copy);
  }
  if (sidecar_changed) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (fates[i] == Fate::kKept) {
        kept.push_back(entries[i].text);
      } else if (fates[i] != Fate::kRemoved && fates[i] != Fate::kEnded) {
        kept.push_back(SeriesText(*series[i]));
      }
    }
    if (options.before_write) options.before_write();
    WriteSidecarEntries(sidecar_path, kept);
  }
  return said;
}

}  // namespace brimday
