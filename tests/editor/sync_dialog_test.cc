// Sync... and Sync now on a private Xvfb: the dialog runs a fake companion
// (a shell script standing in for brimday-events) that records each command
// line, its standard input and its environment; the window follows the
// setup and the last result as the companion leaves them.

// GoogleTest first: X.h defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/desktop_look.h"
#include "editor/editor_session.h"
#include "editor/main_window.h"
#include "editor/sync_dialog.h"
#include "sync/sync_result.h"
#include "sync/sync_settings.h"
#include "tests/common/event_test_util.h"
#include "tests/ui/screen.h"

namespace brimday::editor {
namespace {

using ui::testing::CancelSteps;
using ui::testing::FocusWindow;
using ui::testing::Pump;

constexpr char kPassword[] = "pa ss\\w\xC3\xB6rd";
constexpr char kTwoCalendars[] =
    "printf 'https://cal.example.org/dav/bob/personal/\\tPersonal\\n"
    "https://cal.example.org/dav/bob/work/\\tWork\\n'";

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    Pump(0.02);
  }
  return done();
}

// What the fake companion does for each command.
struct Script {
  std::string list = kTwoCalendars;
  std::string setup =
      "cp staged/sync.conf config/sync.conf.new && mv config/sync.conf.new "
      "config/sync.conf";
  std::string forget = "rm -f config/sync.conf; echo 'sync forgotten'";
  std::string sync = "echo 'synced with cal.example.org: nothing changed'";
};

class SyncDialogTest : public ::testing::Test {
 protected:
  SyncDialogTest()
      : path(dir.File("Events.Dat")),
        session((test::WriteEventFile(path, test::Rec("2024-06-20", "3", "single")), path),
                EditorSession::Options()),
        window(session, "") {
    char real[PATH_MAX];
    if (::realpath(dir.path().c_str(), real) != nullptr) file = std::string(real) + "/Events.Dat";
    ::mkdir(dir.File("config").c_str(), 0700);
    ::mkdir(dir.File("staged").c_str(), 0700);
    SaveSyncSettings(dir.File("staged"), {"https://cal.example.org/dav/bob/work/", "bob", file});
    SetCompanion(Script());
    window.Refresh();
    window.show();
    Pump(0.2);
    FocusWindow(window);
  }
  ~SyncDialogTest() override {
    Fl::remove_timeout(&SyncDialogTest::Step, this);
    CancelSteps();
  }

  void SetCompanion(const Script& script) {
    test::WriteBytes(companion,
                     "#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s|' \"$a\"; done >> calls\necho >> calls\n"
                     "cat >> inputs\necho '#' >> inputs\nenv >> environment\n"
                     "case \" $* \" in\n"
                     "  *' --list '*) " +
                         script.list +
                         " ;;\n"
                         "  *' setup '*) " +
                         script.setup +
                         " ;;\n"
                         "  *' forget '*) " +
                         script.forget +
                         " ;;\n"
                         "  *) " +
                         script.sync +
                         " ;;\n"
                         "esac\n");
    ASSERT_EQ(0, ::chmod(companion.c_str(), 0700));
  }

  void Follow() { window.FollowSync(companion, dir.File("config"), dir.File("state")); }

  // The arguments the companion was run with, a run a line, each argument
  // followed by "|".
  std::string Calls() const {
    return ::access(dir.File("calls").c_str(), F_OK) == 0 ? test::ReadBytes(dir.File("calls")) : "";
  }
  std::string Inputs() const { return test::ReadBytes(dir.File("inputs")); }

  // Runs steps from the dialog's own loop, each once the companion's run
  // before it has ended; the dialog is cancelled should it outlast them.
  SyncDialog::Outcome RunWith(SyncDialog& dialog, std::vector<std::function<void()>> steps) {
    running_ = &dialog;
    steps_ = std::move(steps);
    next_ = 0;
    waited_ = 0;
    Fl::add_timeout(0.2, &SyncDialogTest::Step, this);
    const SyncDialog::Outcome outcome = dialog.Run(&window);
    Fl::remove_timeout(&SyncDialogTest::Step, this);
    EXPECT_EQ(steps_.size(), next_) << "steps left when the dialog closed";
    return outcome;
  }
  static void Step(void* data) {
    auto* test = static_cast<SyncDialogTest*>(data);
    if (++test->waited_ > 400) {
      test->running_->Cancel();
      return;
    }
    if (!test->running_->Running() && test->next_ < test->steps_.size()) {
      test->steps_[test->next_++]();
    }
    Fl::repeat_timeout(0.05, &SyncDialogTest::Step, data);
  }

  static void Fill(SyncDialog& dialog, const char* url, const char* user, const char* password) {
    dialog.url_input->value(url);
    dialog.url_input->do_callback();
    dialog.user_input->value(user);
    dialog.user_input->do_callback();
    dialog.password_input->value(password);
    dialog.password_input->do_callback();
  }

  static std::string Label(const Fl_Widget* widget) {
    return widget->label() != nullptr ? widget->label() : "";
  }

  test::TempDir dir;
  std::string path;
  std::string file;  // path as the setup names it
  std::string companion = dir.File("brimday-events");
  EditorSession session;
  MainWindow window;

 private:
  SyncDialog* running_ = nullptr;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  int waited_ = 0;
};

// The main path, from the window: the person fills in the address (without
// https://), the user and the password, finds two calendars, picks the
// second; the companion gets exactly those arguments and the password on
// its standard input only, Sync now appears and the first sync starts.
TEST_F(SyncDialogTest, FindingTwoCalendarsAndPickingOneSetsUpTheSyncAndSyncs) {
  Follow();
  EXPECT_FALSE(window.sync_button->visible());
  std::vector<std::string> found_names;
  std::string find_remark;
  SyncDialog dialog({companion, dir.path(), file}, std::nullopt);
  EXPECT_FALSE(dialog.stop_button->visible());
  EXPECT_EQ("Brimday reminders", std::string(dialog.create_input->value()));
  const SyncDialog::Outcome outcome =
      RunWith(dialog, {[&] {
                         Fill(dialog, " cal.example.org ", "bob", kPassword);
                         dialog.find_button->do_callback();
                       },
                       [&] {
                         for (int i = 1; i <= dialog.calendar_list->size(); ++i) {
                           found_names.push_back(dialog.calendar_list->text(i));
                         }
                         find_remark = Label(dialog.find_remark_box);
                         dialog.calendar_list->value(2);
                         dialog.calendar_list->do_callback();
                         dialog.ok_button->do_callback();
                       }});
  EXPECT_EQ(SyncDialog::Outcome::kSetUp, outcome);
  EXPECT_EQ((std::vector<std::string>{"Personal", "Work"}), found_names);
  EXPECT_EQ(
      "2 calendars on cal.example.org: choose the one for Brimday's reminders, or create "
      "one",
      find_remark);
  EXPECT_EQ("https://cal.example.org", std::string(dialog.url_input->value()));
  EXPECT_EQ(
      "sync|setup|--user=bob|--list|--|https://cal.example.org|\n"
      "--file=" +
          file + "|sync|setup|--user=bob|--calendar=Work|--|https://cal.example.org|\n",
      Calls());
  EXPECT_EQ(std::string(kPassword) + "\n#\n" + kPassword + "\n#\n", Inputs());
  EXPECT_EQ(std::string::npos, test::ReadBytes(dir.File("environment")).find(kPassword));
  EXPECT_EQ(0, dialog.password_input->size());  // wiped once the dialog closed
}

// The same from the window's own button: the dialog sets up, the window
// shows Sync now at once and runs the first sync.
TEST_F(SyncDialogTest, ASetupFromTheWindowShowsSyncNowAndRunsTheFirstSync) {
  Follow();
  const int width = window.w();
  window.on_sync_dialog = [&](SyncDialog& dialog) {
    Fill(dialog, "https://cal.example.org", "bob", kPassword);
    // OK at once: the calendars are found first, and with only one found
    // that is the one.
    Fl::add_timeout(
        0.2, [](void* d) { static_cast<SyncDialog*>(d)->Accept(); }, &dialog);
  };
  Script script;
  script.list = "printf 'https://cal.example.org/dav/bob/work/\\tWork\\n'";
  SetCompanion(script);
  window.sync_setup_button->do_callback();
  EXPECT_TRUE(window.sync_button->visible());
  EXPECT_EQ(width + 106, window.w());
  ASSERT_TRUE(PumpUntil([&] { return !window.Syncing(); }, 10));
  EXPECT_EQ(
      "sync|setup|--user=bob|--list|--|https://cal.example.org|\n"
      "--file=" +
          file +
          "|sync|setup|--user=bob|--calendar=Work|--|https://cal.example.org|\n"
          "sync|\n",
      Calls());
  // The sync's standard input is empty: the password went to the setup.
  EXPECT_EQ(std::string(kPassword) + "\n#\n" + kPassword + "\n#\n#\n", Inputs());
  EXPECT_EQ("synced with cal.example.org: nothing changed", window.StatusText());
}

// What is wrong with a field is said under it before the companion runs;
// what the companion says when finding the calendars fails is said under
// Find calendars, and when the setup fails, above the buttons; the dialog
// stays open with what was typed.
TEST_F(SyncDialogTest, WhatIsWrongIsSaidWhereItBelongs) {
  static const struct {
    const char* url;
    const char* user;
    const char* password;
    const char* list;     // the companion's answer to --list
    const char* setup;    // to the setup
    const char* remarks;  // url|user|password|find|calendar|problem
    const char* calls;
  } cases[] = {
      {"", "bob", "x", kTwoCalendars, "",
       "Type your server's address, as your calendar's provider gives it (https://\xE2\x80\xA6)"
       "|||||",
       ""},
      {"cal.example.org", "bob", "", kTwoCalendars, "", "||Type the password for bob|||", ""},
      {"cal.example.org", "", "x", kTwoCalendars, "", "|Type the user name the password is for||||",
       ""},
      {"cal.example.org", "bob", "x",
       "echo 'brimday-events: the server refused the login as bob; check the user name and the "
       "password' >&2; exit 1",
       "", "|||the server refused the login as bob; check the user name and the password||",
       // OK finds again: nothing was found to choose from.
       "sync|setup|--user=bob|--list|--|https://cal.example.org|\n"
       "sync|setup|--user=bob|--list|--|https://cal.example.org|\n"},
      {"cal.example.org", "bob", "x", kTwoCalendars,
       "echo 'brimday-events: cannot reach cal.example.org: Connection refused; nothing was set "
       "up' >&2; exit 1",
       "|||2 calendars on cal.example.org: choose the one for Brimday's reminders, or create "
       "one||cannot reach cal.example.org: Connection refused; nothing was set up",
       "sync|setup|--user=bob|--list|--|https://cal.example.org|\n"
       "--file=@|sync|setup|--user=bob|--calendar=Personal|--|https://cal.example.org|\n"},
  };
  for (const auto& c : cases) {
    ::unlink(dir.File("calls").c_str());
    Script script;
    script.list = c.list;
    if (*c.setup != '\0') script.setup = c.setup;
    SetCompanion(script);
    SyncDialog dialog({companion, dir.path(), file}, std::nullopt);
    std::string remarks;
    bool open = false;
    const SyncDialog::Outcome outcome = RunWith(
        dialog, {[&] {
                   Fill(dialog, c.url, c.user, c.password);
                   dialog.find_button->do_callback();
                 },
                 [&] {
                   dialog.calendar_list->value(1);
                   dialog.calendar_list->do_callback();
                   dialog.ok_button->do_callback();
                 },
                 [&] {
                   for (const Fl_Box* box :
                        {dialog.url_remark_box, dialog.user_remark_box, dialog.password_remark_box,
                         dialog.find_remark_box, dialog.calendar_remark_box, dialog.problem_box}) {
                     remarks += (box == dialog.url_remark_box ? "" : "|") + Label(box);
                   }
                   open = dialog.shown();
                   dialog.Cancel();
                 }});
    EXPECT_EQ(SyncDialog::Outcome::kUnchanged, outcome) << c.remarks;
    EXPECT_TRUE(open) << c.remarks;
    EXPECT_EQ(c.remarks, remarks);
    std::string calls = c.calls;
    const size_t at = calls.find("--file=@");
    if (at != std::string::npos) calls.replace(at, 8, "--file=" + file);
    EXPECT_EQ(calls, Calls()) << c.remarks;
  }
}

// Create makes a new calendar without finding any first; its name is the
// person's, and one is needed.
TEST_F(SyncDialogTest, CreateSetsUpWithANewCalendarOfTheGivenName) {
  static const struct {
    const char* name;
    const char* calls;
    SyncDialog::Outcome outcome;
  } cases[] = {
      {"Brimday reminders",
       "--file=@|sync|setup|--user=bob|--create=Brimday reminders|--|"
       "https://cal.example.org|\n",
       SyncDialog::Outcome::kSetUp},
      {"Erinnerungen",
       "--file=@|sync|setup|--user=bob|--create=Erinnerungen|--|"
       "https://cal.example.org|\n",
       SyncDialog::Outcome::kSetUp},
      {"  ", "", SyncDialog::Outcome::kUnchanged},
  };
  for (const auto& c : cases) {
    ::unlink(dir.File("calls").c_str());
    SyncDialog dialog({companion, dir.path(), file}, std::nullopt);
    std::string remark;
    const SyncDialog::Outcome outcome =
        RunWith(dialog, {[&] {
                           Fill(dialog, "cal.example.org", "bob", "x");
                           dialog.create_check->value(1);
                           dialog.create_check->do_callback();
                           if (std::string(c.name) != "Brimday reminders") {
                             dialog.create_input->value(c.name);
                           }
                           dialog.ok_button->do_callback();
                         },
                         [&] {
                           remark = Label(dialog.calendar_remark_box);
                           if (dialog.shown()) dialog.Cancel();
                         }});
    EXPECT_EQ(c.outcome, outcome) << c.name;
    std::string calls = c.calls;
    const size_t at = calls.find("--file=@");
    if (at != std::string::npos) calls.replace(at, 8, "--file=" + file);
    EXPECT_EQ(calls, Calls()) << c.name;
    EXPECT_EQ(c.outcome == SyncDialog::Outcome::kSetUp ? "" : "Name the new calendar", remark);
  }
}

// Stop syncing, shown when sync is set up, asks first, then has the
// companion forget the setup: Sync now goes from the window.
TEST_F(SyncDialogTest, StopSyncingForgetsTheSetupAfterAQuestion) {
  SaveSyncSettings(dir.File("config"), {"https://cal.example.org/dav/bob/work/", "bob", file});
  Follow();
  ASSERT_TRUE(window.sync_button->visible());
  const int width = window.w();
  std::string question, url, user, intro;
  bool stop_shown = false;
  for (const bool yes : {false, true}) {
    window.on_sync_dialog = [&](SyncDialog& dialog) {
      dialog.confirm = [&](const std::string& asked) {
        question = asked;
        return yes;
      };
      stop_shown = dialog.stop_button->visible();
      url = dialog.url_input->value();
      user = dialog.user_input->value();
      intro = Label(dialog.intro_box);
      Fl::add_timeout(
          0.2,
          [](void* d) {
            auto* dialog = static_cast<SyncDialog*>(d);
            dialog->StopSyncing();
            if (!dialog->Running() && dialog->shown()) dialog->Cancel();
          },
          &dialog);
    };
    window.sync_setup_button->do_callback();
    EXPECT_TRUE(stop_shown);
    EXPECT_EQ("https://cal.example.org/dav/bob/work/", url);
    EXPECT_EQ("bob", user);
    EXPECT_EQ(0u, intro.find("Sync is set up with https://cal.example.org/dav/bob/work/ as bob."))
        << intro;
    EXPECT_EQ(
        "Stop syncing? The setup and the password are removed; your events stay in this "
        "file and on the server.",
        question);
    EXPECT_EQ(yes ? "sync|forget|\n" : "", Calls()) << yes;
    EXPECT_EQ(!yes, window.sync_button->visible()) << yes;
  }
  EXPECT_EQ(width - 106, window.w());
  EXPECT_EQ(
      "Sync stopped: the setup and the password are removed; your events stay here and on "
      "the server",
      window.StatusText());
}

// Sync now follows the setup whoever makes it (brimday-events sync setup in
// a terminal, say): it appears when the setup is for this window's file,
// goes when it is for another or is forgotten.
TEST_F(SyncDialogTest, SyncNowAppearsAndGoesWithASetupMadeElsewhere) {
  Follow();
  const int width = window.w();
  EXPECT_FALSE(window.sync_button->visible());
  static const struct {
    const char* what;
    const char* url;  // nullptr: no setup
    bool this_file;
    bool shown;
  } steps[] = {
      {"set up", "https://cal.example.org/dav/bob/work/", true, true},
      {"another server", "https://other.example.net/bob/", true, true},
      {"for another file", "https://cal.example.org/dav/bob/work/", false, false},
      {"this file again", "https://cal.example.org/dav/bob/work/", true, true},
      {"forgotten", nullptr, true, false},
  };
  for (const auto& s : steps) {
    if (s.url == nullptr) {
      RemoveSyncSettings(dir.File("config"));
    } else {
      SaveSyncSettings(dir.File("config"),
                       {s.url, "bob", s.this_file ? file : dir.File("Other.Dat")});
    }
    const std::string tooltip =
        s.url == nullptr
            ? ""
            : "Sync your events both ways with the calendar on " + HostOf(s.url) + " (Alt+S)";
    EXPECT_TRUE(PumpUntil(
        [&] {
          return window.sync_button->visible() == s.shown &&
                 (!s.shown || tooltip == window.sync_button->tooltip());
        },
        5))
        << s.what;
    EXPECT_EQ(width + (s.shown ? 106 : 0), window.w()) << s.what;
  }
}

// What the last sync did is told after every sync, whoever ran it (the
// daily check, brimday-events sync): its failure in red at once, and a good
// sync after it in its place; the state folder may not exist at first.
TEST_F(SyncDialogTest, TheLastSyncIsToldAfterASyncElsewhere) {
  SaveSyncSettings(dir.File("config"), {"https://cal.example.org/dav/bob/work/", "bob", file});
  Follow();
  ASSERT_TRUE(window.sync_button->visible());
  const std::string listed = window.StatusText();
  ASSERT_EQ(0, ::mkdir(dir.File("state").c_str(), 0700));
  SyncResult failed;
  failed.finished = 1718355600;
  failed.error = "cannot reach cal.example.org: Connection refused";
  failed.requests = 1;
  SyncResult good;
  good.finished = 1718359200;
  good.ok = true;
  good.added_here = 2;
  good.requests = 4;
  SaveSyncResult(dir.File("state"), failed);
  const std::string said_failed = "Last sync failed (" +
                                  SyncTimeText(failed.finished, session.Settings()) +
                                  "): cannot reach cal.example.org: Connection refused (1 "
                                  "request)";
  EXPECT_TRUE(PumpUntil([&] { return window.StatusText() == said_failed; }, 5))
      << window.StatusText();
  EXPECT_EQ(kProblemInk, window.status->labelcolor());
  EXPECT_EQ(said_failed + "\n(Alt+S syncs now)", std::string(window.sync_button->tooltip()));
  SaveSyncResult(dir.File("state"), good);
  const std::string said_good =
      "Last sync: " + SyncTimeText(good.finished, session.Settings()) + ", 2 added here (4 requests)";
  EXPECT_TRUE(PumpUntil([&] { return window.StatusText() == said_good; }, 5))
      << window.StatusText();
  EXPECT_EQ(FL_FOREGROUND_COLOR, window.status->labelcolor());
  EXPECT_EQ(said_good + "\n(Alt+S syncs now)", std::string(window.sync_button->tooltip()));
  // Another good one is told only in the tooltip once the line says the
  // list again.
  window.Refresh();
  good.finished += 3600;
  SaveSyncResult(dir.File("state"), good);
  const std::string tooltip = "Last sync: " + SyncTimeText(good.finished, session.Settings()) +
                              ", 2 added here (4 requests)\n(Alt+S syncs now)";
  EXPECT_TRUE(PumpUntil([&] { return window.sync_button->tooltip() == tooltip; }, 5));
  EXPECT_EQ(listed, window.StatusText());
}

}  // namespace
}  // namespace brimday::editor
