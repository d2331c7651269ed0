#include "calendar/ics_limits.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calendar/text_encoding.h"

namespace brimday {

namespace {

// The line that stands for one cut, its value the cut property's name.
constexpr char kCutName[] = "X-BRIMDAY-CUT";
// How much of a cut SUMMARY's value is kept to name its entry.
constexpr size_t kSummaryHeadBytes = 200;
// How much of a cut line is unfolded to find that value.
constexpr size_t kHeadSearchBytes = 4096;
// The longest name (a TZID, a property's) a reason shows.
constexpr size_t kMaxShownName = 64;

constexpr int kLastYear = 9999;

// The bytes of a physical line without its line break.
std::string_view Content(std::string_view physical) {
  while (!physical.empty() && (physical.back() == '\n' || physical.back() == '\r')) {
    physical.remove_suffix(1);
  }
  return physical;
}

// Calls f(content) for each physical line of a logical line, the space or
// tab of a fold taken off.
template <typename F>
void ForEachPiece(std::string_view line, F f) {
  size_t pos = 0;
  bool first = true;
  while (pos < line.size()) {
    size_t end = line.find('\n', pos);
    end = end == std::string_view::npos ? line.size() : end + 1;
    std::string_view piece = Content(line.substr(pos, end - pos));
    if (!first && !piece.empty()) piece.remove_prefix(1);
    if (!f(piece)) return;
    first = false;
    pos = end;
  }
}

// text as a reason shows it: control characters as '?', cut.
std::string Shown(std::string_view text) {
  std::string shown(text.substr(0, Utf8Prefix(text, kMaxShownName)));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  if (shown.size() < text.size()) shown += "...";
  return shown;
}

int Entries(const short* list, int size) {
  int n = 0;
  while (n < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
  return n;
}

// At most how many times a year a yearly rule comes round: its BY parts
// multiplied as RFC 5545 expands them (each a list of values), a BYSETPOS
// keeping at most as many as it names.
int64_t TimesAYear(const icalrecurrencetype& r) {
  const int64_t times_a_day = int64_t{std::max(1, Entries(r.by_hour, ICAL_BY_HOUR_SIZE))} *
                              std::max(1, Entries(r.by_minute, ICAL_BY_MINUTE_SIZE)) *
                              std::max(1, Entries(r.by_second, ICAL_BY_SECOND_SIZE));
  const int months = Entries(r.by_month, ICAL_BY_MONTH_SIZE);
  const int month_days = Entries(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
  const int year_days = Entries(r.by_year_day, ICAL_BY_YEARDAY_SIZE);
  const int weeks = Entries(r.by_week_no, ICAL_BY_WEEKNO_SIZE);
  const int weekdays = Entries(r.by_day, ICAL_BY_DAY_SIZE);
  // A weekday with a position ("-1SU") is one day of its month or year;
  // without, every such weekday of it.
  int64_t weekdays_a_month = 0, weekdays_a_year = 0;
  for (int i = 0; i < weekdays; ++i) {
    const bool positioned = icalrecurrencetype_day_position(r.by_day[i]) != 0;
    weekdays_a_month += positioned ? 1 : 5;
    weekdays_a_year += positioned ? 1 : 53;
  }
  int64_t days = 0;
  if (year_days > 0) {
    days = year_days;
  } else if (weeks > 0) {
    days = int64_t{weeks} * 7;
  } else if (month_days > 0 || weekdays > 0) {
    if (months > 0 || month_days > 0) {
      const int64_t a_month = month_days > 0 && weekdays > 0
                                  ? std::min<int64_t>(month_days, weekdays_a_month)
                              : month_days > 0 ? month_days
                                               : weekdays_a_month;
      days = (months > 0 ? months : 12) * a_month;
    } else {
      days = weekdays_a_year;
    }
  } else {
    days = months > 0 ? months : 1;
  }
  int64_t times = days * times_a_day;
  const int positions = Entries(r.by_set_pos, ICAL_BY_SETPOS_SIZE);
  if (positions > 0) times = std::min<int64_t>(times, positions);
  return times;
}

// How many clock changes one STANDARD or DAYLIGHT part gives up to the year
// 9999 at most; nullopt with why when its rule is one to refuse.
std::optional<int64_t> ChangesOf(icalcomponent* part, std::string& why) {
  int first_year = 1;
  if (icalproperty* start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY)) {
    first_year = std::clamp(icalproperty_get_dtstart(start).year, 1, kLastYear);
  }
  int64_t changes = 1;  // its start
  for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
    ++changes;
  }
  for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
    const icalrecurrencetype r = icalproperty_get_rrule(p);
    if (r.freq == ICAL_NO_RECURRENCE) {
      why = "with a rule that cannot be read";
      return std::nullopt;
    }
    if (r.freq != ICAL_YEARLY_RECURRENCE) {
      why = "whose rules change the clocks too often";
      return std::nullopt;
    }
    const int last_year =
        icaltime_is_null_time(r.until) ? kLastYear : std::clamp(r.until.year, 0, kLastYear);
    const int64_t interval = std::max<int64_t>(1, r.interval);
    const int64_t years =
        last_year < first_year ? 0 : (last_year - first_year + interval) / interval;
    int64_t times = TimesAYear(r) * years;
    if (r.count > 0) times = std::min<int64_t>(times, r.count);
    changes += times;
  }
  return changes;
}

bool IsCut(icalproperty* p) {
  const char* name = icalproperty_get_x_name(p);
  return name != nullptr && std::strcmp(name, kCutName) == 0;
}

// The property a cut line stood for, as its marker names it.
std::string CutName(icalproperty* p) {
  const char* value = icalproperty_get_x(p);
  return Shown(value != nullptr ? value : "");
}

// A cut line anywhere in c or the components inside it.
icalproperty* FindCut(icalcomponent* c) {
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
    if (IsCut(p)) return p;
  }
  std::vector<icalcomponent*> inner;
  for (icalcomponent* i = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); i != nullptr;
       i = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    inner.push_back(i);
  }
  for (icalcomponent* i : inner) {
    if (icalproperty* p = FindCut(i)) return p;
  }
  return nullptr;
}

// The first TZID of c's properties, or of those of the components inside
// it, found in refused.
const std::string* RefusedTzid(icalcomponent* c, const RefusedZones& refused) {
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
    for (icalparameter* t = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER); t != nullptr;
         t = icalproperty_get_next_parameter(p, ICAL_TZID_PARAMETER)) {
      const char* tzid = icalparameter_get_tzid(t);
      if (tzid == nullptr) continue;
      const auto it = refused.find(tzid);
      if (it != refused.end()) return &it->second;
    }
  }
  std::vector<icalcomponent*> inner;
  for (icalcomponent* i = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); i != nullptr;
       i = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    inner.push_back(i);
  }
  for (icalcomponent* i : inner) {
    if (const std::string* reason = RefusedTzid(i, refused)) return reason;
  }
  return nullptr;
}

const char* TzidOf(icalcomponent* zone) {
  icalproperty* p = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
  return p != nullptr ? icalproperty_get_tzid(p) : nullptr;
}

std::vector<icalcomponent*> Zones(icalcomponent* calendar) {
  std::vector<icalcomponent*> zones;
  for (icalcomponent* z = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
       z != nullptr; z = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
    zones.push_back(z);
  }
  return zones;
}

}  // namespace

size_t LogicalLineEnd(std::string_view text, size_t pos) {
  for (;;) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return text.size();
    pos = end + 1;
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) return pos;
  }
}

std::string UnfoldedStart(std::string_view line, size_t max) {
  std::string start;
  ForEachPiece(line, [&start, max](std::string_view piece) {
    start.append(piece.substr(0, max - start.size()));
    return start.size() < max;
  });
  return start;
}

bool IsReadProperty(std::string_view line) {
  static const char* const kNames[] = {
      "BEGIN",  "END",          "SUMMARY", "DTSTART",    "DUE",           "DURATION",  "RRULE",
      "RDATE",  "EXDATE",       "EXRULE",  "STATUS",     "RECURRENCE-ID", "COMPLETED", "TRIGGER",
      "ACTION", "ACKNOWLEDGED", "TZID",    "TZOFFSETTO", "TZOFFSETFROM", "UID"};
  // Unfolded first: Mozilla Calendar and KOrganizer fold inside a name
  // ("SUMM" and " ARY:..."). No name read is anywhere near this long.
  const std::string start = UnfoldedStart(line, kMaxShownName);
  const size_t end = start.find_first_of(";:");
  if (end == std::string::npos) return false;
  const std::string_view name = std::string_view(start).substr(0, end);
  for (const char* read : kNames) {
    const size_t n = std::char_traits<char>::length(read);
    if (name.size() != n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      same = std::toupper(static_cast<unsigned char>(name[i])) == read[i];
    }
    if (same) return true;
  }
  return false;
}

void AppendBoundedLine(std::string_view line, std::string& out) {
  size_t unfolded = 0;
  ForEachPiece(line, [&unfolded](std::string_view piece) {
    unfolded += piece.size();
    return unfolded <= kMaxIcsLineBytes;
  });
  if (unfolded <= kMaxIcsLineBytes) {
    out.append(line);
    return;
  }
  if (!IsReadProperty(line)) return;
  // The start of the line unfolded: its name, and a SUMMARY's first words.
  std::string head;
  ForEachPiece(line, [&head](std::string_view piece) {
    head.append(piece.substr(0, kHeadSearchBytes - head.size()));
    return head.size() < kHeadSearchBytes;
  });
  size_t name_end = 0;
  while (name_end < head.size() &&
         (std::isalnum(static_cast<unsigned char>(head[name_end])) || head[name_end] == '-')) {
    ++name_end;
  }
  std::string name = head.substr(0, std::min(name_end, kMaxShownName));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out += std::string(kCutName) + ":" + (name.empty() ? "?" : name) + "\r\n";
  const size_t colon = head.find(':');
  if (name != "SUMMARY" || colon == std::string::npos) return;
  std::string_view value = std::string_view(head).substr(colon + 1);
  value = value.substr(0, Utf8Prefix(value, kSummaryHeadBytes));
  // An escape cut in two would take the line break that follows.
  size_t backslashes = 0;
  while (backslashes < value.size() && value[value.size() - 1 - backslashes] == '\\') {
    ++backslashes;
  }
  if (backslashes % 2 == 1) value.remove_suffix(1);
  out += "SUMMARY:" + std::string(value) + "...\r\n";
}

std::optional<std::string> ZoneProblem(icalcomponent* zone) {
  const char* tzid = TzidOf(zone);
  const std::string name = "a time zone (" + Shown(tzid != nullptr ? tzid : "") + ")";
  if (icalproperty* cut = FindCut(zone)) {
    return name + " with a line longer than " + std::to_string(kMaxIcsLineBytes) + " bytes (" +
           CutName(cut) + ")";
  }
  int64_t changes = 0;
  for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT);
       part != nullptr; part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(part);
    if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
    std::string why;
    const std::optional<int64_t> these = ChangesOf(part, why);
    if (!these) return name + " " + why;
    changes += *these;
    if (changes > kMaxZoneChanges) return name + " whose rules change the clocks too often";
  }
  return std::nullopt;
}

RefusedZones FindRefusedZones(icalcomponent* calendar) {
  RefusedZones refused;
  for (icalcomponent* zone : Zones(calendar)) {
    std::optional<std::string> problem = ZoneProblem(zone);
    const char* tzid = TzidOf(zone);
    if (problem && tzid != nullptr) refused.emplace(tzid, std::move(*problem));
  }
  return refused;
}

void TakeOutZones(icalcomponent* calendar, const RefusedZones& refused) {
  if (refused.empty()) return;
  for (icalcomponent* zone : Zones(calendar)) {
    const char* tzid = TzidOf(zone);
    if (tzid == nullptr || refused.count(tzid) == 0) continue;
    icalcomponent_remove_component(calendar, zone);
    icalcomponent_free(zone);
  }
}

std::optional<std::string> EntryProblem(icalcomponent* entry, const RefusedZones& refused) {
  if (icalproperty* cut = FindCut(entry)) {
    const std::string name = CutName(cut);
    if (name == "SUMMARY") {
      return "the message is longer than " + std::to_string(kMaxIcsLineBytes) + " bytes";
    }
    return "a line longer than " + std::to_string(kMaxIcsLineBytes) + " bytes (" + name + ")";
  }
  if (refused.empty()) return std::nullopt;
  if (const std::string* reason = RefusedTzid(entry, refused)) return *reason;
  return std::nullopt;
}

}  // namespace brimday
