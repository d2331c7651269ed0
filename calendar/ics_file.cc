#include "calendar/ics_file.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "calendar/ics_limits.h"
#include "calendar/import_notes.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/rule_occurrence.h"
#include "calendar/series_import.h"
#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "calendar/vevent_internal.h"
#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/validation.h"

namespace brimday {

namespace {

using internal::kMaxLineOctets;

// The last line of a calendar as IcsText writes it.
constexpr char kIcsCalendarEnd[] = "END:VCALENDAR\r\n";

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// libical must never end the program over a bad input.
void QuietLibical() {
  static const bool done = [] {
    icalerror_set_errors_are_fatal(0);
    return true;
  }();
  (void)done;
}

// A component's lines in the text: [begin, end) byte offsets.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// One VCALENDAR of the text: the lines libical needs of it apart from its
// events and to-dos (its time zones, which their times name), and its
// events and to-dos apart.
struct CalendarParts {
  std::string skeleton;
  std::vector<Span> entries;
};

// The longest start of a line Marker reads: more than any component's name.
constexpr size_t kMaxMarkerBytes = 256;

// The word after "BEGIN:" or "END:" (head) on a logical line as it reads
// unfolded, upper case; empty when the line starts otherwise.
std::string Marker(std::string_view logical_line, std::string_view head) {
  const std::string line = UnfoldedStart(logical_line, kMaxMarkerBytes);
  if (line.size() < head.size()) return "";
  for (size_t i = 0; i < head.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != head[i]) return "";
  }
  std::string word;
  for (size_t i = head.size(); i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') break;
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return word;
}

// A text split into its calendars.
struct SplitText {
  std::vector<CalendarParts> calendars;
  // The text ends before its last calendar does (a download cut short).
  bool ends_early = false;
  // Its last event or to-do, when the text ends inside it, and the END
  // lines that would have closed it and what it holds.
  std::optional<Span> cut_entry;
  std::string cut_ends;
};

// Splits text into its calendars, each event and to-do apart, so that
// libical builds one small tree at a time instead of the whole file's. Of
// the rest only the time zones are kept: nothing else of a calendar is
// read, and libical need not parse it (a line of megabytes takes it
// seconds). A text that ends before its components do (the last line cut
// anywhere) keeps what it holds whole, its cut entry apart. nullopt when
// the BEGIN and END lines do not pair up otherwise: the whole text is then
// left to libical.
std::optional<SplitText> SplitCalendars(std::string_view text) {
  SplitText split;
  std::vector<CalendarParts>& calendars = split.calendars;
  std::vector<std::string> open;
  size_t entry_begin = 0;
  size_t pos = 0;
  const auto in_zone = [&open] { return open.size() >= 2 && open[1] == "VTIMEZONE"; };
  const auto in_entry = [&open] {
    return open.size() >= 2 && (open[1] == "VEVENT" || open[1] == "VTODO" || open[1] == "VJOURNAL");
  };
  while (pos < text.size()) {
    const size_t end = LogicalLineEnd(text, pos);
    const std::string_view line = text.substr(pos, end - pos);
    const size_t line_begin = pos;
    pos = end;
    const std::string begin = Marker(line, "BEGIN:");
    const std::string finish = begin.empty() ? Marker(line, "END:") : "";
    const bool entry_line = in_entry();
    if (!begin.empty()) {
      if (open.empty()) {
        if (begin != "VCALENDAR") return std::nullopt;
        calendars.emplace_back();
      } else if (open.size() == 1 &&
                 (begin == "VEVENT" || begin == "VTODO" || begin == "VJOURNAL")) {
        entry_begin = line_begin;
        open.push_back(begin);
        continue;
      }
      open.push_back(begin);
      if (!entry_line && (open.size() == 1 || in_zone())) {
        AppendBoundedLine(line, calendars.back().skeleton);
      }
    } else if (!finish.empty()) {
      if (open.empty() || open.back() != finish) {
        // An END line cut short ("END:VEV") ends the text.
        if (!open.empty() && end == text.size() && line.back() != '\n') break;
        return std::nullopt;
      }
      const bool zone_line = in_zone();
      open.pop_back();
      if (open.size() == 1 && entry_line) {
        calendars.back().entries.push_back({entry_begin, end});
      } else if (!entry_line && (open.empty() || zone_line)) {
        AppendBoundedLine(line, calendars.back().skeleton);
      }
    } else if (!entry_line && in_zone()) {
      AppendBoundedLine(line, calendars.back().skeleton);
    }
  }
  if (open.empty()) return split;
  split.ends_early = true;
  if (in_entry()) {
    split.cut_entry = Span{entry_begin, text.size()};
    for (size_t i = open.size() - 1; i >= 1; --i) split.cut_ends += "END:" + open[i] + "\r\n";
    open.resize(1);
  }
  // The calendar's own lines closed, for libical to read them.
  std::string& skeleton = calendars.back().skeleton;
  if (!skeleton.empty() && skeleton.back() != '\n') skeleton += "\r\n";
  for (auto it = open.rbegin(); it != open.rend(); ++it) skeleton += "END:" + *it + "\r\n";
  return split;
}

// The lines of an event or to-do that the mapping reads, each bounded.
void WantedLines(std::string_view text, std::string& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = LogicalLineEnd(text, pos);
    const std::string_view line = text.substr(pos, end - pos);
    // The rest (descriptions, attendees, other programs' own properties) is
    // most of a calendar's bytes; libical need not build it only for it to
    // be passed over.
    if (IsReadProperty(line)) AppendBoundedLine(line, out);
    pos = end;
  }
}

// The entry the text ends inside, skipped: named by what of it is there,
// never guessed at. ends closes what it left open ("END:VEVENT\r\n").
ImportItem CutEntry(std::string_view text, const std::string& ends, const std::string& source) {
  std::string lines;
  WantedLines(text, lines);
  if (!lines.empty() && lines.back() != '\n') lines += "\r\n";
  lines += ends;
  IcalComponentPtr component(icalparser_parse_string(lines.c_str()));
  if (component == nullptr) return Skipped(source, "", std::nullopt, kEndsEarly);
  return SkippedComponent(component.get(), source, kEndsEarly);
}

// Every line of text, each bounded.
std::string BoundedLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = LogicalLineEnd(text, pos);
    AppendBoundedLine(text.substr(pos, end - pos), out);
    pos = end;
  }
  return out;
}

// What an entry says of the series it belongs to (by its UID): whether it
// changes one occurrence of it (RECURRENCE-ID), which, and how.
struct SeriesFacts {
  std::string uid;
  bool change = false;
  // The entry's start: a series', or the day a changed occurrence is moved to.
  std::optional<DateValue> start;
  // The occurrence changed.
  std::optional<DateValue> occurrence;
  bool cancelled = false;
  // The change is of that occurrence and of all after it.
  bool and_after = false;
  // A VEVENT that could be kept as a series of the sidecar (a record cannot
  // repeat as it does, or a repeating one that a change of its occurrences
  // may stop being a record), or a changed occurrence: the whole of it as
  // the sidecar would hold it (WholeDayVevent).
  IcalComponentPtr whole_day;
  // No record can repeat as it does: the import keeps it as a series.
  bool series_wanted = false;
  // With whole_day, of an entry that is no change: its record as a series'
  // (due on its next occurrence, its changes aside).
  std::optional<ImportItem> series_item;
};

SeriesFacts FactsOf(icalcomponent* c) {
  SeriesFacts facts;
  if (const char* uid = icalcomponent_get_uid(c)) facts.uid = uid;
  facts.start = internal::LocalDate(icalcomponent_get_dtstart(c));
  icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
  if (id == nullptr) return facts;
  facts.change = true;
  facts.occurrence = internal::LocalDate(icalproperty_get_recurrenceid(id));
  facts.cancelled = icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED;
  if (icalparameter* range = icalproperty_get_first_parameter(id, ICAL_RANGE_PARAMETER)) {
    facts.and_after = icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
  }
  return facts;
}

// Whether text may hold a changed occurrence: a RECURRENCE-ID line (its
// name in any case; a name folded in two is read as the whole file is).
bool HoldsChange(std::string_view text) {
  static constexpr std::string_view kName = "RECURRENCE-ID";
  const auto it =
      std::search(text.begin(), text.end(), kName.begin(), kName.end(),
                  [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}

// The entries of a text as read, and what each says of its series.
struct Entries {
  std::vector<ImportItem>& items;
  std::vector<SeriesFacts> facts;
  void Add(ImportItem item, SeriesFacts of = {}) {
    items.push_back(std::move(item));
    facts.push_back(std::move(of));
  }
};

// Whether a VEVENT repeats (by a rule, or a list of dates).
bool Repeats(icalcomponent* c) {
  return icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
         icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
}

// What an event or to-do of a calendar whose refused zones are refused (and
// taken out of it) becomes. c holds the lines the mapping reads; whole, when
// not empty, the entry's text with every line (c is all there is without
// it). changes_in_file: the file holds some changed occurrence, so a
// repeating event may become a series by its changes.
void ReadEntry(icalcomponent* c, std::string_view whole, const RefusedZones& refused,
               const std::string& source, const ImportOptions& options, bool changes_in_file,
               Entries& entries) {
  if (const std::optional<std::string> problem = EntryProblem(c, refused)) {
    entries.Add(SkippedComponent(c, source, *problem), FactsOf(c));
    return;
  }
  bool series_wanted = false;
  ImportItem item = internal::ReadItem(c, source, options, series_wanted);
  SeriesFacts facts = FactsOf(c);
  const bool vevent = icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT;
  const bool keep_whole = vevent && options.keep_series &&
                          (series_wanted || (changes_in_file && (facts.change || Repeats(c))));
  if (keep_whole) {
    // The sidecar keeps the whole event, not only what a record reads: read
    // again with every line, in the same calendar for its time zones.
    icalcomponent* calendar = icalcomponent_get_parent(c);
    IcalComponentPtr full;
    if (!whole.empty() && calendar != nullptr) {
      full.reset(icalparser_parse_string(BoundedLines(whole).c_str()));
      if (full != nullptr && icalcomponent_isa(full.get()) != ICAL_VEVENT_COMPONENT) full.reset();
    }
    if (full != nullptr) {
      icalcomponent_add_component(calendar, full.get());
      facts.whole_day = internal::WholeDayVevent(full.get());
      icalcomponent_remove_component(calendar, full.get());
    } else {
      facts.whole_day = internal::WholeDayVevent(c);
    }
    facts.series_wanted = series_wanted;
    if (!facts.change) {
      // Its next occurrence by its own rule; its changes may move it.
      RuleSeries alone;
      alone.master.reset(icalcomponent_new_clone(facts.whole_day.get()));
      const std::optional<DateValue> next = NextOccurrence(alone, options.today);
      facts.series_item = internal::SeriesItemOf(
          c, source, next ? *next : facts.start.value_or(options.today), options);
    }
  }
  entries.Add(std::move(item), std::move(facts));
}

// Why a series that the changes of changes cannot be kept: the first of
// them that touches an occurrence on or after today (a moved, a cancelled,
// or another changed occurrence; one that changes all from a day on). The
// file cannot hold a series with exceptions, and a reminder on a day the
// person's calendar no longer has, or none on the day it has, is wrong.
std::optional<std::string> ChangedAhead(const std::vector<const SeriesFacts*>& changes,
                                        const ImportOptions& options) {
  const SeriesFacts* first = nullptr;
  for (const SeriesFacts* c : changes) {
    const bool ahead = c->and_after || !c->occurrence || *c->occurrence >= options.today ||
                       (c->start && *c->start >= options.today);
    if (!ahead) continue;
    if (first == nullptr ||
        (c->occurrence && (!first->occurrence || *c->occurrence < *first->occurrence))) {
      first = c;
    }
  }
  if (first == nullptr) return std::nullopt;
  const auto shown = [&options](DateValue d) { return ShortDateForm(d, options.settings); };
  if (!first->occurrence) return std::string("changes an occurrence");
  const std::string day = shown(*first->occurrence);
  if (first->and_after) return "changes its occurrences from " + day;
  if (first->cancelled) return "leaves out " + day;
  if (first->start && *first->start != *first->occurrence) {
    return "moves " + day + " to " + shown(*first->start);
  }
  return "changes " + day;
}

// Keeps as a series of the sidecar each VEVENT that no record can hold (its
// rule, dates, end) and each repeating one whose changed occurrences (entries
// of its UID with a RECURRENCE-ID) touch what is still to come: its record a
// one-off at its next occurrence from today, its changes part of it (their
// own rows go). A series with no occurrence today or later, or one the
// sidecar cannot hold, is skipped: the latter with the reason no record can
// hold it. A repeating event whose changes are all past stays a record of
// its kind, as do its changes' rows.
void KeepSeries(Entries& entries, const ImportOptions& options) {
  std::map<std::string, std::vector<size_t>> changes;
  for (size_t i = 0; i < entries.facts.size(); ++i) {
    const SeriesFacts& f = entries.facts[i];
    if (f.change && !f.uid.empty()) changes[f.uid].push_back(i);
  }
  std::vector<bool> gone(entries.items.size(), false);
  for (size_t i = 0; i < entries.items.size(); ++i) {
    ImportItem& item = entries.items[i];
    SeriesFacts& f = entries.facts[i];
    if (f.change) continue;
    const auto it = f.uid.empty() ? changes.end() : changes.find(f.uid);
    std::optional<std::string> ahead;
    if (it != changes.end() && item.outcome == ImportItem::Outcome::kAdd) {
      std::vector<const SeriesFacts*> of;
      for (size_t k : it->second) of.push_back(&entries.facts[k]);
      ahead = ChangedAhead(of, options);
    }
    if (!f.series_wanted && !ahead) continue;
    // What the entry is when it cannot be a series.
    ImportItem record_of_its_own =
        ahead ? Skipped(item.source, item.message, f.start, *ahead) : item;
    // A change of an occurrence and all after it (RANGE=THISANDFUTURE) is
    // one the sidecar's expansion does not follow.
    bool and_after = false;
    if (it != changes.end()) {
      for (size_t k : it->second) and_after = and_after || entries.facts[k].and_after;
    }
    if (f.whole_day == nullptr || !f.series_item || and_after) {
      item = std::move(record_of_its_own);
      continue;
    }
    RuleSeries series;
    series.master = std::move(f.whole_day);
    if (it != changes.end()) {
      for (size_t k : it->second) {
        if (entries.facts[k].whole_day != nullptr) {
          series.overrides.emplace_back(icalcomponent_new_clone(entries.facts[k].whole_day.get()));
        }
      }
    }
    // Read as the sidecar will read it, and followed from that.
    series.record = RuleRecord{f.start.value_or(options.today), 0, item.message};
    std::optional<RuleSeries> kept = internal::AsSidecarReads(series);
    if (!kept) {
      item = std::move(record_of_its_own);
      continue;
    }
    const std::optional<DateValue> next = NextOccurrence(*kept, options.today);
    if (!next) {
      // A series that ends (by its count, its end date, its last listed
      // date) is over; one that never ends yet finds no day is one whose
      // rule Brimday cannot follow.
      icalproperty* rrule =
          icalcomponent_get_first_property(kept->master.get(), ICAL_RRULE_PROPERTY);
      const icalrecurrencetype rule =
          rrule != nullptr ? icalproperty_get_rrule(rrule) : icalrecurrencetype{};
      const bool ends = rrule == nullptr || rule.count > 0 || !icaltime_is_null_time(rule.until);
      item =
          ends ? Skipped(item.source, item.message, f.start, "no occurrence today or later", kEnded)
               : std::move(record_of_its_own);
      continue;
    }
    ImportItem made = std::move(*f.series_item);
    if (made.outcome != ImportItem::Outcome::kAdd) {
      item = std::move(made);
      continue;
    }
    made.due_date = *next;
    // An occurrence an override moves or renames is reminded of as it says
    // ("Labor Day (observed)"), not by the series' own summary.
    const RuleRecord own = internal::OccurrenceRecord(
        *kept, *next, RuleRecord{*next, made.warn_days, made.message}, options);
    made.message = own.message;
    made.warn_days = own.warn_days;
    try {
      CheckDueDateStorable(*next, "'" + WriteIsoDate(*next) + "'", options.settings,
                           DecodeDate(options.today).year);
    } catch (const Error&) {
      item = std::move(record_of_its_own);
      continue;
    }
    const DateValue start = f.start.value_or(*next);
    if (*next != start) {
      made.note =
          internal::JoinNotes("next after " + ShortDateForm(start, options.settings), made.note);
    }
    kept->record = RuleRecord{*next, made.warn_days, made.message};
    series = std::move(*kept);
    made.repeats = internal::SeriesWords(
        series, start, options.settings,
        f.series_wanted ? item.note : std::string(KindText(FlagsOf(*item.kind))));
    made.series = std::make_shared<const RuleSeries>(std::move(series));
    item = std::move(made);
    if (it != changes.end()) {
      for (size_t k : it->second) gone[k] = true;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.items.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) entries.items[kept] = std::move(entries.items[i]);
    ++kept;
  }
  entries.items.resize(kept);
  entries.facts.clear();
}

void ReadCalendar(icalcomponent* calendar, const std::string& source, const ImportOptions& options,
                  Entries& entries) {
  const RefusedZones refused = FindRefusedZones(calendar);
  TakeOutZones(calendar, refused);
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT ||
        kind == ICAL_VJOURNAL_COMPONENT) {
      ReadEntry(c, "", refused, source, options, /*changes_in_file=*/true, entries);
    }
  }
}

// The items of the whole text parsed at once; false when it holds no
// calendar.
bool ReadWhole(std::string_view text, const std::string& source, const ImportOptions& options,
               Entries& entries) {
  IcalComponentPtr root(icalparser_parse_string(BoundedLines(text).c_str()));
  if (root == nullptr) return false;
  if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
    ReadCalendar(root.get(), source, options, entries);
    return true;
  }
  bool any = false;
  for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
    any = true;
    ReadCalendar(c, source, options, entries);
  }
  return any;
}

}  // namespace

std::vector<ImportItem> ReadIcs(std::string_view bytes, const std::string& source,
                                const ImportOptions& options) {
  QuietLibical();
  // One character set for the whole file, so that a stray byte in a UTF-8
  // calendar does not make its summary Windows-1252.
  std::string decoded;
  const std::string_view text = Utf8OfFile(bytes, decoded);
  if (text.find('\0') != std::string_view::npos) {
    throw Error(source + " holds a zero byte; it is not an iCalendar file",
                Error::Kind::kInvalidInput);
  }
  std::vector<ImportItem> items;
  Entries entries{items, {}};
  bool any_calendar = false;
  const std::optional<SplitText> split = SplitCalendars(text);
  if (!split) {
    any_calendar = ReadWhole(text, source, options, entries);
  } else {
    any_calendar = !split->calendars.empty();
    const bool changes_in_file = HoldsChange(text);
    std::string entry;
    for (const CalendarParts& parts : split->calendars) {
      IcalComponentPtr calendar(icalparser_parse_string(parts.skeleton.c_str()));
      if (calendar == nullptr || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
      }
      const RefusedZones refused = FindRefusedZones(calendar.get());
      TakeOutZones(calendar.get(), refused);
      for (const Span& span : parts.entries) {
        WantedLines(text.substr(span.begin, span.end - span.begin), entry);
        IcalComponentPtr component(icalparser_parse_string(entry.c_str()));
        if (component == nullptr) continue;
        const icalcomponent_kind kind = icalcomponent_isa(component.get());
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT &&
            kind != ICAL_VJOURNAL_COMPONENT) {
          continue;
        }
        // Inside its calendar while it is read, so that its TZIDs find the
        // calendar's time zones.
        icalcomponent_add_component(calendar.get(), component.get());
        ReadEntry(component.get(), text.substr(span.begin, span.end - span.begin), refused, source,
                  options, changes_in_file, entries);
        icalcomponent_remove_component(calendar.get(), component.get());
      }
    }
    if (split->cut_entry) {
      entries.Add(CutEntry(
          text.substr(split->cut_entry->begin, split->cut_entry->end - split->cut_entry->begin),
          split->cut_ends, source));
    } else if (split->ends_early) {
      entries.Add(FileNote(source, kEndsEarly));
    }
  }
  KeepSeries(entries, options);
  if (!any_calendar) {
    throw Error(source + " holds no calendar (BEGIN:VCALENDAR); is it an iCalendar file?",
                Error::Kind::kInvalidInput);
  }
  return items;
}

namespace {

// The physical line that starts at pos, without its line break; pos moves
// past the break.
std::string_view PhysicalLine(std::string_view text, size_t& pos) {
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  size_t content_end = end;
  // libical 3.0 folds a line that ends exactly at its fold column between
  // the CR and the LF ("ne\r\r\n \n"): no CR before a line break is content.
  while (content_end > pos && text[content_end - 1] == '\r') --content_end;
  const std::string_view line = text.substr(pos, content_end - pos);
  pos = end < text.size() ? end + 1 : end;
  return line;
}

// Whether the physical line at pos goes on the one before it.
bool Continues(std::string_view text, size_t pos) {
  return pos < text.size() && (text[pos] == ' ' || text[pos] == '\t');
}

}  // namespace

std::string FoldIcsLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  // A folded line's parts joined; kept from line to line, so that an export
  // of many events does not allocate for each of their lines.
  std::string joined;
  size_t pos = 0;
  while (pos < text.size()) {
    // One logical line: physical lines joined where the next starts with a
    // space or a tab. One that goes on in none is folded where it lies.
    std::string_view rest = PhysicalLine(text, pos);
    if (Continues(text, pos)) {
      joined.assign(rest);
      while (Continues(text, pos)) {
        ++pos;
        joined.append(PhysicalLine(text, pos));
      }
      rest = joined;
    }
    size_t room = kMaxLineOctets;
    for (;;) {
      const size_t take = Utf8Prefix(rest, room);
      out.append(rest.substr(0, take));
      out += "\r\n";
      rest.remove_prefix(take);
      if (rest.empty()) break;
      out += ' ';
      room = kMaxLineOctets - 1;
    }
  }
  return out;
}

IcalComponentPtr NewIcsCalendar() {
  QuietLibical();
  IcalComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(kIcsProdId));
  icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
  return calendar;
}

std::string IcsText(icalcomponent* calendar) {
  std::unique_ptr<char, FreeDeleter> text(icalcomponent_as_ical_string_r(calendar));
  return FoldIcsLines(text ? text.get() : "");
}

IcsExportCounts WriteIcs(const EventViews& events, std::time_t stamp,
                         const std::function<void(std::string_view)>& out) {
  return WriteIcs(events, ExportedSeries{}, stamp, out);
}

ExportedSeries SeriesToExport(const std::string& event_path) {
  ExportedSeries series;
  series.path = SidecarPath(event_path);
  if (const std::optional<std::string> text = ReadSidecarText(series.path)) {
    series.entries = SidecarEntries(*text, series.path);
  }
  return series;
}

IcsExportCounts WriteIcs(const EventViews& events, const ExportedSeries& series, std::time_t stamp,
                         const std::function<void(std::string_view)>& out) {
  // Each series by its record, in the sidecar's order among equal ones.
  std::multimap<std::tuple<DateValue, int32_t, std::string>, size_t> by_record;
  for (size_t i = 0; i < series.entries.size(); ++i) {
    const RuleRecord& r = series.entries[i].record;
    by_record.emplace(std::make_tuple(r.due_date, r.warn_days, r.message), i);
  }
  IcsExportCounts result;
  // The calendar's own lines are those of an empty calendar but its last.
  {
    const std::string empty = IcsText(NewIcsCalendar().get());
    out(std::string_view(empty).substr(0, empty.size() - std::strlen(kIcsCalendarEnd)));
  }
  VeventWriter writer(stamp);
  // One event's text, kept from event to event.
  std::string text;
  for (const EventView& event : events) {
    if (event.problem != nullptr) {
      result.left_out.push_back(*event.problem);
      continue;
    }
    const std::optional<EventKind> kind = OneKind(event.flags);
    if (!kind) {
      result.left_out.push_back(EventProblem{
          event.line, "event " + std::to_string(event.number) +
                          " is marked as more than one kind, or as none, which a calendar "
                          "cannot show"});
      continue;
    }
    if (DecodeDate(event.due_date).year > kLastIcalYear) {
      result.left_out.push_back(EventProblem{
          event.line, "event " + std::to_string(event.number) + " is due after the year " +
                          std::to_string(kLastIcalYear) + ", which calendar programs do not take"});
      continue;
    }
    if (*kind == EventKind::kOnce && !by_record.empty()) {
      const auto it = by_record.find(
          std::make_tuple(event.due_date, event.warn_days, std::string(event.message)));
      if (it != by_record.end()) {
        const RuleSeries one = ReadEntry(series.entries[it->second], series.path);
        by_record.erase(it);
        std::string vevents = IcsText(one.master.get());
        for (const IcalComponentPtr& o : one.overrides) vevents += IcsText(o.get());
        out(vevents);
        ++result.written;
        continue;
      }
    }
    // A component's text is the same alone as inside its calendar.
    text.clear();
    writer.Append(event, *kind, text);
    out(text);
    ++result.written;
  }
  out(kIcsCalendarEnd);
  return result;
}

IcsExport WriteIcs(const EventViews& events, std::time_t stamp) {
  IcsExport result;
  static_cast<IcsExportCounts&>(result) =
      WriteIcs(events, stamp, [&result](std::string_view piece) { result.text.append(piece); });
  return result;
}

}  // namespace brimday
