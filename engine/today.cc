#include "engine/today.h"

#include <ctime>

namespace brimday {

Ymd SystemToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Ymd{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace brimday
