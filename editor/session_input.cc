// The dialog's input read into a change of the session, each field checked
// as the companion checks it, and the preview of the notice it would make.
#include "editor/editor_session.h"

#include <algorithm>

#include "events/past_dates.h"
#include "events/preview.h"
#include "events/validation.h"

namespace brimday::editor {

namespace {

// A field's refusal: thrown, or noted in noted (when not null).
void Refuse(const Error& e, std::string* noted) {
  if (noted == nullptr) throw e;
  *noted = e.what();
}

}  // namespace

EditorSession::Fields EditorSession::FieldsFor(const EventInput& input, const Chosen* chosen,
                                               FieldProblems* problems) const {
  const EventInput* shown = chosen != nullptr ? &chosen->shown : nullptr;
  Fields fields;
  EventChange& change = fields.change;
  const std::optional<EventKind> kind = OneKind(input.kinds);
  if (shown == nullptr || input.kinds != shown->kinds) {
    if (kind) {
      change.kind = *kind;
    } else {
      Refuse(Error("Choose how the event repeats", Error::Kind::kInvalidInput),
             problems ? &problems->kind : nullptr);
    }
  }
  // A stored date the check cannot read (written under another language,
  // say) is mended by typing it again as it stands, once it reads as typed.
  const bool retyped_unread = chosen != nullptr && !chosen->stored_due &&
                              input.date == shown->date && ReadDateText(input.date).has_value();
  if (shown == nullptr || input.date != shown->date || retyped_unread) {
    try {
      // The same words and rules as the companion: "tomorrow", "+3", "fri"...
      const DateValue entered = ReadDueDateWords(input.date, words_, Today());
      const DateValue today = Today();
      // The stored day typed anew keeps its line, also when past: an overdue
      // event stays overdue until the check shows it.
      const bool stored_day = chosen != nullptr && chosen->stored_due == entered;
      DateValue due = entered;
      if (!stored_day && entered < today) {
        if (!kind || *kind == EventKind::kOnce) {
          throw Error(kind ? "That day has passed: a one-off event needs a date from today on"
                           : "That day has passed: choose how the event repeats to store it at "
                             "its next occurrence",
                      Error::Kind::kInvalidInput);
        }
        // The first occurrence on or after today, keeping the entered day
        // (and month), clamped to a shorter month's last day as the check
        // does.
        due = OccurrenceOnOrAfter(entered, *kind, today);
        fields.moved_from = entered;
      }
      fields.due = due;
      if (!stored_day) change.due_date = due;
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->date : nullptr);
    }
  }
  if (shown == nullptr || input.warn_days != shown->warn_days) {
    try {
      change.warn_days = ReadWarnDays(input.warn_days);
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->warn : nullptr);
    }
  }
  if (shown == nullptr || input.message != shown->message) {
    try {
      CheckMessage(input.message);
      change.message = input.message;
    } catch (const Error& e) {
      Refuse(e, problems ? &problems->message : nullptr);
    }
  }
  if (shown == nullptr || input.acknowledged != shown->acknowledged) {
    change.acknowledged = input.acknowledged;
  }
  return fields;
}

std::string EditorSession::MovedNote(const Fields& fields) const {
  if (!fields.moved_from) return "";
  return "The date had passed: stored at its next occurrence, " +
         dates_.Format(fields.due) + " (from " +
         dates_.Format(*fields.moved_from) + ")";
}

std::optional<std::string> EditorSession::MonthNote(const EventInput& input,
                                                    const Fields& fields,
                                                    const Chosen* chosen) const {
  const std::optional<EventKind> kind = OneKind(input.kinds);
  const std::optional<DateValue> due =
      fields.change.due_date ? fields.change.due_date
                             : chosen != nullptr ? chosen->stored_due : std::nullopt;
  if (!kind || !due) return std::nullopt;
  return ShortMonthNote(fields.moved_from.value_or(*due), *due, *kind);
}

InputPreview EditorSession::Preview(const EventInput& input, const Chosen* chosen) const {
  if (IsRuleInput(input)) return RulePreview(input, chosen);
  InputPreview preview;
  preview.notice = input.message;
  FieldProblems problems;
  const Fields fields = FieldsFor(input, chosen, &problems);
  preview.remark = problems.date;
  preview.date_problem = !problems.date.empty();
  preview.kind_remark = problems.kind;
  preview.warn_remark = problems.warn;
  preview.message_remark = problems.message;
  preview.acceptable = problems.NoneRefused();
  // No notice without a date and a kind; an empty message is shown as the
  // notice will show it once typed.
  if (!problems.date.empty() || !problems.kind.empty() ||
      (!problems.message.empty() && !input.message.empty())) {
    return preview;
  }
  if (fields.moved_from) {
    preview.remark = "A past date: it will be stored at its next occurrence, " +
                     dates_.Format(fields.due);
  }
  // What the record would hold: a field left as shown (or refused), what it
  // holds now.
  const std::optional<DateValue> due =
      fields.change.due_date ? fields.change.due_date : chosen->stored_due;
  std::optional<int32_t> warn = fields.change.warn_days;
  if (!warn) warn = chosen != nullptr ? chosen->stored_warn : 0;
  constexpr char kKept[] = "; kept as it is, the check stops at this event";
  if (!due) {
    preview.remark = chosen->date_problem + kKept;
    return preview;
  }
  if (!warn) {
    if (preview.warn_remark.empty()) preview.warn_remark = chosen->warn_problem + kKept;
    return preview;
  }
  Event event;
  event.due_date = *due;
  event.warn_days = *warn;
  event.message = input.message;
  event.flags = RecordFlags{input.kinds};
  event.flags.acknowledged = input.acknowledged;
  if (input.kinds == KindFlags{}) {
    preview.kind_remark = "No kind is chosen: no check will show this event";
  } else if (preview.remark.empty()) {
    if (auto note = MonthNote(input, fields, chosen)) preview.remark = *note;
  }
  PreviewNotice(event, preview);
  return preview;
}

void EditorSession::PreviewNotice(const Event& event, InputPreview& preview) const {
  const DateValue today = Today();
  // The first day of its reminders (for negative warning days, the day after
  // its date), or today; an acknowledged event is quiet until its own day.
  const DateValue first =
      event.warn_days >= 0 ? event.due_date - event.warn_days : event.due_date + 1;
  std::vector<DateValue> days = {std::max(today, first)};
  if (event.flags.acknowledged && event.due_date > days.front()) days.push_back(event.due_date);
  for (const DateValue day : days) {
    // Negative warning days on the calendar's last day: its first reminder
    // day would come after it, so no check ever shows the event.
    if (day > EncodeDate(9999, 12, 31)) {
      preview.remark =
          "No check will show this event: its first reminder day would lie past the year 9999";
      return;
    }
    std::vector<Notice> notices;
    try {
      notices = NoticesOn(event, DecodeDate(day), options_.settings);
    } catch (const Error& e) {
      // The event can be stored; the check of that day stops at it, as it
      // would for the same record written by any other means. Moving a
      // repeating event on past the calendar's last year is what stops it.
      const bool past_the_calendar = !event.flags.single && DecodeDate(event.due_date).year == 9999;
      const std::string why =
          past_the_calendar ? "its next date would lie past the year 9999" : std::string(e.what());
      preview.remark = "The check of " + dates_.Format(day) + " will stop at this event: " + why;
      return;
    }
    if (notices.empty()) continue;
    preview.notice = notices.front().text;
    preview.notice_due_today = notices.front().due_today;
    preview.notice_day = day == today       ? "Shown today"
                         : day == today + 1 ? "Shown tomorrow, " + dates_.Format(day)
                                            : "Shown on " + dates_.Format(day);
    return;
  }
}

}  // namespace brimday::editor
