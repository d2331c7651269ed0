// One change made the way the event window makes it, for
// bench/engine/whole_process.py to measure as a whole process (its peak
// memory) and from within (the change's own time):
//   window_change PATH open            reads the file as the window does
//     and prints the milliseconds that took, of the clock and of the CPU
//   window_change PATH add|edit|remove reads it, then adds an event, or
//     changes the message of (removes) the event in the middle, and prints
//     the milliseconds from the press of OK to the list read again, then
//     those of reading the file as changed once more, which the window does
//     after every change (each of the clock and of the CPU)
#include <time.h>

#include <cstdio>
#include <exception>
#include <string>

#include "bench/engine/bench_events.h"
#include "editor/editor_session.h"

namespace {

double Milliseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The wall and CPU time since it was made (or last started).
class Stopwatch {
 public:
  Stopwatch() { Start(); }
  void Start() {
    wall_ = Milliseconds(CLOCK_MONOTONIC);
    cpu_ = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
  }
  void Print(const char* end) const {
    std::printf("%.3f %.3f%s", Milliseconds(CLOCK_MONOTONIC) - wall_,
                Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_, end);
  }

 private:
  double wall_;
  double cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  using brimday::editor::EditorSession;
  using brimday::editor::EventInput;
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_change PATH open|add|edit|remove\n");
    return 2;
  }
  const std::string what = argv[2];
  if (what != "open" && what != "add" && what != "edit" && what != "remove") {
    std::fprintf(stderr, "window_change: no change named %s\n", what.c_str());
    return 2;
  }
  try {
    EditorSession::Options options;
    options.today = [] { return brimday::bench::kBenchToday; };
    EditorSession session(argv[1], options);
    Stopwatch watch;
    session.Reload();
    if (!session.LoadProblem().empty()) {
      std::fprintf(stderr, "%s\n", session.LoadProblem().c_str());
      return 1;
    }
    if (what == "open") {
      watch.Print("\n");
      return 0;
    }
    const int middle = static_cast<int>(session.Rows().size() + 1) / 2;
    // The rows shown, as the window's table holds them until it is given
    // those of the file as changed.
    brimday::editor::RowList shown = session.SharedRows();
    watch.Start();
    if (what == "add") {
      EventInput input;
      input.date = "2024-07-01";
      input.message = "Dentist appointment at ten, bring the card";
      session.Add(input);
    } else if (what == "edit") {
      EventInput input = session.InputOf(middle);
      input.message = "Dentist appointment at eleven";
      session.Edit(middle, input);
    } else {
      session.Remove(middle);
    }
    shown = session.SharedRows();
    watch.Print(" ");
    watch.Start();
    session.Reload();
    watch.Print("\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
