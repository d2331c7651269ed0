#ifndef BRIMDAY_TESTS_COMMON_TIME_ZONE_GUARD_H_
#define BRIMDAY_TESTS_COMMON_TIME_ZONE_GUARD_H_

// Pins the time zone (TZ, as a POSIX zone string such as "<+14>-14") for one
// test, and restores the one before afterwards.

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace brimday {
namespace test {

class TimeZoneGuard {
 public:
  explicit TimeZoneGuard(const std::string& zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~TimeZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_COMMON_TIME_ZONE_GUARD_H_
