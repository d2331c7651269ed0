#include "calendar/ics_file.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>

#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "eventfile/error.h"

namespace brimday {

namespace {

constexpr size_t kMaxLineOctets = 75;
constexpr char kProdId[] = "-//Brimday//Brimday reminders//EN";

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

}  // namespace

std::vector<ImportItem> ReadIcs(std::string_view text, const std::string& source,
                                const ImportOptions& options) {
  QuietLibical();
  if (text.find('\0') != std::string_view::npos) {
    throw Error(source + " holds a zero byte; it is not an iCalendar file",
                Error::Kind::kInvalidInput);
  }
  const std::string terminated(text);
  IcalComponentPtr root(icalparser_parse_string(terminated.c_str()));
  std::vector<ImportItem> items;
  bool any_calendar = false;
  if (root != nullptr) {
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
      any_calendar = true;
      ReadCalendar(root.get(), source, options, items);
    } else {
      for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
           c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
        any_calendar = true;
        ReadCalendar(c, source, options, items);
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

IcsExport WriteIcs(const EventViews& events, std::time_t stamp) {
  QuietLibical();
  IcsExport result;
  IcalComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(kProdId));
  icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
  for (const EventView& event : events) {
    if (event.problem != nullptr) {
      result.left_out.push_back(*event.problem);
      continue;
    }
    const std::optional<EventKind> kind = KindOf(event);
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
    icalcomponent_add_component(calendar.get(), VeventOf(event, *kind, stamp).release());
    ++result.written;
  }
  std::unique_ptr<char, FreeDeleter> text(icalcomponent_as_ical_string_r(calendar.get()));
  result.text = FoldIcsLines(text ? text.get() : "");
  return result;
}

}  // namespace brimday
