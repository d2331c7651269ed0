// The cards' birthdays and anniversaries as yearly events to add, or
// skipped with their reason.
#include "calendar/vcard.h"

#include "calendar/text_encoding.h"
#include "eventfile/error.h"
#include "events/past_dates.h"
#include "events/validation.h"

namespace brimday {

namespace {

std::string Shortened(const std::string& value) {
  constexpr size_t kMaxQuoted = 32;
  if (value.size() <= kMaxQuoted) return value;
  return value.substr(0, Utf8Prefix(value, kMaxQuoted)) + "...";
}

std::string Replace(std::string form, const std::string& name) {
  const std::string key = "{name}";
  for (size_t at = form.find(key); at != std::string::npos; at = form.find(key, at + name.size())) {
    form.replace(at, key.size(), name);
  }
  return form;
}

}  // namespace

std::vector<ImportItem> ReadVcf(std::string_view bytes, const std::string& source,
                                const ImportOptions& options) {
  std::string storage;
  const FileText file = UnicodeText(bytes, storage);
  if (file.text.find('\0') != std::string_view::npos) {
    throw Error(source + " holds a zero byte; it is not a vCard file", Error::Kind::kInvalidInput);
  }
  const std::vector<Vcard> cards = ReadVcards(file);
  if (cards.empty()) {
    throw Error(source + " holds no contact (BEGIN:VCARD); is it a vCard file?",
                Error::Kind::kInvalidInput);
  }
  std::vector<ImportItem> items;
  for (const Vcard& card : cards) {
    for (const VcardDate& date : card.dates) {
      const bool birthday = date.what == VcardDate::What::kBirthday;
      const std::string where = source + ":" + std::to_string(date.line);
      std::string message =
          Replace(birthday ? options.birthday_message : options.anniversary_message, card.name);
      if (card.name.empty()) {
        items.push_back(Skipped(where, message, std::nullopt, "a contact without a name"));
        continue;
      }
      if (!date.date) {
        items.push_back(Skipped(where, message, std::nullopt,
                                std::string(birthday ? "birthday" : "anniversary") + " '" +
                                    Shortened(date.value) + "' is no date"));
        continue;
      }
      const Ymd& d = *date.date;
      ImportItem item;
      item.source = where;
      item.message = message;
      item.kind = EventKind::kYearly;
      item.warn_days = options.warn_days;
      try {
        // A date without a year starts from a leap year's, so that 29
        // February is one; the next occurrence is what counts.
        int year = d.year;
        if (year == 0) {
          for (year = DecodeDate(options.today).year; !IsLeapYear(year);) --year;
        }
        const DateValue from = EncodeDate(year, d.month, d.day);
        try {
          item.due_date = YearlyOnOrAfter(from, options.today);
        } catch (const Error&) {
          throw Error("comes round again only after the year 9999");
        }
        CheckMessage(message);
        CheckDueDateStorable(*item.due_date, "'" + WriteIsoDate(*item.due_date) + "'",
                             options.settings, DecodeDate(options.today).year);
        if (d.year == 0) {
          item.note = "no year given";
        } else if (*item.due_date != from) {
          item.note = "next after " + ShortDateForm(from, options.settings);
        }
      } catch (const Error& e) {
        const std::string reason = e.what();
        items.push_back(Skipped(where, message, item.due_date, reason.substr(0, reason.find("; "))));
        continue;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace brimday
