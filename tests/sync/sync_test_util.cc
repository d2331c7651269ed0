#include "tests/sync/sync_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "calendar/ics_file.h"
#include "engine/check.h"
#include "engine/recording_shell.h"

namespace brimday {
namespace test {

namespace {

const char* const kKindWords[] = {"once", "weekly", "monthly", "yearly"};

std::string Compact(DateValue date) {
  const Ymd d = DecodeDate(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

}  // namespace

DateValue FirstDay() { return EncodeDate(2026, 3, 10); }

std::time_t NoonOf(DateValue day) {
  // Day 0 is 30 December 1899; the Unix epoch is day 25569.
  return static_cast<std::time_t>((static_cast<int64_t>(day) - 25569) * 86400 + 12 * 3600);
}

SyncFields Fields(DateValue due, int32_t warn, EventKind kind, const std::string& message,
                  bool acknowledged) {
  SyncFields f;
  f.due_date = due;
  f.warn_days = warn;
  f.kind = kind;
  f.message = message;
  f.acknowledged = acknowledged;
  return f;
}

std::string Describe(const SyncFields& f) {
  return WriteIsoDate(f.due_date) + " " + std::to_string(f.warn_days) + " " +
         kKindWords[static_cast<int>(f.kind)] + " " + (f.acknowledged ? "ack" : "no") + " " +
         f.message;
}

Machine::Machine(const std::string& folder, Collection* collection, const DateValue* day)
    : path_((::mkdir(folder.c_str(), 0700), folder + "/Events.Dat")),
      state_dir_(folder + "/sync"),
      collection_(collection),
      day_(day),
      store_(path_, DateSettings(), [day] { return DecodeDate(*day); }) {}

SyncResult Machine::Sync(Collection& collection) {
  const DateValue* day = day_;
  SyncEngine engine(
      store_, collection, state_dir_, [day] { return NoonOf(*day); }, 0);
  engine.AtMoment(at_moment);
  return engine.Run();
}

std::vector<std::string> Machine::Events() const {
  std::vector<std::string> out;
  std::vector<Event> events;
  try {
    events = store_.List();
  } catch (const Error&) {
    return out;  // no file: no events
  }
  for (const Event& e : events) {
    const std::optional<EventKind> kind = OneKind(e.flags);
    if (e.problem || !kind) {
      out.push_back("unreadable " + e.message);
      continue;
    }
    out.push_back(
        Describe(Fields(e.due_date, e.warn_days, *kind, e.message, e.flags.acknowledged)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void Machine::Add(const SyncFields& f) {
  EventChange change;
  change.due_date = f.due_date;
  change.warn_days = f.warn_days;
  change.kind = f.kind;
  change.message = f.message;
  change.acknowledged = f.acknowledged;
  store_.Add(change);
}

void Machine::Edit(int number, const SyncFields& f) {
  EventChange change;
  change.due_date = f.due_date;
  change.warn_days = f.warn_days;
  change.kind = f.kind;
  change.message = f.message;
  change.acknowledged = f.acknowledged;
  store_.Edit(number, change);
}

size_t Machine::Check(const std::vector<bool>& acknowledge) {
  RecordingShell shell(acknowledge);
  const DateValue* day = day_;
  brimday::Check check(shell, DateSettings(), [day] { return DecodeDate(*day); });
  RunCheck(check, path_);
  return shell.shown();
}

CollectionInfo HookedCollection::Probe() {
  return Hooked("PROPFIND", [&] { return inner_.Probe(); });
}

std::vector<RemoteItem> HookedCollection::List() {
  return Hooked("PROPFIND", [&] { return inner_.List(); });
}

std::optional<CollectionChanges> HookedCollection::Changes(const std::string& token) {
  return Hooked("REPORT sync-collection", [&] { return inner_.Changes(token); });
}

std::vector<RemoteItem> HookedCollection::Get(const std::vector<std::string>& hrefs) {
  return Hooked("REPORT calendar-multiget", [&] { return inner_.Get(hrefs); });
}

PutOutcome HookedCollection::Put(const std::string& href, const std::string& data,
                                 const std::string& if_match) {
  return Hooked("PUT", [&] { return inner_.Put(href, data, if_match); });
}

WriteResult HookedCollection::Remove(const std::string& href, const std::string& if_match) {
  return Hooked("DELETE", [&] { return inner_.Remove(href, if_match); });
}

std::string PhoneEvent(const SyncFields& f, const std::string& uid) {
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//Phone Calendar 7.1//EN\r\n"
      "BEGIN:VEVENT\r\nUID:" +
      uid + "\r\nDTSTAMP:20260301T101500Z\r\nDTSTART;VALUE=DATE:" + Compact(f.due_date) +
      "\r\nDTEND;VALUE=DATE:" + Compact(f.due_date + 1) + "\r\n";
  if (f.kind != EventKind::kOnce) {
    const char* freq = f.kind == EventKind::kWeekly    ? "WEEKLY"
                       : f.kind == EventKind::kMonthly ? "MONTHLY"
                                                       : "YEARLY";
    text += std::string("RRULE:FREQ=") + freq + "\r\n";
  }
  std::string summary;
  for (const char c : f.message) {
    if (c == ',' || c == ';' || c == '\\') summary += '\\';
    summary += c;
  }
  text += "SUMMARY:" + summary + "\r\nLOCATION:Main Street 4\r\n";
  text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-P" +
          std::to_string(f.warn_days) + "D\r\n";
  if (f.acknowledged) {
    text += "ACKNOWLEDGED:" + Compact(f.due_date - f.warn_days) + "T120000Z\r\n";
  }
  text += "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  return text;
}

namespace {

// What RichPhoneEvent adds to PhoneEvent's text, each as the phone wrote it.
const char* const kPhoneExtras[] = {
    "DESCRIPTION:Bring the X-ray",
    "CATEGORIES:HEALTH",
    "ATTENDEE;CN=Ann;ROLE=REQ-PARTICIPANT:mailto:ann@example.com",
    "X-PHONE-COLOR:teal",
    "CREATED:20260301T101500Z",
    "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT30M\r\nEND:VALARM",
};

}  // namespace

std::string RichPhoneEvent(const SyncFields& f, const std::string& uid) {
  std::string text = PhoneEvent(f, uid);
  std::string extras = "SEQUENCE:2\r\n";
  for (const char* line : kPhoneExtras) extras += std::string(line) + "\r\n";
  text.insert(text.find("END:VEVENT"), extras);
  return text;
}

std::string ExtrasMissing(const std::string& data) {
  // Unfolded, with LF line breaks, as any server may give it back.
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r') continue;
    if (data[i] == '\n' && i + 1 < data.size() && (data[i + 1] == ' ' || data[i + 1] == '\t')) {
      ++i;
      continue;
    }
    text += data[i];
  }
  std::vector<std::string> wanted(std::begin(kPhoneExtras), std::end(kPhoneExtras));
  wanted.push_back("LOCATION:Main Street 4");  // PhoneEvent's own
  std::string missing;
  for (std::string line : wanted) {
    for (size_t at; (at = line.find('\r')) != std::string::npos;) line.erase(at, 1);
    if (text.find("\n" + line + "\n") == std::string::npos) missing += line + "\n";
  }
  return missing;
}

std::string IcsProperty(const std::string& data, const std::string& name) {
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::string value;
    for (size_t i = name.size() + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        value += line[i] == 'n' || line[i] == 'N' ? '\n' : line[i];
      } else {
        value += line[i];
      }
    }
    return value;
  }
  return "";
}

std::vector<std::string> ServerEvents(const std::map<std::string, std::string>& data_by_href,
                                      std::optional<DateValue> reading_day) {
  ImportOptions options;
  options.today = reading_day.value_or(EncodeDate(2000, 1, 1));
  // The server's events as the sync reads them: a series stays apart.
  options.keep_series = false;
  std::vector<std::string> out;
  for (const auto& [href, data] : data_by_href) {
    std::vector<ImportItem> items;
    try {
      items = ReadIcs(data, href, options);
    } catch (const Error& e) {
      out.push_back(std::string("skipped: ") + e.what());
      continue;
    }
    if (items.size() != 1) {
      out.push_back("skipped: " + std::to_string(items.size()) + " items");
      continue;
    }
    const ImportItem& item = items.front();
    if (item.outcome == ImportItem::Outcome::kSkip) {
      out.push_back("skipped: " + item.note);
      continue;
    }
    out.push_back(Describe(
        Fields(*item.due_date, item.warn_days, *item.kind, item.message, item.acknowledged)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string Text(const SyncNote& note) { return NoteText(note, DateSettings()); }

std::vector<std::string> Texts(const std::vector<SyncNote>& notes) {
  std::vector<std::string> texts;
  for (const SyncNote& note : notes) texts.push_back(Text(note));
  return texts;
}

}  // namespace test

void PrintTo(const SyncNote& note, std::ostream* out) {
  *out << "\"" << test::Text(note) << "\"";
  if (note.due) *out << " (due " << WriteIsoDate(*note.due) << ")";
}

}  // namespace brimday
