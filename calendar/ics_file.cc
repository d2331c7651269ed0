#include "calendar/ics_file.h"

#include <libical/ical.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "eventfile/error.h"

namespace brimday {

namespace {

constexpr size_t kMaxLineOctets = 75;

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

// One VCALENDAR of the text: its own lines and those of its components
// other than events and to-dos (its time zones above all), and its events
// and to-dos apart.
struct CalendarParts {
  std::string skeleton;
  std::vector<Span> entries;
};

// The word after "BEGIN:" or "END:" (head) on a line, upper case; empty
// when the line starts otherwise.
std::string Marker(std::string_view line, std::string_view head) {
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

// Splits text into its calendars, each event and to-do apart, so that
// libical builds one small tree at a time instead of the whole file's.
// nullopt when the BEGIN and END lines do not pair up: the whole text is
// then left to libical.
std::optional<std::vector<CalendarParts>> SplitCalendars(std::string_view text) {
  std::vector<CalendarParts> calendars;
  std::vector<std::string> open;
  size_t entry_begin = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    const std::string begin = Marker(line, "BEGIN:");
    const std::string finish = begin.empty() ? Marker(line, "END:") : "";
    const bool in_entry = open.size() >= 2 && (open[1] == "VEVENT" || open[1] == "VTODO");
    if (!begin.empty()) {
      if (open.empty()) {
        if (begin != "VCALENDAR") return std::nullopt;
        calendars.emplace_back();
      } else if (open.size() == 1 && (begin == "VEVENT" || begin == "VTODO")) {
        entry_begin = end - line.size();
        open.push_back(begin);
        continue;
      }
      open.push_back(begin);
    } else if (!finish.empty()) {
      if (open.empty() || open.back() != finish) return std::nullopt;
      open.pop_back();
      if (open.size() == 1 && in_entry) {
        calendars.back().entries.push_back({entry_begin, end});
        continue;
      }
    } else if (open.empty()) {
      continue;  // text outside any calendar
    }
    if (!in_entry) calendars.back().skeleton.append(line);
  }
  if (!open.empty()) return std::nullopt;
  return calendars;
}

// Whether an event's or to-do's line is one the mapping reads (or
// continues such a line). The rest (descriptions, attendees, other
// programs' own properties) is most of a calendar's bytes; libical need not
// build it only for it to be passed over.
bool Wanted(std::string_view line, bool previous_wanted) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) return previous_wanted;
  static const char* const kNames[] = {
      "BEGIN", "END",    "SUMMARY",       "DTSTART",   "DUE",          "DURATION", "RRULE",
      "RDATE", "EXDATE", "EXRULE",        "STATUS",    "RECURRENCE-ID", "COMPLETED", "TRIGGER",
      "ACTION", "ACKNOWLEDGED"};
  const size_t end = line.find_first_of(";:");
  if (end == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, end);
  for (const char* wanted : kNames) {
    const size_t n = std::char_traits<char>::length(wanted);
    if (name.size() != n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      same = std::toupper(static_cast<unsigned char>(name[i])) == wanted[i];
    }
    if (same) return true;
  }
  return false;
}

// The lines of an event or to-do that the mapping reads.
void WantedLines(std::string_view text, std::string& out) {
  out.clear();
  bool wanted = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    wanted = Wanted(line, wanted);
    if (wanted) out.append(line);
    pos = end;
  }
}

void ReadCalendar(icalcomponent* calendar, const std::string& source,
                  const ImportOptions& options, std::vector<ImportItem>& items) {
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
      items.push_back(ItemOfComponent(c, source, options));
    }
  }
}

// The items of the whole text parsed at once; false when it holds no
// calendar.
bool ReadWhole(const std::string& text, const std::string& source, const ImportOptions& options,
               std::vector<ImportItem>& items) {
  IcalComponentPtr root(icalparser_parse_string(text.c_str()));
  if (root == nullptr) return false;
  if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
    ReadCalendar(root.get(), source, options, items);
    return true;
  }
  bool any = false;
  for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
    any = true;
    ReadCalendar(c, source, options, items);
  }
  return any;
}

}  // namespace

std::vector<ImportItem> ReadIcs(std::string_view text, const std::string& source,
                                const ImportOptions& options) {
  QuietLibical();
  if (text.find('\0') != std::string_view::npos) {
    throw Error(source + " holds a zero byte; it is not an iCalendar file",
                Error::Kind::kInvalidInput);
  }
  std::vector<ImportItem> items;
  bool any_calendar = false;
  const std::optional<std::vector<CalendarParts>> calendars = SplitCalendars(text);
  if (!calendars) {
    any_calendar = ReadWhole(std::string(text), source, options, items);
  } else {
    any_calendar = !calendars->empty();
    std::string entry;
    for (const CalendarParts& parts : *calendars) {
      IcalComponentPtr calendar(icalparser_parse_string(parts.skeleton.c_str()));
      if (calendar == nullptr || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
      }
      for (const Span& span : parts.entries) {
        WantedLines(text.substr(span.begin, span.end - span.begin), entry);
        IcalComponentPtr component(icalparser_parse_string(entry.c_str()));
        if (component == nullptr) continue;
        const icalcomponent_kind kind = icalcomponent_isa(component.get());
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
        // Inside its calendar while it is read, so that its TZIDs find the
        // calendar's time zones.
        icalcomponent_add_component(calendar.get(), component.get());
        items.push_back(ItemOfComponent(component.get(), source, options));
        icalcomponent_remove_component(calendar.get(), component.get());
      }
    }
  }
  if (!any_calendar) {
    throw Error(source + " holds no calendar (BEGIN:VCALENDAR); is it an iCalendar file?",
                Error::Kind::kInvalidInput);
  }
  return items;
}

std::string FoldIcsLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  size_t pos = 0;
  while (pos < text.size()) {
    // One logical line: physical lines joined where the next starts with a
    // space or a tab.
    std::string line;
    for (;;) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      size_t content_end = end;
      if (content_end > pos && text[content_end - 1] == '\r') --content_end;
      line.append(text.substr(pos, content_end - pos));
      pos = end < text.size() ? end + 1 : end;
      if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
        continue;
      }
      break;
    }
    std::string_view rest = line;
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
  IcsExportCounts result;
  // The calendar's own lines are those of an empty calendar but its last.
  {
    const std::string empty = IcsText(NewIcsCalendar().get());
    out(std::string_view(empty).substr(0, empty.size() - std::strlen(kIcsCalendarEnd)));
  }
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
    // A component's text is the same alone as inside its calendar.
    out(IcsText(VeventOf(event, *kind, stamp).get()));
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
