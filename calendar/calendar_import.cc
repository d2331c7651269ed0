#include "calendar/calendar_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "calendar/ics_file.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/vcard.h"
#include "eventfile/event_file.h"
#include "events/event_index.h"
#include "events/event_key.h"
#include "events/record_lines.h"

namespace brimday {

namespace {

using Outcome = ImportItem::Outcome;

// The most distinct reasons the summary names.
constexpr size_t kMaxReasons = 10;

// A message as one line of a table or a list: a skipped one may hold line
// breaks (CRLF, LF or CR), each shown as a space.
std::string OneLine(const std::string& message) {
  std::string line;
  line.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  return line;
}

}  // namespace

bool IsVcardName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto ends = [&lower](const std::string& tail) {
    return lower.size() >= tail.size() &&
           lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".vcf") || ends(".vcard");
}

std::vector<ImportItem> ReadCalendarFile(std::string_view text, const std::string& source,
                                         const ImportOptions& options) {
  return IsVcardName(source) ? ReadVcf(text, source, options) : ReadIcs(text, source, options);
}

void MarkAlreadyThere(std::vector<ImportItem>& items, const std::vector<Event>& existing,
                      const std::set<std::string>& series_uids) {
  std::set<EventKey> held = HeldKeys(existing);
  std::set<std::string> uids = series_uids;
  for (ImportItem& item : items) {
    if (item.outcome != Outcome::kAdd) continue;
    const bool series_there = item.series != nullptr && !uids.insert(item.series->Uid()).second;
    if (!held.insert(EventKey{*item.kind, *item.due_date, item.message}).second || series_there) {
      item.outcome = Outcome::kAlreadyThere;
    }
  }
}

std::set<std::string> SeriesUids(const std::string& event_path) {
  const std::string path = SidecarPath(event_path);
  std::set<std::string> uids;
  const std::optional<std::string> text = ReadSidecarText(path);
  if (!text) return uids;
  for (const SidecarEntry& entry : SidecarEntries(*text, path)) uids.insert(entry.uid);
  return uids;
}

namespace {

// AddItems with series among the items at which: the records and the
// sidecar written under the event file's one lock.
void AddWithSeries(EventStore& store, std::vector<ImportItem>& items,
                   const std::vector<size_t>& which) {
  const std::string& path = store.path();
  const int year = store.CurrentYear();
  // Every record checked before anything is read or written.
  std::vector<std::vector<std::string>> records;
  for (size_t i : which) {
    records.push_back(internal::NewRecord(items[i].Change(), store.settings(), year));
  }
  const bool created = !EventFileExists(path);
  EventFileOptions options;
  options.lock_wait_seconds = store.lock_wait_seconds();
  EventFile file(path, EventFile::IfMissing::kCreate, options);
  // A file this call created, still empty, goes again when nothing is added.
  const auto take_back = [&] {
    struct stat st;
    if (created && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      ::unlink(path.c_str());
    }
  };
  try {
    WorkingCopy copy;
    file.Load(copy);
    const WorkingCopy before = copy;
    const std::string sidecar = SidecarPath(path);
    const std::optional<std::string> text = ReadSidecarText(sidecar);
    const std::vector<SidecarEntry> entries =
        text ? SidecarEntries(*text, sidecar) : std::vector<SidecarEntry>{};
    std::set<std::string> uids;
    for (const SidecarEntry& e : entries) uids.insert(e.uid);
    std::set<EventKey> held = HeldKeys(ReadEvents(copy, store.settings(), year));
    std::vector<std::string> lines, added_series;
    std::vector<bool> added(which.size(), false);
    for (size_t k = 0; k < which.size(); ++k) {
      const ImportItem& item = items[which[k]];
      if (item.series != nullptr && !uids.insert(item.series->Uid()).second) continue;
      if (!held.insert(EventKey{*item.kind, *item.due_date, item.message}).second) continue;
      lines.insert(lines.end(), records[k].begin(), records[k].end());
      added[k] = true;
      if (item.series != nullptr) {
        RuleSeries series = item.series->Clone();
        series.record = RuleRecord{*item.due_date, item.warn_days, item.message};
        added_series.push_back(SeriesText(series));
      }
    }
    for (size_t k = 0; k < which.size(); ++k) {
      if (!added[k]) items[which[k]].outcome = Outcome::kAlreadyThere;
    }
    if (lines.empty()) {
      take_back();
      return;
    }
    copy.AppendLines(lines);
    file.Save(copy);
    if (added_series.empty()) return;
    std::vector<std::string> all;
    for (const SidecarEntry& e : entries) all.push_back(e.text);
    all.insert(all.end(), added_series.begin(), added_series.end());
    try {
      WriteSidecarEntries(sidecar, all);
    } catch (const Error&) {
      // Records of series the sidecar does not hold would be one-offs that
      // pass for the events: the file goes back to what it held.
      WorkingCopy old = before;
      file.Save(old);
      for (size_t k = 0; k < which.size(); ++k) {
        if (added[k]) items[which[k]].outcome = Outcome::kAdd;
      }
      throw;
    }
  } catch (...) {
    take_back();
    throw;
  }
}

}  // namespace

void AddItems(EventStore& store, std::vector<ImportItem>& items, const std::vector<bool>& chosen) {
  std::vector<EventChange> changes;
  std::vector<size_t> which;
  bool series = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].outcome != Outcome::kAdd) continue;
    if (!chosen.empty() && (i >= chosen.size() || !chosen[i])) continue;
    changes.push_back(items[i].Change());
    which.push_back(i);
    series = series || items[i].series != nullptr;
  }
  if (series) {
    AddWithSeries(store, items, which);
    return;
  }
  const std::vector<bool> added = store.AddNew(changes);
  for (size_t k = 0; k < which.size(); ++k) {
    if (!added[k]) items[which[k]].outcome = Outcome::kAlreadyThere;
  }
}

std::string ImportSummary(const std::vector<ImportItem>& items, bool dry_run) {
  size_t add = 0, there = 0, skipped = 0;
  // Each reason, and each kind of reason, in the order first met.
  struct Tally {
    std::string text;
    std::vector<std::string> reasons;
    size_t count = 0;
  };
  std::vector<Tally> reasons, kinds;
  const auto count = [](std::vector<Tally>& tallies, const std::string& key,
                        const std::string& reason) {
    auto it =
        std::find_if(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.text == key; });
    if (it == tallies.end()) it = tallies.insert(tallies.end(), Tally{key, {}, 0});
    if (std::find(it->reasons.begin(), it->reasons.end(), reason) == it->reasons.end()) {
      it->reasons.push_back(reason);
    }
    ++it->count;
  };
  for (const ImportItem& item : items) {
    switch (item.outcome) {
      case Outcome::kAdd:
        ++add;
        break;
      case Outcome::kAlreadyThere:
        ++there;
        break;
      case Outcome::kSkip:
        ++skipped;
        count(reasons, item.note, item.note);
        // A reason of no kind is a kind of its own.
        count(kinds, item.reason_kind.empty() ? item.note : item.reason_kind, item.note);
        break;
      case Outcome::kNote:
        break;
    }
  }
  // The reasons themselves where they fit, else their kinds, a kind of one
  // reason shown as that reason.
  std::vector<Tally>& shown = reasons.size() <= kMaxReasons ? reasons : kinds;
  std::string text = (dry_run ? "would add " : "added ") + std::to_string(add) +
                     ", already there " + std::to_string(there) + ", skipped " +
                     std::to_string(skipped);
  if (!shown.empty()) {
    text += " (";
    for (size_t i = 0; i < shown.size() && i < kMaxReasons; ++i) {
      if (i > 0) text += "; ";
      text += shown[i].reasons.size() == 1 ? shown[i].reasons[0] : shown[i].text;
      if (shown[i].count > 1) text += ": " + std::to_string(shown[i].count);
    }
    if (shown.size() > kMaxReasons) {
      const size_t more = shown.size() - kMaxReasons;
      text += "; " + std::to_string(more) + (more == 1 ? " other reason" : " other reasons");
    }
    text += ")";
  }
  for (const ImportItem& item : items) {
    if (item.outcome == Outcome::kNote) text += "; " + item.source + ": " + item.note;
  }
  return text;
}

ImportRow ImportRowOf(const ImportItem& item, const ShortDateFormatter& dates) {
  ImportRow row;
  row.what = item.outcome == Outcome::kAdd            ? "add"
             : item.outcome == Outcome::kAlreadyThere ? "already there"
             : item.outcome == Outcome::kNote         ? "note"
                                                      : "skip";
  row.date = item.due_date ? dates.Format(*item.due_date) : "-";
  const bool event = item.outcome == Outcome::kAdd || item.outcome == Outcome::kAlreadyThere;
  row.repeats = !event                   ? "-"
                : item.series != nullptr ? item.repeats
                : item.kind              ? std::string(KindText(FlagsOf(*item.kind)))
                                         : "-";
  row.warn = event ? std::to_string(item.warn_days) : "-";
  row.message = OneLine(item.message);
  row.note = item.note;
  if (event && item.acknowledged) row.note += row.note.empty() ? "acknowledged" : "; acknowledged";
  return row;
}

ImportRow ImportHeadings() { return {"What", "Date", "Repeats", "Warn", "Message", "Note"}; }

std::string SkippedLine(const ImportItem& item, const ShortDateFormatter& dates) {
  std::string line = item.source + ": skipped \"" + OneLine(item.message) + "\"";
  if (item.due_date) line += " (" + dates.Format(*item.due_date) + ")";
  return line + ": " + item.note;
}

}  // namespace brimday
