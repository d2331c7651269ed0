// The boundary between the toolkit and the program, without a display: a
// widget's callback is called as FLTK calls it, and what an action lets out
// must end at the boundary, in the display of the window it belongs to.

#include "ui/callback.h"

#include <FL/Fl_Button.H>
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimday::ui {
namespace {

// A window's part: actions that count or throw, and the errors shown.
struct Target {
  void Act() {
    ++acted;
    if (thrower) thrower();
  }
  void Step(int delta) { total += delta; }
  void ShowError(const Error& e) {
    shown.push_back(e);
    inside_handler.push_back(std::current_exception() != nullptr);
  }

  std::function<void()> thrower;
  int acted = 0;
  int total = 0;
  std::vector<Error> shown;
  std::vector<bool> inside_handler;
};

TEST(CallbackTest, WhatAnActionLetsOutEndsInItsWindowsDisplay) {
  const struct {
    const char* what;
    std::function<void()> thrower;
    std::string message;
    Error::Kind kind;
  } cases[] = {
      {"an Error", [] { throw Error("No event is selected", Error::Kind::kInvalidInput); },
       "No event is selected", Error::Kind::kInvalidInput},
      {"a standard exception", [] { throw std::runtime_error("out of luck"); }, "out of luck",
       Error::Kind::kOther},
      {"something else", [] { throw 42; }, "Unknown error", Error::Kind::kOther},
  };
  for (const auto& c : cases) {
    Target target;
    target.thrower = c.thrower;
    Fl_Button button(0, 0, 10, 10);
    BindCallback<&Target::Act>(button, target);
    button.do_callback();  // as FLTK calls it: nothing may come out
    EXPECT_EQ(1, target.acted) << c.what;
    ASSERT_EQ(1u, target.shown.size()) << c.what;
    EXPECT_EQ(c.message, target.shown[0].what()) << c.what;
    EXPECT_EQ(c.kind, target.shown[0].kind()) << c.what;
    // Shown once the handler is over: an error box's own loop runs outside it.
    EXPECT_FALSE(target.inside_handler[0]) << c.what;
  }
}

TEST(CallbackTest, AnErrorReachesTheDisplayWithAllItCarries) {
  Target target;
  target.thrower = [] {
    throw Error("Cannot open file Events.Dat", Error::Kind::kCannotOpen, EACCES, 12)
        .AtPath("/home/ann/Events.Dat");
  };
  CallAtBoundary<&Target::Act>(target);
  ASSERT_EQ(1u, target.shown.size());
  EXPECT_EQ(EACCES, target.shown[0].error_number());
  EXPECT_EQ(12, target.shown[0].line());
  EXPECT_EQ("/home/ann/Events.Dat", target.shown[0].path());
}

TEST(CallbackTest, BindsArgumentsAndShowsNothingWhenAllGoesWell) {
  Target target;
  Fl_Button up(0, 0, 10, 10), down(0, 10, 10, 10), act(0, 20, 10, 10);
  BindCallback<&Target::Step, 5>(up, target);
  BindCallback<&Target::Step, -2>(down, target);
  BindCallback<&Target::Act>(act, target);
  up.do_callback();
  up.do_callback();
  down.do_callback();
  act.do_callback();
  EXPECT_EQ(8, target.total);
  EXPECT_EQ(1, target.acted);
  EXPECT_TRUE(target.shown.empty());
}

// A window with no display of its own (the error box) binds only actions
// that cannot throw.
struct Quiet {
  void Close() noexcept { closed = true; }
  bool closed = false;
};

TEST(CallbackTest, AnActionThatCannotThrowNeedsNoDisplay) {
  Quiet quiet;
  Fl_Button button(0, 0, 10, 10);
  BindCallback<&Quiet::Close>(button, quiet);
  button.do_callback();
  EXPECT_TRUE(quiet.closed);
}

}  // namespace
}  // namespace brimday::ui
