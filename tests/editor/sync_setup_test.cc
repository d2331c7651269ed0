// Sync...'s command lines for the companion, and what it answered read
// back, without a display.
#include "editor/sync_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimday::editor {
namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += part + "|";
  return text;
}

std::string Listed(const std::vector<FoundCalendar>& found) {
  std::string text;
  for (const FoundCalendar& c : found) text += c.url + " = " + c.name + ";";
  return text;
}

TEST(SyncSetupTest, TheCalendarListIsReadLineByLineAndOtherLinesAreLeft) {
  static const struct {
    const char* output;
    const char* found;
  } cases[] = {
      {"https://cal.example.org/dav/bob/personal/\tPersonal\n"
       "https://cal.example.org/dav/bob/work/\tWork\n",
       "https://cal.example.org/dav/bob/personal/ = Personal;"
       "https://cal.example.org/dav/bob/work/ = Work;"},
      // Without a last line end, with CR LF, a name holding a tab, none.
      {"http://127.0.0.1:5232/bob/a/\tA\tand B", "http://127.0.0.1:5232/bob/a/ = A\tand B;"},
      {"https://x.org/a/\tA\r\nhttps://x.org/b/\t\r\n",
       "https://x.org/a/ = A;https://x.org/b/ = ;"},
      // What the companion wrote on standard error is no calendar.
      {"brimday-events: warning: the server is slow\nhttps://x.org/a/\tA\n"
       "note\tnot a URL\n",
       "https://x.org/a/ = A;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, Listed(ReadCalendarList(c.output))) << c.output;
}

TEST(SyncSetupTest, ACalendarIsNamedByItsNameUnlessAnotherHasItOrItHasNone) {
  const std::vector<FoundCalendar> found = {
      {"https://x.org/dav/bob/personal/", "Personal"},
      {"https://x.org/dav/bob/work/", "Shared"},
      {"https://x.org/dav/bob/family/", "Shared"},
      {"https://x.org/dav/bob/nameless", ""},
      {"https://x.org/dav/bob/q/?x=1", ""},
  };
  static const char* const expected[] = {"Personal", "work", "family", "nameless", "q"};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(expected[i], CalendarArgument(found, i)) << found[i].url;
  }
}

TEST(SyncSetupTest, AnAddressTypedWithoutSchemeIsHttps) {
  static const struct {
    const char* typed;
    const char* used;
  } cases[] = {
      {"cloud.example.org", "https://cloud.example.org"},
      {"  cloud.example.org/remote.php/dav \t", "https://cloud.example.org/remote.php/dav"},
      {"https://cloud.example.org", "https://cloud.example.org"},
      {"http://127.0.0.1:5232/", "http://127.0.0.1:5232/"},
      // What the setup refuses stays as typed for it to say why.
      {"ftp://cloud.example.org", "ftp://cloud.example.org"},
      {"cloud.example.org/a://b", "https://cloud.example.org/a://b"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.used, ServerAddress(c.typed)) << c.typed;
}

TEST(SyncSetupTest, EachStepIsOneCommandLineWhoseValuesCannotPassForOptions) {
  using Step = SetupRequest::Step;
  static const struct {
    SetupRequest request;
    const char* argv;
  } cases[] = {
      {{Step::kList, "https://x.org", "bob", ""},
       "brimday-events|sync|setup|--user=bob|--list|--|https://x.org|"},
      {{Step::kList, "http://127.0.0.1:5232/", "", ""},
       "brimday-events|sync|setup|--list|--|http://127.0.0.1:5232/|"},
      {{Step::kCalendar, "https://x.org", "bob", "Work"},
       "brimday-events|--file=/home/bob/Events.Dat|sync|setup|--user=bob|--calendar=Work|--|"
       "https://x.org|"},
      {{Step::kCreate, "https://x.org", "bob", "Brimday reminders"},
       "brimday-events|--file=/home/bob/Events.Dat|sync|setup|--user=bob|--create=Brimday "
       "reminders|--|https://x.org|"},
      {{Step::kCalendar, "--help", "-u", "--list"},
       "brimday-events|--file=/home/bob/Events.Dat|sync|setup|--user=-u|--calendar=--list|--|"
       "--help|"},
      {{Step::kForget, "https://x.org", "bob", ""}, "brimday-events|sync|forget|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.argv, Joined(SetupCommand("brimday-events", "/home/bob/Events.Dat", c.request)))
        << c.argv;
  }
}

TEST(SyncSetupTest, TheCompanionsSentenceIsShownWithoutItsName) {
  static const struct {
    const char* outcome;
    const char* shown;
  } cases[] = {
      {"brimday-events: cannot reach x.org: Could not resolve host",
       "cannot reach x.org: Could not resolve host"},
      {"brimday: not ours", "brimday: not ours"},
      {"could not run /opt/brimday-events: No such file or directory",
       "could not run /opt/brimday-events: No such file or directory"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown, CompanionSentence("/opt/bin/brimday-events", c.outcome)) << c.outcome;
  }
}

}  // namespace
}  // namespace brimday::editor
