// Brimday: the program entry. Starts the application with its title, creates
// the splash window and the notice dialog, and runs the message loop until
// the splash window closes.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/check.h"
#include "eventfile/text_forms.h"
#include "ui/application.h"
#include "ui/desktop.h"
#include "ui/notice_dialog.h"
#include "ui/splash_window.h"

#ifndef BRIMDAY_VERSION
#define BRIMDAY_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: brimday\n"
    "Checks Events.Dat in the current folder once: shows a notice for every event\n"
    "that is due, moves repeating events on, removes finished one-off events and\n"
    "ends. It takes no arguments; run it at login from the folder of your events.\n"
    "\n"
    "Add, list and change events with brimday-events (brimday-events --help).\n"
    "See brimday(1) and brimday-events(1).\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

bool Is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The program takes no arguments. A person who tries one gets an answer, and
// none of them runs a check. Returns the exit status, or -1 to run.
int AnswerArguments(int argc, char* argv[]) {
  if (argc <= 1) return -1;
  const char* arg = argv[1];
  if (argc == 2 && (Is(arg, "--help") || Is(arg, "-h"))) {
    std::fputs(kUsage, stdout);
  } else if (argc == 2 && Is(arg, "--version")) {
    std::printf("brimday %s\n", BRIMDAY_VERSION);
  } else {
    const bool known = Is(arg, "--help") || Is(arg, "-h") || Is(arg, "--version");
    std::fprintf(stderr,
                 "brimday: unexpected argument '%s'; brimday takes no arguments\n"
                 "Try 'brimday --help'.\n",
                 argv[known ? 2 : 1]);
    return 2;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("brimday: cannot write to standard output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int status = AnswerArguments(argc, argv); status >= 0) return status;

  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // A save beyond the file size limit (ulimit -f) fails with "File too
  // large" and leaves the old file as it was, instead of ending the process
  // without a word.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string problem;
  if (!brimday::ui::OpenDisplay(&problem)) {
    std::fprintf(stderr, "brimday: %s\n", problem.c_str());
    return 1;
  }

  const brimday::DateSettings settings = brimday::DateSettings::FromLocale();
  brimday::ui::Application application;
  application.SetTitle("Brimday");
  // Started by the event window's Check now: the notices belong to that
  // window, and the window manager keeps them in front of it.
  if (const char* owner = std::getenv(brimday::ui::kOwnerVariable)) {
    application.SetOwnerWindow(owner);
  }
  brimday::ui::TForm1 form1(application, [settings](brimday::Shell& shell) {
    brimday::Check check(shell, settings);
    brimday::RunCheck(check);
  });
  brimday::ui::TForm2 form2(application, form1);
  form1.SetDialog(&form2);
  application.Run();
  // 0: the check ran; 1: an error was shown; 3: another run held the file.
  return application.ExitStatus();
}
