#ifndef BRIMDAY_CALENDAR_IMPORT_ITEM_H_
#define BRIMDAY_CALENDAR_IMPORT_ITEM_H_

// One date found in a calendar or an address book, and what an import does
// with it: what every reader hands on to the import and its table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "eventfile/text_forms.h"
#include "events/event.h"
#include "events/event_store.h"

namespace brimday {

struct RuleSeries;  // calendar/repeat_sidecar.h

// What an import is told besides the text.
struct ImportOptions {
  // Today: what is past, and where a repeating event from the past goes.
  DateValue today = 0;
  // How the file writes dates; a due date must read back as itself.
  DateSettings settings;
  // Warning days of an event whose calendar entry has no whole-day alarm
  // (and of every birthday and anniversary).
  int32_t warn_days = 0;
  // The message of a birthday and of an anniversary from an address book;
  // "{name}" stands for the contact's name.
  std::string birthday_message = "{name}'s birthday";
  std::string anniversary_message = "{name}'s anniversary";
  // Whether an event no record can repeat as becomes a series of the
  // sidecar (ImportItem::series); false skips it with the reason no record
  // can hold it, for a reader that has nowhere to keep a series.
  bool keep_series = true;
};

// One entry of a calendar or one date of a contact.
struct ImportItem {
  enum class Outcome {
    kAdd,           // an event to add
    kAlreadyThere,  // the file already holds the same event
    kSkip,          // cannot be kept as an event (reason says why)
    kNote,          // no entry: what a person should know of the file (note says it)
  };
  Outcome outcome = Outcome::kAdd;
  // Where it was found, as a person finds it again: "contacts.vcf:12", or
  // the file's name for a calendar (whose reader knows no lines).
  std::string source;
  // The event's fields. For a skipped item: what could be read of them
  // (the message as the entry has it, its date when it has one).
  std::string message;
  std::optional<DateValue> due_date;
  std::optional<EventKind> kind;
  int32_t warn_days = 0;
  bool acknowledged = false;
  // kSkip: why, in a few words that group alike ("every 2 weeks",
  // "ended 2019"). kAdd: how the date was placed, or empty ("next after
  // 02/03/1980", "the last of its series").
  std::string note;
  // kSkip: the kind of reason that the import's closing line counts alike
  // reasons under ("ends on a date" for "ends 03/08/2025"); empty when the
  // reason is a kind of its own.
  std::string reason_kind;
  // kAdd and kAlreadyThere: an event that repeats as no record can (every
  // 2 weeks, the third Monday, until a date, a day left out...). Its whole
  // description goes to the sidecar beside the event file (repeat_sidecar.h,
  // its record set on adding); the fields above are its record, a one-off
  // at its next occurrence on or after the reading day. Null for every other
  // item, which is a record of its kind alone.
  std::shared_ptr<const RuleSeries> series;
  // With series: the rule in words (RepeatWords), the Repeats of its row.
  std::string repeats;

  // The event to add (for kAdd and kAlreadyThere).
  EventChange Change() const;
};

// Why a file's last entry is skipped, or what a note of a file says, when
// the file ends before its calendar does (a download cut short).
inline constexpr char kEndsEarly[] = "the file ends early";

// A note about the file source: no entry, only what it says.
ImportItem FileNote(std::string source, std::string note);

// A skipped item with reason, of reason_kind (ImportItem::reason_kind).
ImportItem Skipped(std::string source, std::string message, std::optional<DateValue> date,
                   std::string reason, std::string reason_kind = "");

// The kinds of reason the readers give.
inline constexpr char kEndsOnADate[] = "ends on a date";
inline constexpr char kEnded[] = "ended";
inline constexpr char kLeavesOutADate[] = "leaves out a date";
inline constexpr char kRuleNotKept[] = "a repeat rule Brimday cannot keep";
inline constexpr char kRuleNotRead[] = "a repeat rule that cannot be read";

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_IMPORT_ITEM_H_
