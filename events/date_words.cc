// The names a date may be written with: English always, and the month and
// weekday names of the locale, folded in its own character set.
#include "events/date_words.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <memory>

namespace brimday {
namespace {

constexpr const char* kEnglishMonths[12] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
constexpr const char* kEnglishWeekdays[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                             "thursday", "friday", "saturday"};

using LocaleHandle = std::shared_ptr<std::remove_pointer_t<locale_t>>;

LocaleHandle OpenLocale(const std::string& name) {
  locale_t loc = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) {
    loc = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  return LocaleHandle(loc, [](locale_t l) {
    if (l != static_cast<locale_t>(0)) freelocale(l);
  });
}

// Lower case in the locale's own character set; bytes it cannot decode are
// lowered as ASCII. A trailing '.' (French "déc.", German "20.") is dropped.
std::string FoldCase(std::string_view text, locale_t loc) {
  std::string out;
  const locale_t old = uselocale(loc);
  std::mbstate_t in_state{};
  size_t i = 0;
  while (i < text.size()) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in_state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      in_state = std::mbstate_t{};
      ++i;
      continue;
    }
    char buf[MB_LEN_MAX];
    std::mbstate_t out_state{};
    const size_t m = std::wcrtomb(buf, static_cast<wchar_t>(std::towlower(wc)), &out_state);
    if (m == static_cast<size_t>(-1)) {
      out.append(text.data() + i, n);
    } else {
      out.append(buf, m);
    }
    i += n;
  }
  uselocale(old);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

int Find(const std::vector<std::string>* names, int count, const std::string& word) {
  for (int i = 0; i < count; ++i) {
    for (const std::string& name : names[i]) {
      if (name == word) return i;
    }
  }
  return -1;
}

}  // namespace

DateWords::DateWords(const DateSettings& settings)
    : settings_(settings), order_(DateOrderOf(settings.short_format)) {
  const LocaleHandle loc = OpenLocale(settings.locale_name);
  auto add = [&loc](std::vector<std::string>& names, const char* name) {
    if (name == nullptr) return;
    const std::string folded = FoldCase(name, loc.get());
    if (folded.empty()) return;
    for (const std::string& n : names) {
      if (n == folded) return;
    }
    names.push_back(folded);
  };
  for (int m = 0; m < 12; ++m) {
    add(months_[m], kEnglishMonths[m]);
    add(months_[m], std::string(kEnglishMonths[m]).substr(0, 3).c_str());
    if (m == 8) add(months_[m], "sept");
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(MON_1 + m), loc.get()));
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(ABMON_1 + m), loc.get()));
    // The forms some languages use with a day ("20 grudnia").
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(ALTMON_1 + m), loc.get()));
    add(months_[m], nl_langinfo_l(static_cast<nl_item>(_NL_ABALTMON_1 + m), loc.get()));
  }
  for (int d = 0; d < 7; ++d) {
    add(weekdays_[d], kEnglishWeekdays[d]);
    add(weekdays_[d], std::string(kEnglishWeekdays[d]).substr(0, 3).c_str());
  }
  // A weekday stands alone and a month beside a day, so a word that names
  // both ("mar." is Tuesday in French) is read by its place.
  for (int d = 0; d < 7; ++d) {
    add(weekdays_[d], nl_langinfo_l(static_cast<nl_item>(DAY_1 + d), loc.get()));
    add(weekdays_[d], nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + d), loc.get()));
  }
  // glibc counts the first weekday from 1, the weekday of its week's
  // base day, which every locale gives as a Sunday (19971130).
  const char* first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc.get());
  if (first != nullptr && first[0] >= 1 && first[0] <= 7) first_weekday_ = first[0] - 1;
  locale_ = loc;
}

std::string DateWords::Fold(std::string_view word) const {
  return FoldCase(word, static_cast<locale_t>(locale_.get()));
}

int DateWords::MonthOf(std::string_view word) const {
  const int i = Find(months_.data(), 12, Fold(word));
  return i < 0 ? -1 : i + 1;
}

int DateWords::WeekdayOf(std::string_view word) const {
  return Find(weekdays_.data(), 7, Fold(word));
}

}  // namespace brimday
