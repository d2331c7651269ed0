// Feeds arbitrary text to the readers of repeats: as an RRULE value (from
// an iCalendar file or a server) and as the companion's --every and --on.
// Whatever reads as a rule writes back as text that reads as the same rule
// and is said in words; whatever is refused is refused with brimday::Error
// of kind kInvalidInput. Any other exception, or a rule that does not come
// back, ends the run (libFuzzer reports the abort).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "events/date_words.h"
#include "events/repeat_rule.h"
#include "events/repeat_words.h"

namespace {

using brimday::DateValue;
using brimday::RepeatRule;

void CheckRule(const RepeatRule& rule, DateValue start) {
  static const brimday::ShortDateFormatter dates{brimday::DateSettings()};
  if (!brimday::RepeatRuleProblem(rule).empty()) std::abort();
  RepeatRule again = brimday::ReadRrule(brimday::RruleText(rule));
  again.exdates = rule.exdates;
  if (again != rule) std::abort();
  if (brimday::RepeatWords(rule, start, dates).empty()) std::abort();
  brimday::PlainKindOf(rule, start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  if (size < 2) return 0;
  // A start within a few centuries of now, so that the ends stay in range.
  const DateValue start = EncodeDate(2027, 1, 1) + (uint32_t{data[0]} << 8 | data[1]);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  text = text.substr(0, text.find('\0'));

  try {
    CheckRule(ReadRrule(text), start);
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kInvalidInput) std::abort();
  }

  // The text as --every and --on, cut at its first '|'.
  static const DateWords words{DateSettings()};
  RepeatOptions options;
  const size_t bar = text.find('|');
  options.every = text.substr(0, bar);
  if (bar != std::string::npos) options.on = text.substr(bar + 1);
  if (options.every->empty()) options.every.reset();
  try {
    const std::optional<RepeatRule> rule = RuleOfOptions(options, start, words);
    if (rule) CheckRule(*rule, start);
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kInvalidInput) std::abort();
  }
  return 0;
}
