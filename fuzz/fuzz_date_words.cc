// Feeds arbitrary text to the reader of dates as people type them, under the
// date words of every locale the tests pin and any today within the years 1
// to 9999. Whatever it reads is a whole day in those years that its ISO form
// gives back, as does the form a field shows it in; whatever it refuses, it refuses with brimday::Error and a
// sentence that quotes the text and says why. Any other exception ends the
// run (libFuzzer reports the abort).
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/date_words.h"
#include "events/validation.h"

namespace {

using brimday::DateValue;
using brimday::DateWords;

// The locales the tests pin, month first (C, en_US) and day first.
const char* const kLocales[] = {"C",           "C.UTF-8",     "en_US.UTF-8",
                                "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};
constexpr size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];

// A locale's date words and short date form.
struct LocaleDates {
  explicit LocaleDates(const brimday::DateSettings& settings) : words(settings), form(settings) {}
  DateWords words;
  brimday::ShortDateFormatter form;
};

const std::vector<std::unique_ptr<LocaleDates>>& AllLocales() {
  static const std::vector<std::unique_ptr<LocaleDates>> locales = [] {
    std::vector<std::unique_ptr<LocaleDates>> all;
    for (const char* name : kLocales) {
      setenv("LC_ALL", name, 1);
      all.push_back(std::make_unique<LocaleDates>(brimday::DateSettings::FromLocale()));
    }
    return all;
  }();
  return locales;
}

// What every refusal says after the quoted text (an empty date is refused
// as such, with nothing to quote).
bool SaysWhy(const std::string& message) {
  if (message == "the date is empty; say when the event is") return true;
  if (message.empty() || message[0] != '\'') return false;
  for (const char* reason :
       {"' is not a date; write ", "' does not exist: ", "' lies outside the years 1 to 9999",
        "' cannot be stored: "}) {
    if (message.find(reason) != std::string::npos) return true;
  }
  return false;
}

void CheckDay(DateValue date, DateValue first, DateValue last) {
  if (!(date >= first && date <= last) || date != static_cast<double>(static_cast<int64_t>(date))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  if (size < 4) return 0;
  const LocaleDates& locale = *AllLocales()[data[0] % kLocaleCount];
  const DateWords& words = locale.words;
  const DateValue first = EncodeDate(1, 1, 1);
  const DateValue last = EncodeDate(9999, 12, 31);
  // Today anywhere in the calendar, its ends included.
  const uint32_t offset = (uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]) %
                          static_cast<uint32_t>(last - first + 1);
  const DateValue today = first + offset;
  // What a person types holds no zero byte: a command line and the window's
  // field are C strings.
  std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  text = text.substr(0, text.find('\0'));

  try {
    const DateValue date = ReadDateWords(text, today, words);
    CheckDay(date, first, last);
    if (ReadDateWords(WriteIsoDate(date), today, words) != date) std::abort();
    if (ReadDateWords(TypableDate(date, today, words, locale.form), today, words) != date) {
      std::abort();
    }
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kBadDate || !SaysWhy(e.what())) std::abort();
  }

  // As the companion and the window take a due date to store.
  try {
    CheckDay(ReadDueDateWords(text, words, today), first, last);
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kInvalidInput || !SaysWhy(e.what())) std::abort();
  }
  return 0;
}
