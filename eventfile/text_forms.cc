// Dates and whole numbers as text: read from what a person types and written
// as the event file and its lists show them.
#include "eventfile/text_forms.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "eventfile/error.h"

namespace brimday {
namespace {

constexpr char kInvalidDate[] = "'%s' is not a valid date";
constexpr char kInvalidInteger[] = "'%s' is not a valid integer value";

// Reads spaces (the space character only).
void SkipSpaces(std::string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// Reads spaces, then one or more digits; reading stops once the value has
// reached 1000, so at most four significant digits are taken.
bool ScanNumber(std::string_view text, size_t& pos, int& value) {
  SkipSpaces(text, pos);
  const size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < 1000) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Reads spaces, then ch.
bool ScanChar(std::string_view text, size_t& pos, char ch) {
  SkipSpaces(text, pos);
  if (pos < text.size() && text[pos] == ch) {
    ++pos;
    return true;
  }
  return false;
}

// Writes n (0..99) as two digits at to.
void PutTwoDigits(int n, char* to) {
  to[0] = static_cast<char>('0' + n / 10);
  to[1] = static_cast<char>('0' + n % 10);
}

std::string DateText(DateValue date, const DateSettings& settings, bool four_digit_year) {
  const Ymd ymd = DecodeDate(date);
  // Written by hand, as "%02d" and "%04d" would write them: a date is
  // written for every record a list shows.
  char text[10];
  PutTwoDigits(ymd.day, text);
  text[2] = settings.separator;
  PutTwoDigits(ymd.month, text + 3);
  text[5] = settings.separator;
  if (!four_digit_year) {
    PutTwoDigits(((ymd.year % 100) + 100) % 100, text + 6);
    return std::string(text, 8);
  }
  if (ymd.year < 0 || ymd.year > 9999) {
    // Past any date the reader takes; the library writes it.
    char year[16];
    std::snprintf(year, sizeof year, "%04d", ymd.year);
    return std::string(text, 6) + year;
  }
  PutTwoDigits(ymd.year / 100, text + 6);
  PutTwoDigits(ymd.year % 100, text + 8);
  return std::string(text, 10);
}

}  // namespace

DateValue ReadDate(std::string_view text, const DateSettings& settings, int current_year) {
  size_t pos = 0;
  int day = 0;
  int month = 0;
  int year = 0;
  bool ok = ScanNumber(text, pos, day) && ScanChar(text, pos, settings.separator) &&
            ScanNumber(text, pos, month);
  if (ok) {
    if (ScanChar(text, pos, settings.separator)) {
      ok = ScanNumber(text, pos, year);
      if (ok) {
        ScanChar(text, pos, settings.separator);
        if (year <= 99) year += current_year / 100 * 100;
      }
    } else {
      year = current_year;
    }
  }
  if (ok) {
    SkipSpaces(text, pos);
    ok = pos == text.size() && year >= 1 && year <= 9999 && month >= 1 && month <= 12 &&
         day >= 1 && day <= DaysInMonth(year, month);
  }
  if (!ok) throw Error(FormatMessage(kInvalidDate, Excerpt(text)), Error::Kind::kBadDate);
  return EncodeDate(year, month, day);
}

// ReadDate, nullopt where it refuses.
static std::optional<DateValue> TryReadDate(std::string_view text, const DateSettings& settings,
                                     int current_year) {
  try {
    return ReadDate(text, settings, current_year);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<char> ForeignDateSeparator(std::string_view text, const DateSettings& settings,
                                         int current_year) {
  size_t pos = 0;
  int day = 0;
  if (!ScanNumber(text, pos, day)) return std::nullopt;
  SkipSpaces(text, pos);
  if (pos == text.size()) return std::nullopt;
  const auto written = static_cast<unsigned char>(text[pos]);
  if (written >= 0x80 || !std::ispunct(written) || written == settings.separator) {
    return std::nullopt;
  }
  if (TryReadDate(text, settings, current_year)) return std::nullopt;
  DateSettings as_written = settings;
  as_written.separator = static_cast<char>(written);
  if (!TryReadDate(text, as_written, current_year)) return std::nullopt;
  return static_cast<char>(written);
}

std::string WriteDate(DateValue date, const DateSettings& settings) {
  return DateText(date, settings, true);
}

std::string WriteDateShortYear(DateValue date, const DateSettings& settings) {
  return DateText(date, settings, false);
}

int32_t ReadInteger(std::string_view text) {
  size_t pos = 0;
  SkipSpaces(text, pos);
  bool ok = false;
  int64_t value = 0;
  if (pos < text.size() && text[pos] == '$') {
    ++pos;
    uint64_t v = 0;
    ok = pos < text.size();
    for (; ok && pos < text.size(); ++pos) {
      const char ch = text[pos];
      int digit;
      if (ch >= '0' && ch <= '9') {
        digit = ch - '0';
      } else if (ch >= 'a' && ch <= 'f') {
        digit = ch - 'a' + 10;
      } else if (ch >= 'A' && ch <= 'F') {
        digit = ch - 'A' + 10;
      } else {
        ok = false;
        break;
      }
      v = v * 16 + static_cast<uint64_t>(digit);
      if (v > 0xFFFFFFFFu) ok = false;  // more than eight significant digits
    }
    // Values from $80000000 up are the negative numbers of 32-bit two's complement.
    if (ok) value = v >= 0x80000000u ? static_cast<int64_t>(v) - 0x100000000LL : static_cast<int64_t>(v);
  } else {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negative = text[pos] == '-';
      ++pos;
    }
    ok = pos < text.size();
    for (; ok && pos < text.size(); ++pos) {
      const char ch = text[pos];
      if (ch < '0' || ch > '9') {
        ok = false;
        break;
      }
      value = value * 10 + (ch - '0');
      if (value > 2147483648LL) ok = false;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) ok = false;
  }
  if (!ok) throw Error(FormatMessage(kInvalidInteger, Excerpt(text)), Error::Kind::kBadInteger);
  return static_cast<int32_t>(value);
}

std::string DayCountText(double days) {
  if (days == 0 || !std::isfinite(days)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", days);
  return buf;
}

std::optional<DateValue> ReadIsoDate(std::string_view text) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int field = 0;
  for (char c : text) {
    if (c == '-') {
      if (++field > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      if (++digits[field] > (field == 0 ? 4 : 2)) return std::nullopt;
      part[field] = part[field] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (field != 2 || digits[0] != 4 || digits[1] == 0 || digits[2] == 0) return std::nullopt;
  try {
    return EncodeDate(part[0], part[1], part[2]);
  } catch (const Error&) {
    throw Error(FormatMessage(kInvalidDate, Excerpt(text)), Error::Kind::kBadDate);
  }
}

std::string WriteIsoDate(DateValue date) {
  const Ymd ymd = DecodeDate(date);
  // Written by hand, as "%04d-%02d-%02d" would write it.
  char text[6];
  text[0] = '-';
  PutTwoDigits(ymd.month, text + 1);
  text[3] = '-';
  PutTwoDigits(ymd.day, text + 4);
  if (ymd.year < 0 || ymd.year > 9999) {
    // Past any date the reader takes; the library writes it.
    char year[16];
    std::snprintf(year, sizeof year, "%04d", ymd.year);
    return year + std::string(text, sizeof text);
  }
  char iso[10];
  PutTwoDigits(ymd.year / 100, iso);
  PutTwoDigits(ymd.year % 100, iso + 2);
  std::memcpy(iso + 4, text, sizeof text);
  return std::string(iso, sizeof iso);
}

}  // namespace brimday
