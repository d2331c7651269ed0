// One change made the way the event window makes it, for
// bench/engine/whole_process.py to measure as a whole process (its peak
// memory) and from within (the change's own time):
//   window_change PATH open            reads the file as the window does
//     and prints the milliseconds that took
//   window_change PATH add|edit|remove reads it, then adds an event, or
//     changes the message of (removes) the event in the middle, and prints
//     the milliseconds from the press of OK to the list read again, and
//     those of reading the file as changed once more, the share of the
//     change that is the window's own
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench/engine/bench_events.h"
#include "editor/editor_session.h"

int main(int argc, char** argv) {
  using brimday::editor::EditorSession;
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_change PATH open|add|edit|remove\n");
    return 2;
  }
  const std::string what = argv[2];
  try {
    EditorSession::Options options;
    options.today = [] { return brimday::bench::kBenchToday; };
    EditorSession session(argv[1], options);
    auto start = std::chrono::steady_clock::now();
    session.Reload();
    if (!session.LoadProblem().empty()) {
      std::fprintf(stderr, "%s\n", session.LoadProblem().c_str());
      return 1;
    }
    const int middle = static_cast<int>(session.Rows().size() + 1) / 2;
    // The rows shown, as the window's table holds them until it is given
    // those of the file as changed.
    brimday::editor::RowList shown = session.SharedRows();
    if (what != "open") start = std::chrono::steady_clock::now();
    if (what == "add") {
      brimday::editor::EventInput input;
      input.date = "2024-07-01";
      input.message = "Dentist appointment at ten, bring the card";
      session.Add(input);
    } else if (what == "edit") {
      brimday::editor::EventInput input = session.InputOf(middle);
      input.message = "Dentist appointment at eleven";
      session.Edit(middle, input);
    } else if (what == "remove") {
      session.Remove(middle);
    } else if (what != "open") {
      std::fprintf(stderr, "window_change: no change named %s\n", what.c_str());
      return 2;
    }
    auto since = [](std::chrono::steady_clock::time_point from) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
          .count();
    };
    shown = session.SharedRows();
    const double took = since(start);
    if (what == "open") {
      std::printf("%.3f\n", took);
    } else {
      start = std::chrono::steady_clock::now();
      session.Reload();
      std::printf("%.3f %.3f\n", took, since(start));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
