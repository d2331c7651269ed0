// The date in the locale's short form: what notices and lists show.

#include <clocale>
#include <cstdint>
#include <ctime>

#include <locale.h>

#include "eventfile/text_forms.h"

namespace brimday {

namespace {

// The steps of a short form written without strftime: each is a byte copied
// as it stands, or one of these codes for a number of the date.
constexpr char kStepLiteral = 'L';   // followed by the byte
constexpr char kStepDay = 'd';       // two digits
constexpr char kStepDaySpace = 'e';  // two places, a leading space for one digit
constexpr char kStepMonth = 'm';     // two digits
constexpr char kStepYear2 = 'y';     // two digits
constexpr char kStepYear4 = 'Y';     // four digits (years 1000 to 9999 only)

// The steps for format; empty when a directive needs strftime (names,
// modifiers, widths, anything but the numbers above) or the format is empty.
std::string DirectSteps(std::string_view format) {
  std::string steps;
  auto literal = [&steps](char c) {
    steps += kStepLiteral;
    steps += c;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal(format[i]);
      continue;
    }
    if (++i == format.size()) return std::string();
    switch (format[i]) {
      case 'd':
      case 'e':
      case 'm':
      case 'y':
      case 'Y':
        steps += format[i];
        break;
      case 'D':
        steps += "mL/dL/y";
        break;
      case 'F':
        steps += "YL-mL-d";
        break;
      case '%':
        literal('%');
        break;
      default:
        return std::string();
    }
  }
  return steps;
}

}  // namespace

ShortDateFormatter::ShortDateFormatter(const DateSettings& settings)
    : settings_(settings), steps_(DirectSteps(settings.short_format)) {}

ShortDateFormatter::~ShortDateFormatter() {
  if (locale_ != nullptr) freelocale(static_cast<locale_t>(locale_));
}

std::string ShortDateFormatter::Strftime(DateValue date) const {
  const Ymd ymd = DecodeDate(date);
  std::tm tm{};
  tm.tm_year = ymd.year - 1900;
  tm.tm_mon = ymd.month - 1;
  tm.tm_mday = ymd.day;
  // Day of week and of year, for formats that name them.
  const auto days = static_cast<int64_t>(date);
  tm.tm_wday = static_cast<int>(((days % 7) + 13) % 7);  // day 0 was a Saturday
  tm.tm_yday = static_cast<int>(days - static_cast<int64_t>(EncodeDate(ymd.year, 1, 1)));
  tm.tm_isdst = -1;

  void*& loc = locale_;
  if (loc == nullptr) {
    locale_t opened =
        newlocale(LC_TIME_MASK, settings_.locale_name.c_str(), static_cast<locale_t>(0));
    if (opened == static_cast<locale_t>(0)) {
      opened = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    loc = opened;
  }
  std::string out(256, '\0');
  // strftime returns 0 both for an empty result and for a buffer too small;
  // a prefix character tells them apart.
  const std::string format = " " + settings_.short_format;
  size_t n = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    n = loc != nullptr
            ? strftime_l(out.data(), out.size(), format.c_str(), &tm, static_cast<locale_t>(loc))
            : std::strftime(out.data(), out.size(), format.c_str(), &tm);
    if (n != 0) break;
    out.resize(out.size() * 4);
  }
  if (n == 0) return WriteDate(date, settings_);
  return out.substr(1, n - 1);
}

void ShortDateFormatter::AppendTo(std::string& text, DateValue date) const {
  const Ymd ymd = DecodeDate(date);
  if (steps_.empty() || ymd.year < 1000) {
    text += Strftime(date);
    return;
  }
  auto two = [&text](int n) {
    text += static_cast<char>('0' + n / 10);
    text += static_cast<char>('0' + n % 10);
  };
  for (size_t i = 0; i < steps_.size(); ++i) {
    switch (steps_[i]) {
      case kStepLiteral:
        text += steps_[++i];
        break;
      case kStepDay:
        two(ymd.day);
        break;
      case kStepDaySpace:
        if (ymd.day < 10) {
          text += ' ';
          text += static_cast<char>('0' + ymd.day);
        } else {
          two(ymd.day);
        }
        break;
      case kStepMonth:
        two(ymd.month);
        break;
      case kStepYear2:
        two(ymd.year % 100);
        break;
      case kStepYear4:
        two(ymd.year / 100);
        two(ymd.year % 100);
        break;
      default:  // DirectSteps makes no other step
        break;
    }
  }
}

std::string ShortDateFormatter::Format(DateValue date) const {
  std::string text;
  AppendTo(text, date);
  return text;
}

std::string ShortDateForm(DateValue date, const DateSettings& settings) {
  return ShortDateFormatter(settings).Format(date);
}

}  // namespace brimday
