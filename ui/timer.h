#ifndef BRIMDAY_UI_TIMER_H_
#define BRIMDAY_UI_TIMER_H_

#include <functional>

namespace brimday::ui {

// A window timer: while enabled it calls its handler every interval,
// counting from the moment it was created or last enabled. Disabling it
// removes the pending tick. Ticks arrive only while events are being handled.
class Timer {
 public:
  Timer(int interval_ms, std::function<void()> on_timer, bool enabled = true);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_ms_; }

 private:
  static void Tick(void* data);

  int interval_ms_;
  std::function<void()> on_timer_;
  bool enabled_ = false;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_TIMER_H_
