#ifndef BRIMDAY_TESTS_COMMON_LOCALE_GUARD_H_
#define BRIMDAY_TESTS_COMMON_LOCALE_GUARD_H_

// Pins the locale the environment names (LC_ALL, which DateSettings and
// child processes read) for one test, and restores it afterwards.

#include <locale.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace brimday {
namespace test {

class LocaleGuard {
 public:
  explicit LocaleGuard(const std::string& name) : name_(name) {
    if (const char* old = getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", name.c_str(), 1);
  }
  ~LocaleGuard() {
    if (old_) {
      setenv("LC_ALL", old_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  // Whether the system has the locale (Debian's locales-all brings every one).
  bool available() const {
    locale_t loc = newlocale(LC_ALL_MASK, name_.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    freelocale(loc);
    return true;
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_COMMON_LOCALE_GUARD_H_
