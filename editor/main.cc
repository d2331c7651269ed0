// brimday-editor: the desktop window for the event file. Library plus main():
// reads the command line, opens the display and shows the event window.

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <FL/Fl.H>

#include "editor/desktop_look.h"
#include "editor/editor_session.h"
#include "editor/main_window.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "events/data_dir.h"
#include "sync/sync_settings.h"
#include "ui/application.h"

namespace {

constexpr char kUsage[] =
    "Usage: brimday-editor [--file PATH]\n"
    "\n"
    "Shows your Brimday reminders in a window where you can add, change and\n"
    "remove them. Without --file it works on Events.Dat in your Brimday folder,\n"
    "$XDG_DATA_HOME/brimday (by default ~/.local/share/brimday), the folder the\n"
    "menu entry and the login start run Brimday in.\n"
    "\n"
    "On a notice before an event's day, OK lets the reminder come again at the\n"
    "next check, and Acknowledge keeps it quiet until its day. On its day or\n"
    "after it, a one-off event is finished whatever the answer, and a repeating\n"
    "one moves on to its next date.\n"
    "\n"
    "  --file PATH   work on the event file PATH instead\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "See brimday-editor(1).\n";

// The status after an answer on standard output: 1 when it could not be
// written (a full disk, a closed pipe), as for every Brimday program.
int Answered() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("brimday-editor: cannot write to standard output\n", stderr);
    return 1;
  }
  return 0;
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "brimday-editor: %s\nTry 'brimday-editor --help'.\n", problem.c_str());
  return 2;
}

// The check program beside this one (as installed, or in the build tree),
// else the one on PATH.
std::string CheckProgram() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string beside = brimday::DirectoryOf(self) + "/brimday";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "brimday";
}

// The companion beside this program, else the one on PATH.
std::string EventsProgram() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string beside = brimday::DirectoryOf(self) + "/brimday-events";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "brimday-events";
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // A save beyond the file size limit (ulimit -f) fails with "File too
  // large" and leaves the old file as it was, instead of ending the process
  // without a word.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string path;
  bool data_dir = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return Answered();
    }
    if (arg == "--version") {
      std::printf("brimday-editor %s\n", BRIMDAY_VERSION);
      return Answered();
    }
    if (arg == "--file" || arg.rfind("--file=", 0) == 0) {
      if (arg == "--file") {
        if (i + 1 >= argc) return UsageError("--file needs a PATH");
        path = argv[++i];
      } else {
        path = arg.substr(std::strlen("--file="));
      }
      if (path.empty()) return UsageError("--file needs a PATH");
      data_dir = false;
      continue;
    }
    return UsageError("unknown argument '" + arg + "'");
  }

  std::string folder;
  try {
    if (data_dir) {
      folder = brimday::DataDirectory();
      path = folder + "/" + brimday::kEventFileName;
    }
  } catch (const brimday::Error& e) {
    std::fprintf(stderr, "brimday-editor: %s\n", e.what());
    return 1;
  }

  std::string problem;
  if (!brimday::ui::OpenDisplay(&problem)) {
    std::fprintf(stderr, "brimday-editor: %s\n", problem.c_str());
    return 1;
  }

  brimday::editor::ApplyDesktopLook();
  brimday::editor::EditorSession::Options options;
  options.settings = brimday::DateSettings::FromLocale();
  if (data_dir) {
    // The folder is made (0700) with the first event added.
    options.before_create = [folder] { brimday::DataDirectoryCreation(folder).Keep(); };
  }
  brimday::editor::EditorSession session(path, options);

  // The check reads Events.Dat in its folder: it can check only a file of
  // that name.
  const std::string::size_type slash = path.rfind('/');
  const bool checkable =
      data_dir ||
      path.substr(slash == std::string::npos ? 0 : slash + 1) == brimday::kEventFileName;
  brimday::editor::MainWindow window(
      session, checkable ? CheckProgram() : "",
      "Brimday checks only a file named Events.Dat");
  window.Refresh();
  // Sync... and Sync now: the companion's sync, as set up in the config
  // folder, with its state in the Brimday folder whichever file the window
  // shows.
  try {
    window.FollowSync(EventsProgram(), brimday::ConfigDirectory(),
                      brimday::SyncStateDirectory(brimday::DataDirectory()));
  } catch (const brimday::Error& e) {
    std::fprintf(stderr, "brimday-editor: sync cannot be followed: %s\n", e.what());
  }
  // As the companion's changes do, five seconds after the last one, while
  // the setup wants it (asked again at each change).
  window.SyncAfterChanges(5);
  window.show();
  return Fl::run();
}
