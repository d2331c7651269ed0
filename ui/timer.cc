#include "ui/timer.h"

#include <FL/Fl.H>

namespace brimday::ui {

Timer::Timer(int interval_ms, std::function<void()> on_timer, bool enabled)
    : interval_ms_(interval_ms), on_timer_(std::move(on_timer)) {
  SetEnabled(enabled);
}

Timer::~Timer() { Fl::remove_timeout(Tick, this); }

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    Fl::add_timeout(interval_ms_ / 1000.0, Tick, this);
  } else {
    Fl::remove_timeout(Tick, this);
  }
}

void Timer::Tick(void* data) {
  Timer* timer = static_cast<Timer*>(data);
  // Rearm first, from the due time, so the handler may disable the timer.
  Fl::repeat_timeout(timer->interval_ms_ / 1000.0, Tick, timer);
  if (timer->on_timer_) timer->on_timer_();
}

}  // namespace brimday::ui
