// The user's date settings, read from the environment's LC_TIME locale.
#include <cctype>
#include <clocale>
#include <cstdlib>

#include <langinfo.h>
#include <locale.h>

#include "eventfile/text_forms.h"

namespace brimday {
namespace {

// The locale name newlocale("") would take for LC_TIME.
std::string EnvironmentTimeLocale() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

char DateSeparatorOf(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    const auto ch = static_cast<unsigned char>(format[i]);
    if (ch == '%') {
      // Skip flags, width and E/O modifiers, then the conversion character.
      ++i;
      while (i < format.size() &&
             (format[i] == '_' || format[i] == '-' || format[i] == '0' || format[i] == '^' ||
              format[i] == '#' || (format[i] >= '1' && format[i] <= '9') || format[i] == 'E' ||
              format[i] == 'O')) {
        ++i;
      }
      // The directives that stand for a whole date bring their separator.
      if (i < format.size() && format[i] == 'F') return '-';  // %Y-%m-%d
      if (i < format.size() && format[i] == 'D') return '/';  // %m/%d/%y
      continue;
    }
    if (ch < 0x80 && std::ispunct(ch)) return static_cast<char>(ch);
  }
  return '/';
}

DateSettings DateSettings::FromLocale() {
  DateSettings settings;
  settings.locale_name = EnvironmentTimeLocale();
  locale_t loc = newlocale(LC_TIME_MASK, settings.locale_name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) {
    // An unknown locale name: the C locale, as setlocale would fall back to.
    settings.locale_name = "C";
    loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  if (loc != static_cast<locale_t>(0)) {
    const char* format = nl_langinfo_l(D_FMT, loc);
    if (format != nullptr && *format != '\0') settings.short_format = format;
    freelocale(loc);
  }
  settings.separator = DateSeparatorOf(settings.short_format);
  return settings;
}

}  // namespace brimday
