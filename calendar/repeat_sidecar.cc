#include "calendar/repeat_sidecar.h"

#include <libical/ical.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "calendar/atomic_file.h"
#include "calendar/ics_file.h"
#include "calendar/text_encoding.h"
#include "eventfile/error.h"

namespace brimday {

namespace {

constexpr char kDueParameter[] = "X-DUE";
constexpr char kWarnParameter[] = "X-WARN-DAYS";
// The last line of every calendar IcsText writes.
constexpr char kCalendarEnd[] = "END:VCALENDAR\r\n";

// Said after every fault of the file, so that a person knows nothing was
// lost to it.
constexpr char kDamagedCause[] =
    "the file of repeating events is damaged; nothing was changed (mend that line, or remove "
    "the file to keep the events as one-off reminders)";

// One line of the text as it reads unfolded, with the line it starts on
// and the bytes it takes up: [begin, end), its line break included.
struct LogicalLine {
  int number = 0;
  std::string text;
  size_t begin = 0;
  size_t end = 0;
};

Error Damaged(const std::string& path, int line, const std::string& what) {
  return Error(path + ":" + std::to_string(line) + ": " + what, Error::Kind::kOther, 0, line)
      .AtPath(path)
      .WithCause(kDamagedCause);
}

// The text's logical lines: folds undone, line breaks (CRLF or LF) taken
// off, empty lines left out.
std::vector<LogicalLine> LogicalLines(std::string_view text) {
  std::vector<LogicalLine> lines;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = std::min(end + 1, text.size());
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back().text.append(line.substr(1));
      lines.back().end = pos;
      continue;
    }
    if (line.empty()) continue;
    lines.push_back({number, std::string(line), begin, pos});
  }
  return lines;
}

// The property name a line starts with, upper case; empty when the line is
// no property (no name, or no ':' after it).
std::string NameOf(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')) {
    ++i;
  }
  if (i == 0 || i == line.size() || (line[i] != ':' && line[i] != ';')) return "";
  if (line.find(':', i) == std::string::npos) return "";
  std::string name = line.substr(0, i);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string ValueAfterColon(const std::string& line) {
  const size_t colon = line.find(':');
  std::string value = line.substr(colon + 1);
  for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return value;
}

// libical reads a text only up to a zero byte: the rest would be lost.
void RefuseZeroByte(std::string_view text, const std::string& path) {
  const size_t at = text.find('\0');
  if (at == std::string_view::npos) return;
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  throw Damaged(path, line, "the line holds a zero byte");
}

// One VEVENT's lines, BEGIN and END among them.
struct Block {
  std::vector<LogicalLine> lines;
};

}  // namespace

struct SidecarEntry::Vevents {
  std::vector<Block> blocks;
};

namespace {

// The line of block that libical cannot read alone: each property parsed
// by itself, so that the fault is the line's own (only once the block as a
// whole failed: one parse per line costs many times one per block). Its
// BEGIN line when each reads alone.
int FaultyLine(const Block& block) {
  for (const LogicalLine& line : block.lines) {
    const std::string name = NameOf(line.text);
    if (name == "BEGIN" || name == "END") continue;
    icalproperty* property = icalproperty_new_from_string(line.text.c_str());
    if (property == nullptr) return line.number;
    // libical takes some values it then loses on a copy ("STATUS:A:B" is
    // written "STATUS:"): a line must also read as its copy is written.
    icalproperty* copy = icalproperty_new_clone(property);
    icalproperty_free(property);
    char* written = icalproperty_as_ical_string_r(copy);
    icalproperty_free(copy);
    std::string again = written == nullptr ? "" : written;
    std::free(written);
    while (!again.empty() && (again.back() == '\n' || again.back() == '\r')) again.pop_back();
    icalproperty* reread = icalproperty_new_from_string(again.c_str());
    if (reread == nullptr) return line.number;
    icalproperty_free(reread);
  }
  return block.lines.front().number;
}

// Whether t is a whole day that exists (libical takes "20271340").
bool IsDay(const icaltimetype& t) {
  return t.is_date && t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 &&
         t.day >= 1 && t.day <= DaysInMonth(t.year, t.month);
}

// Whether vevent, as libical writes it, reads back without a fault.
bool ReadsBack(icalcomponent* vevent) {
  // A copy, as every write makes one (and a copy of some values loses them).
  IcalComponentPtr copy(icalcomponent_new_clone(vevent));
  char* written = icalcomponent_as_ical_string_r(copy.get());
  IcalComponentPtr again(icalparser_parse_string(written == nullptr ? "" : written));
  std::free(written);
  return again != nullptr && icalcomponent_count_errors(again.get()) == 0;
}

// The first line of block naming property name; its BEGIN line when none.
int LineOf(const Block& block, const std::string& name) {
  for (const LogicalLine& line : block.lines) {
    if (NameOf(line.text) == name) return line.number;
  }
  return block.lines.front().number;
}

std::optional<DateValue> DateOfText(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(4, 2));
  const int day = std::stoi(text.substr(6, 2));
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return EncodeDate(year, month, day);
}

std::string DateText(DateValue date) {
  const Ymd d = DecodeDate(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

icalproperty* RecordPropertyOf(icalcomponent* vevent) {
  for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(vevent, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    // Names are case-insensitive: each spelling is the record's.
    if (name != nullptr && ::strcasecmp(name, kRecordProperty) == 0) return p;
  }
  return nullptr;
}

// A TEXT value as written: its backslash escapes undone.
std::string Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' || next == 'N' ? '\n' : next;
  }
  return out;
}

// A property line's parameters (upper-case names) and its value, as
// written: the value starts at the first ':' outside quotes.
struct PropertyLine {
  std::map<std::string, std::string> parameters;
  std::string value;
};

PropertyLine SplitProperty(const std::string& line) {
  PropertyLine out;
  size_t i = line.find_first_of(";:");
  while (i < line.size() && line[i] == ';') {
    const size_t name_at = i + 1;
    size_t j = name_at;
    while (j < line.size() && line[j] != '=' && line[j] != ';' && line[j] != ':') ++j;
    std::string name = line.substr(name_at, j - name_at);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string value;
    if (j < line.size() && line[j] == '=') {
      ++j;
      bool quoted = false;
      while (j < line.size() && (quoted || (line[j] != ';' && line[j] != ':'))) {
        if (line[j] == '"') {
          quoted = !quoted;
        } else {
          value += line[j];
        }
        ++j;
      }
    }
    out.parameters[name] = value;
    i = j;
  }
  if (i < line.size()) out.value = line.substr(i + 1);
  return out;
}

const LogicalLine* FindLine(const Block& block, const std::string& name) {
  for (const LogicalLine& line : block.lines) {
    if (NameOf(line.text) == name) return &line;
  }
  return nullptr;
}

std::string UidOf(const Block& block) {
  const LogicalLine* line = FindLine(block, "UID");
  return line == nullptr ? "" : Unescaped(SplitProperty(line->text).value);
}

// The record a master's block names on its kRecordProperty line, read from
// the line as written, so that reading the entries alone (SidecarEntries)
// and the whole file (ParseSidecar) read them alike.
RuleRecord RecordOfBlock(const Block& block, const std::string& path, const std::string& uid) {
  const LogicalLine* line = FindLine(block, kRecordProperty);
  if (line == nullptr) {
    throw Damaged(path, block.lines.front().number,
                  "the repeating event " + uid + " does not say which event is its own (" +
                      kRecordProperty + ")");
  }
  for (const LogicalLine& other : block.lines) {
    if (&other != line && NameOf(other.text) == kRecordProperty) {
      throw Damaged(path, other.number,
                    std::string("a second ") + kRecordProperty + " in one repeating event");
    }
  }
  const PropertyLine property = SplitProperty(line->text);
  RuleRecord record;
  const auto due = property.parameters.find(kDueParameter);
  const std::optional<DateValue> date =
      due == property.parameters.end() ? std::nullopt : DateOfText(due->second);
  if (!date) {
    throw Damaged(path, line->number,
                  std::string("the event's date (") + kDueParameter + ") does not read as a day");
  }
  record.due_date = *date;
  const auto warn = property.parameters.find(kWarnParameter);
  char* end = nullptr;
  const long days =
      warn == property.parameters.end() ? 0 : std::strtol(warn->second.c_str(), &end, 10);
  if (warn == property.parameters.end() || warn->second.empty() || *end != '\0' || days < 0 ||
      days > 1000000) {
    throw Damaged(path, line->number,
                  std::string("the event's warning days (") + kWarnParameter + ") do not read");
  }
  record.warn_days = static_cast<int32_t>(days);
  // In quotes, as written, since a reader trims the spaces around a value.
  const std::string quoted = Unescaped(property.value);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    throw Damaged(path, line->number, "the event's message is not in quotes");
  }
  record.message = quoted.substr(1, quoted.size() - 2);
  // A record's message is one line of the event file.
  if (record.message.find_first_of("\r\n") != std::string::npos) {
    throw Damaged(path, line->number, "the event's message holds a line break");
  }
  return record;
}

// Each VEVENT of the calendar the text holds, checked line by line.
std::vector<Block> VeventBlocks(std::vector<LogicalLine> lines, const std::string& path) {
  if (lines.empty()) throw Damaged(path, 1, "the file holds no calendar");
  if (NameOf(lines.front().text) != "BEGIN" || ValueAfterColon(lines.front().text) != "VCALENDAR") {
    throw Damaged(path, lines.front().number, "the file does not start with BEGIN:VCALENDAR");
  }
  std::vector<Block> blocks;
  std::vector<std::string> open;
  const int first = lines.front().number;
  const int last = lines.back().number;
  for (LogicalLine& line : lines) {
    const std::string name = NameOf(line.text);
    if (name.empty()) throw Damaged(path, line.number, "the line does not read as iCalendar");
    // iCalendar allows no control character but the tab, and its text is
    // UTF-8: libical writes anything else otherwise than it read it.
    for (const char c : line.text) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        throw Damaged(path, line.number, "the line holds a control character");
      }
    }
    if (!IsUtf8(line.text)) throw Damaged(path, line.number, "the line is not UTF-8");
    // The escapes iCalendar's text knows; libical reads any other its own way.
    for (size_t i = line.text.find('\\'); i != std::string::npos; i = line.text.find('\\', i + 2)) {
      if (i + 1 == line.text.size() ||
          std::string_view("\\;,nN").find(line.text[i + 1]) == std::string_view::npos) {
        throw Damaged(path, line.number, "the line holds a backslash that escapes nothing");
      }
    }
    if (open.empty() && line.number != first) {
      throw Damaged(path, line.number, "the line lies after the calendar's end");
    }
    if (name == "BEGIN") {
      const std::string component = ValueAfterColon(line.text);
      if (open.size() == 1) {
        if (component != "VEVENT") {
          throw Damaged(path, line.number, "a " + component + " where only events belong");
        }
        blocks.emplace_back();
      }
      open.push_back(component);
    } else if (name == "END") {
      const std::string component = ValueAfterColon(line.text);
      if (open.empty() || open.back() != component) {
        throw Damaged(path, line.number, "END:" + component + " closes nothing that is open");
      }
      open.pop_back();
      if (open.size() == 1) {
        blocks.back().lines.push_back(std::move(line));
        continue;
      }
    }
    if (open.size() >= 2) blocks.back().lines.push_back(std::move(line));
  }
  if (!open.empty()) {
    throw Damaged(path, last, "the file ends before END:" + open.back());
  }
  return blocks;
}

}  // namespace

std::string RuleSeries::Uid() const {
  const char* uid = icalcomponent_get_uid(master.get());
  return uid == nullptr ? "" : uid;
}

RuleSeries RuleSeries::Clone() const {
  RuleSeries copy;
  copy.master.reset(icalcomponent_new_clone(master.get()));
  for (const IcalComponentPtr& o : overrides)
    copy.overrides.emplace_back(icalcomponent_new_clone(o.get()));
  copy.record = record;
  return copy;
}

std::string SidecarPath(const std::string& event_path) { return event_path + ".ics"; }

SidecarEntry::SidecarEntry() : vevents_(std::make_shared<Vevents>()) {}

std::vector<SidecarEntry> SidecarEntries(std::string_view text, const std::string& path) {
  RefuseZeroByte(text, path);
  std::vector<SidecarEntry> entries;
  std::map<std::string, size_t> by_uid;
  std::vector<std::pair<std::string, Block>> overrides;
  for (Block& block : VeventBlocks(LogicalLines(text), path)) {
    const std::string uid = UidOf(block);
    if (uid.empty()) throw Damaged(path, block.lines.front().number, "the event has no UID");
    if (FindLine(block, "RECURRENCE-ID") != nullptr) {
      overrides.emplace_back(uid, std::move(block));
      continue;
    }
    if (!by_uid.emplace(uid, entries.size()).second) {
      throw Damaged(path, FindLine(block, "UID")->number,
                    "a second repeating event with the UID " + uid);
    }
    SidecarEntry entry;
    entry.uid = uid;
    entry.record = RecordOfBlock(block, path, uid);
    entry.vevents_->blocks.push_back(std::move(block));
    entries.push_back(std::move(entry));
  }
  for (auto& [uid, block] : overrides) {
    const auto it = by_uid.find(uid);
    if (it == by_uid.end()) {
      throw Damaged(path, FindLine(block, "RECURRENCE-ID")->number,
                    "an occurrence of a repeating event the file does not hold (" + uid + ")");
    }
    entries[it->second].vevents_->blocks.push_back(std::move(block));
  }
  for (SidecarEntry& entry : entries) {
    for (const Block& block : entry.vevents_->blocks) {
      entry.text.append(text.substr(block.lines.front().begin,
                                    block.lines.back().end - block.lines.front().begin));
      // The file's last line may lack its line break; the entry's may not.
      if (entry.text.back() != '\n') entry.text += "\r\n";
    }
  }
  return entries;
}

RuleSeries ReadEntry(const SidecarEntry& entry, const std::string& path) {
  icalerror_set_errors_are_fatal(0);
  RuleSeries series;
  series.record = entry.record;
  for (const Block& block : entry.vevents_->blocks) {
    std::string joined;
    for (const LogicalLine& line : block.lines) joined += line.text + "\r\n";
    IcalComponentPtr vevent(icalparser_parse_string(joined.c_str()));
    const int begin = block.lines.front().number;
    if (vevent == nullptr || icalcomponent_isa(vevent.get()) != ICAL_VEVENT_COMPONENT ||
        icalcomponent_count_errors(vevent.get()) > 0 || !ReadsBack(vevent.get())) {
      throw Damaged(path, FaultyLine(block), "the line does not read as iCalendar");
    }
    icalproperty* start = icalcomponent_get_first_property(vevent.get(), ICAL_DTSTART_PROPERTY);
    if (start == nullptr) throw Damaged(path, begin, "the event has no start (DTSTART)");
    if (!IsDay(icalproperty_get_dtstart(start))) {
      throw Damaged(path, LineOf(block, "DTSTART"), "the event's start (DTSTART) is not a day");
    }
    icalproperty* id = icalcomponent_get_first_property(vevent.get(), ICAL_RECURRENCEID_PROPERTY);
    if (id != nullptr) {
      if (!IsDay(icalproperty_get_recurrenceid(id))) {
        throw Damaged(path, LineOf(block, "RECURRENCE-ID"),
                      "the occurrence (RECURRENCE-ID) is not a day");
      }
      series.overrides.push_back(std::move(vevent));
      continue;
    }
    if (icalproperty* rule = icalcomponent_get_first_property(vevent.get(), ICAL_RRULE_PROPERTY)) {
      // Each day would come many times over: a whole-day series repeats
      // daily at most.
      const icalrecurrencetype_frequency freq = icalproperty_get_rrule(rule).freq;
      if (freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE ||
          freq == ICAL_HOURLY_RECURRENCE) {
        throw Damaged(path, LineOf(block, "RRULE"),
                      "the repeat rule (RRULE) repeats within a day, which an event of whole "
                      "days cannot");
      }
    }
    // The record is the sidecar's own, not the event's.
    while (icalproperty* record = RecordPropertyOf(vevent.get())) {
      icalcomponent_remove_property(vevent.get(), record);
      icalproperty_free(record);
    }
    series.master = std::move(vevent);
  }
  return series;
}

std::vector<RuleSeries> ParseSidecar(std::string_view text, const std::string& path) {
  std::vector<RuleSeries> series;
  for (const SidecarEntry& entry : SidecarEntries(text, path)) {
    series.push_back(ReadEntry(entry, path));
  }
  return series;
}

std::string SeriesText(const RuleSeries& series) {
  IcalComponentPtr calendar = NewIcsCalendar();
  const size_t head = IcsText(calendar.get()).size() - std::strlen(kCalendarEnd);
  icalcomponent* master = icalcomponent_new_clone(series.master.get());
  icalproperty* record = icalproperty_new_x(("\"" + series.record.message + "\"").c_str());
  icalproperty_set_x_name(record, kRecordProperty);
  icalparameter* due = icalparameter_new_x(DateText(series.record.due_date).c_str());
  icalparameter_set_xname(due, kDueParameter);
  icalproperty_add_parameter(record, due);
  icalparameter* warn = icalparameter_new_x(std::to_string(series.record.warn_days).c_str());
  icalparameter_set_xname(warn, kWarnParameter);
  icalproperty_add_parameter(record, warn);
  icalcomponent_add_property(master, record);
  icalcomponent_add_component(calendar.get(), master);
  for (const IcalComponentPtr& o : series.overrides) {
    icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(o.get()));
  }
  const std::string text = IcsText(calendar.get());
  return text.substr(head, text.size() - head - std::strlen(kCalendarEnd));
}

std::string SidecarTextOfEntries(const std::vector<std::string>& entries) {
  std::string text = IcsText(NewIcsCalendar().get());
  text.resize(text.size() - std::strlen(kCalendarEnd));
  for (const std::string& entry : entries) text += entry;
  return text + kCalendarEnd;
}

std::string SidecarText(const std::vector<RuleSeries>& series) {
  std::vector<std::string> entries;
  for (const RuleSeries& one : series) entries.push_back(SeriesText(one));
  return SidecarTextOfEntries(entries);
}

std::optional<std::string> ReadSidecarText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error_number = errno;
    if (error_number == ENOENT) return std::nullopt;
    throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen, error_number)
        .AtPath(path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    throw Error(FormatMessage("Cannot open file %s", path), Error::Kind::kCannotOpen, EIO)
        .AtPath(path);
  }
  return bytes.str();
}

std::vector<RuleSeries> ReadSidecar(const std::string& path) {
  const std::optional<std::string> text = ReadSidecarText(path);
  if (!text) return {};
  return ParseSidecar(*text, path);
}

void WriteSidecarEntries(const std::string& path, const std::vector<std::string>& entries) {
  if (entries.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw Error(FormatMessage("Cannot create file %s", path), Error::Kind::kCannotCreate, errno)
          .AtPath(path);
    }
    return;
  }
  WriteFileAtomically(path, SidecarTextOfEntries(entries));
}

void WriteSidecar(const std::string& path, const std::vector<RuleSeries>& series) {
  std::vector<std::string> entries;
  for (const RuleSeries& one : series) entries.push_back(SeriesText(one));
  WriteSidecarEntries(path, entries);
}

}  // namespace brimday
