/*
 * Adds, edits, removes and lists events whose repeat may be more than a record can say, keeping
 * the event file and its sidecar in step. A change goes through Held, which loads both files, lets
 * the caller alter lines and series in memory, and writes the event file first, then the sidecar.
 * A series is tied to its record by equal fields alone, so the order of equal records and series
 * matters. Reading avoids libical where it can: RuleEventsOf tries LeanEntries, then falls back to
 * SidecarEntries, and RuleEventAt has libical read just the entry it needs.
 */
#include "calendar/rule_changes.h"

#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "calendar/ical_day.h"
#include "calendar/rule_dates.h"
#include "calendar/rule_occurrence.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent_internal.h"
#include "engine/record.h"
#include "eventfile/error.h"
#include "events/event_index.h"
#include "events/event_store.h"
#include "events/past_dates.h"
#include "events/record_lines.h"
#include "events/validation.h"

namespace brimday {

namespace {

using internal::RemoveAll;
using internal::SetSummary;

Error Invalid(const std::string& message) { return Error(message, Error::Kind::kInvalidInput); }

// Drops any time of day and zone: what is kept of a start is its calendar day.
DateValue DateOf(const icaltimetype& t) { return EncodeDate(t.year, t.month, t.day); }

// A UID no other series has: 128 random bits, so that two computers adding
// series to one calendar never meet.
std::string NewUid() {
  // Each call gives 32 bits, printed as 8 hex digits, so the four make 32 characters and a
  // terminator, within the 40 of text.
  std::random_device random;
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return std::string(text) + "@brimday";
}

// The warning alarm set to warn days before the start, saying message
// where the message is new (an alarm of its own is added where there is
// none).
void SetAlarm(icalcomponent* master, int32_t warn, const std::string& message) {
  internal::SetWarnDays(master, warn, message);
  // Looked up after SetWarnDays, which may just have added the alarm. An alarm that was there
  // already still has its old description, so it is replaced here.
  icalcomponent* alarm = internal::WarningAlarm(master);
  if (icalproperty* d = icalcomponent_get_first_property(alarm, ICAL_DESCRIPTION_PROPERTY)) {
    icalproperty_set_description(d, message.c_str());
  }
}

// Gives master the rule (RRULE and EXDATEs) and the start.
void SetRule(icalcomponent* master, const RepeatRule& rule, DateValue start) {
  // The old rule goes whole before the new one is added: a leftover RRULE, EXDATE or RDATE would
  // add or drop days the new rule does not mention.
  RemoveAll(master, ICAL_RRULE_PROPERTY);
  RemoveAll(master, ICAL_EXDATE_PROPERTY);
  RemoveAll(master, ICAL_RDATE_PROPERTY);
  icalcomponent_set_dtstart(master, IcalDay(start));
  // The component takes ownership of each property added to it, so none is freed here.
  icalcomponent_add_property(
      master, icalproperty_new_rrule(icalrecurrencetype_from_string(RruleText(rule).c_str())));
  for (DateValue d : rule.exdates) {
    icalcomponent_add_property(master, icalproperty_new_exdate(IcalDay(d)));
  }
}

// The VEVENT made here has no DTSTART and no RRULE yet; the caller must run SetRule on it before
// asking for its occurrences.
IcalComponentPtr NewMaster(const std::string& message, int32_t warn) {
  IcalComponentPtr master(icalcomponent_new(ICAL_VEVENT_COMPONENT));
  icalcomponent_set_uid(master.get(), NewUid().c_str());
  icalcomponent_set_dtstamp(
      master.get(),
      icaltime_from_timet_with_zone(std::time(nullptr), 0, icaltimezone_get_utc_timezone()));
  SetSummary(master.get(), message);
  SetAlarm(master.get(), warn, message);
  return master;
}

// An absent rule means a one-off, and then the message alone is checked. RepeatRuleProblem answers
// with an empty string when it finds nothing to refuse.
void CheckFields(const std::string& message, const std::optional<RepeatRule>& rule) {
  CheckMessage(message);
  if (rule) {
    const std::string problem = RepeatRuleProblem(*rule);
    if (!problem.empty()) throw Invalid(problem);
  }
}

// The event file and its sidecar as a change holds them, under the lock.
class Held {
 public:
  Held(const std::string& path, EventFile::IfMissing if_missing, const DateSettings& settings,
       DateValue today, const RuleChangeOptions& options)
      : path_(path),
        sidecar_path_(SidecarPath(path)),
        settings_(settings),
        today_(today),
        options_(options),
        created_(!EventFileExists(path)),
        file_(path, if_missing, options.file) {
    file_.Load(copy_);
    series_ = ReadSidecar(sidecar_path_);
    // True when series were read, so a sidecar that is missing and one that holds no series count
    // alike.
    had_sidecar_ = !series_.empty();
  }
  ~Held() {
    // A failed add leaves no empty event file it made behind.
    struct stat st;
    // created_ says the file was not there before, saved_ that its new text went in. What is
    // removed must also be a regular file still of zero bytes; lstat looks at the path itself, so
    // a symbolic link there is left alone.
    if (created_ && !saved_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
      ::unlink(path_.c_str());
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  int Year() const { return DecodeDate(today_).year; }

  // Event number's record and view; its series' index in series_, or -1.
  struct Found {
    RecordSpan span;
    EventView view;
    int series = -1;
  };
  Found Find(int number) {
    const std::vector<RecordSpan> records = FindRecords(copy_);
    if (number < 1 || number > static_cast<int>(records.size())) {
      throw Invalid("there is no event " + std::to_string(number) + "; " + path_ + " holds " +
                    std::to_string(records.size()) + (records.size() == 1 ? " event" : " events"));
    }
    // The span and the view describe copy_ as it stands now: callers take what they need from them
    // before they splice or delete lines.
    index_ = std::make_unique<EventIndex>(copy_, settings_, Year());
    Found found;
    found.span = records[static_cast<size_t>(number) - 1];
    found.view = index_->events()[static_cast<size_t>(number) - 1];
    // A record that could not be read is refused with its own problem as the message, so no change
    // is made on fields that are not known.
    if (found.view.problem != nullptr) throw Invalid(found.view.problem->message);
    found.series = SeriesOf(*index_, number);
    return found;
  }

  // The index of the series whose record is event number, or -1: records
  // and series of equal fields pair up in their order.
  int SeriesOf(const EventIndex& index, int number) const {
    const EventView& view = index.events()[static_cast<size_t>(number) - 1];
    // A series' record is a plain one-off, so a weekly, monthly or yearly record cannot belong to
    // one, even if its other fields match.
    if (OneKind(view.flags) != EventKind::kOnce) return -1;
    const RuleRecord wanted{view.due_date, view.warn_days, std::string(view.message)};
    int before = 0;  // equal records ahead of it
    for (int i = 0; i + 1 < number; ++i) {
      const EventView& e = index.events()[static_cast<size_t>(i)];
      if (e.problem == nullptr && OneKind(e.flags) == EventKind::kOnce &&
          RuleRecord{e.due_date, e.warn_days, std::string(e.message)} == wanted) {
        ++before;
      }
    }
    for (size_t i = 0; i < series_.size(); ++i) {
      // before goes down only on a match, since && stops at an unequal record. With events 2 and 5
      // equal, event 5 has before = 1: the first equal series brings it to 0, the second is
      // returned. With one equal series the loop ends and event 5 is a plain one-off.
      if (series_[i].record == wanted && before-- == 0) return static_cast<int>(i);
    }
    return -1;
  }

  // The record lines of a series' or a plain event's record.
  std::vector<std::string> Record(DateValue due, int32_t warn, EventKind kind, bool ack,
                                  const std::string& message) const {
    // Add and edit both get their lines from here, so a due date that cannot be stored throws
    // before either file is written.
    CheckDueDateStorable(due, WriteDate(due, settings_), settings_, Year());
    return RecordText(due, warn, kind, ack, message, settings_);
  }

  void Save(bool sidecar_changed) {
    if (options_.before_write) options_.before_write();
    file_.Save(copy_);
    saved_ = true;
    // With no series before and none now there is nothing to write or remove. When the last series
    // has just gone, the call is still needed: WriteSidecar then removes the file.
    if (sidecar_changed && (had_sidecar_ || !series_.empty())) {
      if (options_.before_write) options_.before_write();
      WriteSidecar(sidecar_path_, series_);
    }
  }

  WorkingCopy& copy() { return copy_; }
  std::vector<RuleSeries>& series() { return series_; }

 private:
  std::string path_;
  std::string sidecar_path_;
  // This and options_ are references: what the caller passed must outlive the Held.
  const DateSettings& settings_;
  DateValue today_;
  const RuleChangeOptions& options_;
  // Declared before file_, and so set before it: members are initialised in this order, and
  // opening the file with kCreate may make it, after which the test for its existence would say
  // nothing.
  bool created_;
  bool saved_ = false;
  bool had_sidecar_ = false;
  EventFile file_;
  WorkingCopy copy_;
  std::vector<RuleSeries> series_;
  std::unique_ptr<EventIndex> index_;
};

// What an event becomes, decided before anything is written.
struct Outcome {
  std::optional<EventKind> plain;  // a plain record of this kind; else a series
  DateValue first = 0;
  DateValue due = 0;
};

// Said in the form a person reads dates in, as the repeat options' own
// refusals are.
std::string NoDayLeft(DateValue today, const DateSettings& settings) {
  return "the repeat falls on no day on or after " + ShortDateFormatter(settings).Format(today);
}

// Makes series (its master already holding its rule and start) remember its
// record at its next occurrence on or after today.
DateValue NextRecordOf(RuleSeries& series, DateValue today, const DateSettings& settings) {
  // Fills in the due date alone; the caller has already set the record's warning days and message.
  // A rule whose last day lies before today has no next occurrence and is refused.
  const std::optional<DateValue> next = NextOccurrence(series, today);
  if (!next) throw Invalid(NoDayLeft(today, settings));
  series.record.due_date = *next;
  return *next;
}

// A one-off has no rule. Of the other kinds, whatever is neither weekly nor monthly is taken as
// yearly.
std::optional<RepeatRule> RuleOfKind(EventKind kind) {
  if (kind == EventKind::kOnce) return std::nullopt;
  RepeatRule rule;
  rule.frequency = kind == EventKind::kWeekly    ? RepeatFrequency::kWeekly
                   : kind == EventKind::kMonthly ? RepeatFrequency::kMonthly
                                                 : RepeatFrequency::kYearly;
  return rule;
}

RuleEvent EventOf(const EventView& view, const RuleSeries* series) {
  RuleEvent event;
  event.number = view.number;
  event.record = RuleRecord{view.due_date, view.warn_days, std::string(view.message)};
  if (series == nullptr) {
    event.start = view.due_date;
    // Where the flags give no single kind, the rule stays unset, as it does for a one-off.
    if (const std::optional<EventKind> kind = OneKind(view.flags)) event.rule = RuleOfKind(*kind);
    return event;
  }
  event.series = true;
  event.uid = series->Uid();
  event.start = DateOf(icalcomponent_get_dtstart(series->master.get()));
  event.rule = RuleOfSeries(*series);
  return event;
}

}  // namespace

RuleChangeResult AddRuleEvent(const std::string& path, const RuleEventFields& fields,
                              const DateSettings& settings, DateValue today,
                              const RuleChangeOptions& options) {
  // The checks and the making of the series come before Held, so that refused fields do not create
  // or lock the event file.
  CheckFields(fields.message, fields.rule);
  // A kind here means that a plain record can say the whole repeat; no kind means that it needs a
  // series in the sidecar.
  const std::optional<EventKind> plain =
      fields.rule ? PlainKindOf(*fields.rule, fields.date) : EventKind::kOnce;
  RuleSeries series;
  RuleChangeResult result;
  if (plain) {
    result.kind = plain;
    result.first = result.due = OccurrenceOnOrAfter(fields.date, *plain, today);
  } else {
    if (!IsUtf8(fields.message)) {
      throw Invalid("the message of a repeat kept beside the event file must be UTF-8 text");
    }
    series.master = NewMaster(fields.message, fields.warn_days);
    SetRule(series.master.get(), *fields.rule, fields.date);
    // The given date need not be a day of the rule. For a rule of Mondays given Wednesday
    // 2024-05-01, the start moves to 2024-05-06. iCalendar counts DTSTART as the first occurrence,
    // so leaving it on the Wednesday would add a day the rule does not name.
    const std::optional<DateValue> first = FirstRuleDay(series.master.get(), fields.date);
    if (!first) throw Invalid(NoDayLeft(fields.date, settings));
    icalcomponent_set_dtstart(series.master.get(), IcalDay(*first));
    // The due date 0 holds the place until NextRecordOf sets it, two lines on.
    series.record = RuleRecord{0, fields.warn_days, fields.message};
    result.first = *first;
    // first and due can differ: a weekly rule that starts on 2024-05-06 and is added on 2024-05-15
    // is due on 2024-05-20.
    result.due = NextRecordOf(series, today, settings);
    result.kind = EventKind::kOnce;
    result.series = true;
  }
  Held held(path, EventFile::IfMissing::kCreate, settings, today, options);
  // The line count before the append is where the new record begins; RecordNumberAt turns that
  // position into the event's number after the save.
  const int start = held.copy().Count();
  held.copy().AppendLines(
      held.Record(result.due, fields.warn_days, *result.kind, fields.acknowledged, fields.message));
  // Record and series both go to the end of their lists, so among equal ones they stay in the same
  // order, which is what pairs them when read.
  if (result.series) held.series().push_back(std::move(series));
  held.Save(result.series);
  result.number = internal::RecordNumberAt(held.copy(), start);
  return result;
}

namespace {

// A date or date-time value's day (its first eight digits); nullopt for
// anything else.
std::optional<DateValue> DayOfValue(std::string_view value) {
  if (value.size() < 8) return std::nullopt;
  int n[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    for (int i = 0; i < widths[part]; ++i, ++at) {
      if (value[at] < '0' || value[at] > '9') return std::nullopt;
      n[part] = n[part] * 10 + (value[at] - '0');
    }
  }
  // The month is checked before DaysInMonth is asked about it. "20240229T090000" gives 29 February
  // 2024; "20230229" gives nullopt, as that month has 28 days.
  if (n[0] < 1 || n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > DaysInMonth(n[0], n[1])) {
    return std::nullopt;
  }
  return EncodeDate(n[0], n[1], n[2]);
}

// What list needs of an entry, read from its text as the file holds it
// (the sidecar's reader has checked its shape): its start and its rule, as
// RuleOfSeries would give them, without libical reading the entry.
void ReadFromText(const std::string& text, RuleEvent& event) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that begins with a space or tab continues the one before, less that one character. At
    // the very start there is nothing to continue, so it is kept as a line of its own.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back().append(line.substr(1));  // a folded line goes on
    } else {
      lines.emplace_back(line);
    }
    pos = end + 1;
  }
  // depth counts open components and vevents those opened at the outermost level. An entry's text
  // has no VCALENDAR around it, so its VEVENTs are at depth 1, not at 2 as in LeanReader.
  int vevents = 0, depth = 0, rrules = 0;
  bool rdate = false;
  std::string rrule;
  std::vector<DateValue> exdates;
  for (const std::string& line : lines) {
    // The name ends at the first ';' or ':', the value after the first ':'
    // outside quotes.
    const size_t name_end = line.find_first_of(";:");
    if (name_end == std::string::npos) continue;
    std::string name = line.substr(0, name_end);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t colon = name_end;
    // A colon in a quoted parameter is passed over: in DTSTART;X="a:b":20240506 the value is
    // 20240506. With no colon outside quotes the value is empty.
    for (bool quoted = false; colon < line.size(); ++colon) {
      if (line[colon] == '"') quoted = !quoted;
      if (line[colon] == ':' && !quoted) break;
    }
    const std::string_view value =
        colon < line.size() ? std::string_view(line).substr(colon + 1) : std::string_view();
    if (name == "BEGIN") {
      if (++depth == 1) ++vevents;
      continue;
    }
    if (name == "END") {
      --depth;
      continue;
    }
    if (depth != 1 || vevents != 1) continue;  // an alarm's, or an override's
    if (name == "DTSTART") {
      if (const std::optional<DateValue> day = DayOfValue(value)) event.start = *day;
    } else if (name == "RRULE") {
      ++rrules;
      rrule = std::string(value);
    } else if (name == "RDATE") {
      rdate = true;
    } else if (name == "EXDATE") {
      // One EXDATE may list several days. For "20240506,20240513" the commas are found at 8 and,
      // as the end, at 17; at then becomes 18 and the loop stops. An item that is no day is
      // skipped here, whereas LeanReader gives the file up.
      for (size_t at = 0; at <= value.size();) {
        size_t comma = value.find(',', at);
        if (comma == std::string_view::npos) comma = value.size();
        if (const std::optional<DateValue> day = DayOfValue(value.substr(at, comma - at))) {
          exdates.push_back(*day);
        }
        at = comma + 1;
      }
    }
  }
  // An override, an RDATE, or a count of RRULEs other than one means that a single rule does not
  // say all the days, so the rule stays unset. The start found above is kept.
  if (vevents != 1 || rdate || rrules != 1) return;
  try {
    RepeatRule rule = ReadRrule(rrule);
    rule.exdates = std::move(exdates);
    event.rule = std::move(rule);
  } catch (const Error&) {
    // A rule from another program that Brimday cannot say: by its own rule.
  }
}

// An entry as list reads it.
struct LeanEntry {
  RuleEvent event;
};

// Reads the property line's text (unfolded) into what list needs of the
// entry being read; false for anything the lean reading does not take.
class LeanReader {
 public:
  // Takes one property line, following the nesting in depth_: 1 is inside the calendar, 2 inside a
  // VEVENT, more inside something like an alarm. Once it answers false the reading is over, and
  // LeanEntries returns nullopt.
  bool Line(std::string_view line) {
    const size_t name_end = line.find_first_of(";:");
    if (name_end == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, name_end);
    // The first colon will do, because quoted parameters are refused next. In X="a:b":v it cuts
    // inside the quotes, but the opening quote is then in params and the line is turned down. The
    // quotes of a record's message come after the colon and do not count.
    const size_t colon = line.find(':', name_end);
    if (colon == std::string_view::npos) return false;
    const std::string_view params = line.substr(name_end, colon - name_end);
    if (params.find('"') != std::string_view::npos) return false;  // quoted: the full reader
    const std::string_view value = line.substr(colon + 1);
    if (Is(name, "BEGIN")) {
      ++depth_;
      if (depth_ == 2) {
        if (!Is(value, "VEVENT")) return false;
        // Starts afresh, so that no rule, date or record of the VEVENT before carries over.
        vevent_ = Vevent();
      }
      return depth_ > 1 || Is(value, "VCALENDAR");
    }
    if (Is(name, "END")) {
      // Runs while depth_ is still 2, that is, at the end of the VEVENT itself and not of an alarm
      // within it.
      if (depth_ == 2 && !EndVevent()) return false;
      --depth_;
      return depth_ >= 0;
    }
    // The calendar's own properties and those of nested components are accepted unread; a property
    // outside the calendar is not.
    if (depth_ != 2) return depth_ > 0;
    if (Is(name, "UID")) {
      vevent_.uid = std::string(value);
    } else if (Is(name, "RECURRENCE-ID")) {
      vevent_.is_override = true;
    } else if (Is(name, "DTSTART")) {
      vevent_.start = DayOfValue(value);
    } else if (Is(name, "RRULE")) {
      ++vevent_.rrules;
      vevent_.rrule = std::string(value);
    } else if (Is(name, "RDATE")) {
      vevent_.rdate = true;
    } else if (Is(name, "EXDATE")) {
      for (size_t at = 0; at <= value.size();) {
        size_t comma = value.find(',', at);
        if (comma == std::string_view::npos) comma = value.size();
        const std::optional<DateValue> day = DayOfValue(value.substr(at, comma - at));
        if (!day) return false;
        vevent_.exdates.push_back(*day);
        at = comma + 1;
      }
    } else if (Is(name, kRecordProperty)) {
      if (vevent_.record) return false;
      vevent_.record = RecordOf(params, value);
      if (!vevent_.record) return false;
    }
    return true;
  }

  // The entries once every line is read; nullopt when the file did not end
  // as a calendar does.
  std::optional<std::vector<LeanEntry>> Finish() {
    // A component still open at the end means a file cut short. The entries are moved out, so this
    // is called once, last.
    if (depth_ != 0) return std::nullopt;
    return std::move(entries_);
  }

 private:
  struct Vevent {
    std::string uid;
    bool is_override = false;
    std::optional<DateValue> start;
    int rrules = 0;
    // Holds the last RRULE read; it is used only when rrules says there was exactly one.
    std::string rrule;
    bool rdate = false;
    std::vector<DateValue> exdates;
    std::optional<RuleRecord> record;
  };

  // upper must be in capitals, since only text is converted. Property names match in either case,
  // as iCalendar has it, and the locale plays no part.
  static bool Is(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != upper[i]) return false;
    }
    return true;
  }

  // X-BRIMDAY-RECORD's parameters and value, as the sidecar writes them.
  static std::optional<RuleRecord> RecordOf(std::string_view params, std::string_view value) {
    RuleRecord record;
    bool due = false, warn = false;
    // Each round begins at a ';'. From ";X-DUE=20240506;X-WARN-DAYS=3" the first takes
    // X-DUE=20240506 and leaves ";X-WARN-DAYS=3" for the second. Parameters of other names are
    // passed over.
    while (!params.empty()) {
      params.remove_prefix(1);  // the ';'
      // find gives npos for the last parameter, and min turns that into the length left.
      const size_t end = std::min(params.find(';'), params.size());
      const std::string_view param = params.substr(0, end);
      params.remove_prefix(end);
      const size_t eq = param.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      const std::string_view name = param.substr(0, eq), text = param.substr(eq + 1);
      if (Is(name, "X-DUE")) {
        // The length is checked here because DayOfValue looks at the first eight characters alone
        // and would also take a date-time.
        const std::optional<DateValue> day = text.size() == 8 ? DayOfValue(text) : std::nullopt;
        if (!day || due) return std::nullopt;
        record.due_date = *day;
        due = true;
      } else if (Is(name, "X-WARN-DAYS")) {
        // Seven digits give at most 9999999, well within int32_t, so the sum below cannot
        // overflow.
        if (text.empty() || text.size() > 7 || warn) return std::nullopt;
        int32_t days = 0;
        for (char c : text) {
          if (c < '0' || c > '9') return std::nullopt;
          days = days * 10 + (c - '0');
        }
        record.warn_days = days;
        warn = true;
      }
    }
    // The size is checked first: front and back need a character, and a single quote mark would
    // otherwise pass as both the opening and the closing one.
    if (!due || !warn || value.size() < 2 || value.front() != '"' || value.back() != '"') {
      return std::nullopt;
    }
    value = value.substr(1, value.size() - 2);
    if (value.find('\\') != std::string_view::npos)
      return std::nullopt;  // escapes: the full reader
    record.message = std::string(value);
    return record;
  }

  bool EndVevent() {
    if (vevent_.uid.empty()) return false;
    if (vevent_.is_override) {
      // An override makes its series one the rule alone does not say.
      const auto it = by_uid_.find(vevent_.uid);
      // The master must come before its overrides, and an override has no record of its own. Any
      // other arrangement is left to the full reader.
      if (it == by_uid_.end() || vevent_.record) return false;
      entries_[it->second].event.rule.reset();
      return true;
    }
    // A second master with a known UID is turned down here, so that the full reader can name the
    // error.
    if (!vevent_.record || !vevent_.start || by_uid_.count(vevent_.uid) != 0) return false;
    LeanEntry entry;
    entry.event.uid = vevent_.uid;
    entry.event.record = *vevent_.record;
    entry.event.start = *vevent_.start;
    if (vevent_.rrules == 1 && !vevent_.rdate) {
      try {
        RepeatRule rule = ReadRrule(vevent_.rrule);
        rule.exdates = std::move(vevent_.exdates);
        entry.event.rule = std::move(rule);
      } catch (const Error&) {
        // A rule from another program that Brimday cannot say.
      }
    }
    // The size before push_back is the index the entry is about to get. Indexes stay right as
    // entries_ grows, where pointers into it would not.
    by_uid_.emplace(vevent_.uid, entries_.size());
    entries_.push_back(std::move(entry));
    return true;
  }

  int depth_ = 0;
  Vevent vevent_;
  std::vector<LeanEntry> entries_;
  std::unordered_map<std::string, size_t> by_uid_;
};

// The sidecar's entries read by LeanReader, its lines unfolded; nullopt
// when any line is not one it takes.
std::optional<std::vector<LeanEntry>> LeanEntries(std::string_view text) {
  // A line can be read only once the next one shows that it is not folded, so it waits in pending,
  // a view into text. folded holds a copy, made just for lines that do continue.
  LeanReader reader;
  std::string folded;
  std::string_view pending;
  bool have = false;
  const auto flush = [&]() {
    if (!have) return true;
    have = false;
    return reader.Line(folded.empty() ? pending : std::string_view(folded));
  };
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      // A continuation with no line before it, at the start of the text or after an empty line,
      // ends the lean reading.
      if (!have) return std::nullopt;
      if (folded.empty()) folded.assign(pending);
      folded.append(line.substr(1));
      continue;
    }
    if (!flush()) return std::nullopt;
    folded.clear();
    if (line.empty()) continue;
    pending = line;
    have = true;
  }
  // The last line has no follower to push it out, so it is read here.
  if (!flush()) return std::nullopt;
  return reader.Finish();
}

// The series of the sidecar beside path paired with their records in the
// file as the step pairs them: equal records and series in their order.
struct Paired {
  std::vector<RuleRecord> records;  // each entry's, in the file's order
  // For each readable one-off record that is a series', its view's index
  // in index and its entry's index in entries.
  std::vector<std::pair<size_t, size_t>> pairs;
};
Paired Pair(const EventIndex& index, std::vector<RuleRecord> records) {
  Paired paired;
  paired.records = std::move(records);
  const auto key = [](const RuleRecord& r) { return std::tie(r.due_date, r.warn_days, r.message); };
  std::vector<size_t> order(paired.records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes, not records, so that a match still leads to its entry. Stability matters: equal
  // records keep the file's order, which gives the same pairs as Held::SeriesOf.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return key(paired.records[a]) < key(paired.records[b]);
  });
  std::vector<bool> taken(order.size(), false);
  const EventViews& views = index.events();
  for (size_t v = 0; v < views.size(); ++v) {
    const EventView& view = views[v];
    if (view.problem != nullptr || OneKind(view.flags) != EventKind::kOnce) continue;
    const RuleRecord fields{view.due_date, view.warn_days, std::string(view.message)};
    // Finds the first of the equal entries; the loop then takes the first one not yet taken. If
    // entries 0 and 3 are equal, the first such record gets 0, the second 3, and a third gets none
    // and stays a plain one-off.
    auto it = std::lower_bound(
        order.begin(), order.end(), fields,
        [&](size_t e, const RuleRecord& f) { return key(paired.records[e]) < key(f); });
    for (; it != order.end() && paired.records[*it] == fields; ++it) {
      // taken goes by position in order, not by the entry's index.
      const size_t at = static_cast<size_t>(it - order.begin());
      if (!taken[at]) {
        taken[at] = true;
        paired.pairs.emplace_back(v, *it);
        break;
      }
    }
  }
  return paired;
}

}  // namespace

RuleEvent RuleEventAt(const std::string& path, int number, const DateSettings& settings,
                      DateValue today) {
  WorkingCopy copy;
  ReadEventFile(path, copy);
  const EventIndex index(copy, settings, DecodeDate(today).year);
  const size_t count = index.events().size();
  if (number < 1 || number > static_cast<int>(count)) {
    throw Invalid("there is no event " + std::to_string(number) + "; " + path + " holds " +
                  std::to_string(count) + (count == 1 ? " event" : " events"));
  }
  const EventView& view = index.events()[static_cast<size_t>(number) - 1];
  if (view.problem != nullptr) throw Invalid(view.problem->message);
  const std::string sidecar_path = SidecarPath(path);
  // The sidecar is read for a one-off alone; for other kinds it has nothing to say, so an error in
  // it does not stop them from being shown.
  const std::optional<std::string> text =
      OneKind(view.flags) == EventKind::kOnce ? ReadSidecarText(sidecar_path) : std::nullopt;
  if (!text) return EventOf(view, nullptr);
  const std::vector<SidecarEntry> entries = SidecarEntries(*text, sidecar_path);
  std::vector<RuleRecord> records;
  for (const SidecarEntry& entry : entries) records.push_back(entry.record);
  // All records are paired, not just the one asked for, since which series it gets depends on the
  // equal records ahead of it.
  const Paired paired = Pair(index, std::move(records));
  for (const auto& [v, e] : paired.pairs) {
    if (v != static_cast<size_t>(number) - 1) continue;
    const RuleSeries series = ReadEntry(entries[e], sidecar_path);
    return EventOf(view, &series);
  }
  return EventOf(view, nullptr);
}

std::vector<RuleEvent> RuleEventsOf(const std::string& path, const DateSettings& settings,
                                    DateValue today) {
  const std::string sidecar_path = SidecarPath(path);
  // With no sidecar there are no series, and the answer comes without reading the event file.
  if (!EventFileExists(sidecar_path)) return {};
  WorkingCopy copy;
  ReadEventFile(path, copy);
  const std::optional<std::string> text = ReadSidecarText(sidecar_path);
  // The file may have gone since the test above; that too means no series.
  if (!text) return {};
  const EventIndex index(copy, settings, DecodeDate(today).year);
  // Read by a lean pass of its own where the file is as Brimday writes it;
  // anything else by the sidecar's reader, which names what is wrong.
  std::optional<std::vector<LeanEntry>> lean = LeanEntries(*text);
  if (!lean) {
    lean.emplace();
    for (const SidecarEntry& entry : SidecarEntries(*text, sidecar_path)) {
      LeanEntry e;
      e.event.uid = entry.uid;
      e.event.record = entry.record;
      ReadFromText(entry.text, e.event);
      lean->push_back(std::move(e));
    }
  }
  std::vector<RuleRecord> records;
  records.reserve(lean->size());
  for (const LeanEntry& e : *lean) records.push_back(e.event.record);
  const Paired paired = Pair(index, std::move(records));
  std::vector<RuleEvent> out;
  out.reserve(paired.pairs.size());
  for (const auto& [v, e] : paired.pairs) {
    // Moving is allowed because Pair gives an entry to at most one record. The pairs follow the
    // views, so the result is in the event file's order.
    RuleEvent event = std::move((*lean)[e].event);
    const EventView& view = index.events()[v];
    event.number = view.number;
    event.series = true;
    // ReadFromText leaves the start at 0 when DTSTART holds no day it can read; the record's due
    // date stands in for it.
    if (event.start == 0) event.start = view.due_date;
    out.push_back(std::move(event));
  }
  return out;
}

RuleChangeResult EditRuleEvent(const std::string& path, int number, const RuleEventChange& change,
                               const DateSettings& settings, DateValue today,
                               const RuleChangeOptions& options) {
  Held held(path, EventFile::IfMissing::kFail, settings, today, options);
  const Held::Found found = held.Find(number);
  const EventView& view = found.view;
  // Points into held.series(), so it must not be used after that vector changes: the erase below
  // is the last step of its branch, and push_back runs only when series points at made.
  RuleSeries* series =
      found.series < 0 ? nullptr : &held.series()[static_cast<size_t>(found.series)];
  const std::string message = change.message ? *change.message : std::string(view.message);
  const int32_t warn = change.warn_days ? *change.warn_days : view.warn_days;
  // Stays unset in two cases: the repeat is being taken away, or an existing series keeps the rule
  // it has. keeps_series_rule tells them apart.
  std::optional<RepeatRule> rule;
  if (change.set_repeat) {
    rule = change.rule;
  } else if (series == nullptr) {
    rule = RuleOfKind(OneKind(view.flags).value_or(EventKind::kOnce));
  }
  CheckFields(message, rule);
  const bool keeps_series_rule = series != nullptr && !change.set_repeat;
  const DateValue date = change.date ? *change.date
                         : series != nullptr
                             ? DateOf(icalcomponent_get_dtstart(series->master.get()))
                             : view.due_date;

  RuleChangeResult result;
  std::optional<EventKind> plain;
  if (!keeps_series_rule) plain = rule ? PlainKindOf(*rule, date) : EventKind::kOnce;
  bool sidecar_changed = false;
  if (plain) {
    result.kind = plain;
    // A one-off keeps the date given, even a past one; a repeating record moves on to its
    // occurrence on or after today.
    result.first = result.due =
        *plain == EventKind::kOnce ? date : OccurrenceOnOrAfter(date, *plain, today);
    if (series != nullptr) {
      held.series().erase(held.series().begin() + found.series);
      sidecar_changed = true;
    }
  } else {
    if (!IsUtf8(message)) {
      throw Invalid("the message of a repeat kept beside the event file must be UTF-8 text");
    }
    RuleSeries made;
    // Reached only with a rule: without a series, an absent rule would have given the plain kind
    // kOnce above. So SetRule below gives the new master its start and rule.
    if (series == nullptr) {
      made.master = NewMaster(message, warn);
      series = &made;
    }
    icalcomponent* master = series->master.get();
    if (rule) {
      SetRule(master, *rule, date);
      // An override names an occurrence of the old rule by its day, which the new rule may not
      // have.
      series->overrides.clear();
    }
    // A new date without a new rule also shifts the days, so the overrides go then as well; the
    // master keeps its RRULE and EXDATEs. A change of message or warning alone leaves start and
    // overrides as they are.
    if (rule || change.date) {
      const std::optional<DateValue> first = FirstRuleDay(master, date);
      if (!first) throw Invalid(NoDayLeft(date, settings));
      if (!rule) series->overrides.clear();
      icalcomponent_set_dtstart(master, IcalDay(*first));
    }
    if (change.message) SetSummary(master, message);
    if (change.warn_days || change.message) SetAlarm(master, warn, message);
    // Made anew on each edit: the record must equal the lines written below field for field, or
    // the two would not be paired when next read.
    series->record = RuleRecord{0, warn, message};
    result.first = DateOf(icalcomponent_get_dtstart(master));
    result.due = NextRecordOf(*series, today, settings);
    result.kind = EventKind::kOnce;
    result.series = true;
    if (series == &made) held.series().push_back(std::move(made));
    sidecar_changed = true;
  }
  // Unless the change says otherwise, an acknowledgement lasts only while the due date stays the
  // same: it was given for that day, not for the next one.
  const bool ack =
      change.acknowledged.value_or(view.flags.acknowledged && result.due == view.due_date);
  // One record takes the place of one record, so the event keeps its number and those after it
  // keep theirs.
  internal::Splice(held.copy(), found.span.start, found.span.end - found.span.start,
                   held.Record(result.due, warn, *result.kind, ack, message));
  held.Save(sidecar_changed);
  result.number = number;
  return result;
}

bool RemoveRuleEvent(const std::string& path, int number, const DateSettings& settings,
                     DateValue today, const RuleChangeOptions& options) {
  Held held(path, EventFile::IfMissing::kFail, settings, today, options);
  const Held::Found found = held.Find(number);
  held.copy().DeleteRange(found.span.start, found.span.end - found.span.start);
  // The whole series goes with its record, overrides included. Left behind, it could pair with
  // another one-off of the same fields.
  if (found.series >= 0) held.series().erase(held.series().begin() + found.series);
  held.Save(found.series >= 0);
  return found.series >= 0;
}

}  // namespace brimday
