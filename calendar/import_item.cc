#include "calendar/import_item.h"

#include <utility>

namespace brimday {

EventChange ImportItem::Change() const {
  EventChange change;
  change.due_date = due_date;
  change.warn_days = warn_days;
  change.kind = kind;
  change.message = message;
  change.acknowledged = acknowledged;
  return change;
}

ImportItem Skipped(std::string source, std::string message, std::optional<DateValue> date,
                   std::string reason, std::string reason_kind) {
  ImportItem item;
  item.outcome = ImportItem::Outcome::kSkip;
  item.source = std::move(source);
  item.message = std::move(message);
  item.due_date = date;
  item.note = std::move(reason);
  item.reason_kind = std::move(reason_kind);
  return item;
}

ImportItem FileNote(std::string source, std::string note) {
  ImportItem item;
  item.outcome = ImportItem::Outcome::kNote;
  item.source = std::move(source);
  item.note = std::move(note);
  return item;
}

}  // namespace brimday
