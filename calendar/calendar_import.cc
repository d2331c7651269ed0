#include "calendar/calendar_import.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "calendar/ics_file.h"
#include "calendar/vcard.h"
#include "events/event_key.h"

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
    return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".vcf") || ends(".vcard");
}

std::vector<ImportItem> ReadCalendarFile(std::string_view text, const std::string& source,
                                         const ImportOptions& options) {
  return IsVcardName(source) ? ReadVcf(text, source, options) : ReadIcs(text, source, options);
}

void MarkAlreadyThere(std::vector<ImportItem>& items, const std::vector<Event>& existing) {
  std::set<EventKey> held = HeldKeys(existing);
  for (ImportItem& item : items) {
    if (item.outcome != Outcome::kAdd) continue;
    if (!held.insert(EventKey{*item.kind, *item.due_date, item.message}).second) {
      item.outcome = Outcome::kAlreadyThere;
    }
  }
}

void AddItems(EventStore& store, std::vector<ImportItem>& items, const std::vector<bool>& chosen) {
  std::vector<EventChange> changes;
  std::vector<size_t> which;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].outcome != Outcome::kAdd) continue;
    if (!chosen.empty() && (i >= chosen.size() || !chosen[i])) continue;
    changes.push_back(items[i].Change());
    which.push_back(i);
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
    auto it = std::find_if(tallies.begin(), tallies.end(),
                           [&](const Tally& t) { return t.text == key; });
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
  row.what = item.outcome == Outcome::kAdd           ? "add"
             : item.outcome == Outcome::kAlreadyThere ? "already there"
             : item.outcome == Outcome::kNote         ? "note"
                                                      : "skip";
  row.date = item.due_date ? dates.Format(*item.due_date) : "-";
  const bool event = item.outcome == Outcome::kAdd || item.outcome == Outcome::kAlreadyThere;
  row.repeats = event && item.kind ? KindText(FlagsOf(*item.kind)) : "-";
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
