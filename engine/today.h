#ifndef BRIMDAY_ENGINE_TODAY_H_
#define BRIMDAY_ENGINE_TODAY_H_

// The clock every part of the program asks for today's date, and the seam
// through which tests set it.

#include <functional>

#include "eventfile/text_forms.h"

namespace brimday {

// Today's local date; tests set it.
using TodayFunction = std::function<Ymd()>;
// The local date from the system clock.
Ymd SystemToday();

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_TODAY_H_
