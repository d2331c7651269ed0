// The event window's widgets in-process on a private Xvfb (1024 x 768, no
// window manager): keys and clicks go through the X server, pixels are read
// back from the screen.

// GoogleTest first: X.h defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/calendar_popup.h"
#include "editor/date_banner.h"
#include "editor/desktop_look.h"
#include "editor/editor_session.h"
#include "editor/event_dialog.h"
#include "editor/event_table.h"
#include "editor/import_dialog.h"
#include "editor/label_text.h"
#include "editor/main_window.h"
#include "editor/notice_preview.h"
#include "editor/question_dialog.h"
#include "engine/check.h"
#include "engine/recording_shell.h"
#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "events/data_dir.h"
#include "sync/sync_result.h"
#include "sync/sync_settings.h"
#include "tests/common/event_test_util.h"
#include "tests/common/locale_guard.h"
#include "tests/ui/screen.h"
#include "ui/application.h"
#include "ui/notice_dialog.h"
#include "ui/notice_drawing.h"
#include "ui/pictures.h"
#include "ui/splash_window.h"

namespace brimday::editor {
namespace {

using ui::testing::After;
using ui::testing::CancelSteps;
using ui::testing::Click;
using ui::testing::FocusWindow;
using ui::testing::HandleSentEvents;
using ui::testing::PressKey;
using ui::testing::Pump;
using ui::testing::ScreenPixel;
using ui::testing::ScreenPixels;
using ui::testing::ShowFocused;
using ui::testing::Wheel;

const DateValue kToday = EncodeDate(2024, 6, 14);

// message is a view: the caller keeps its text alive.
Row MakeRow(int record, int days, int warn, std::string_view message) {
  Row row;
  row.number = record;
  row.due_date = kToday + days;
  row.today = kToday;
  row.warn_days = warn;
  row.message = message;
  row.flags.single = true;
  return row;
}

// Types text into window's focused widget, a key a character.
void TypeText(Fl_Window& window, const std::string& text) {
  for (char c : text) {
    if (c == ' ') {
      PressKey(window, XK_space);
    } else if (c >= 'A' && c <= 'Z') {
      PressKey(window, XK_a + (c - 'A'), ShiftMask);
    } else {
      PressKey(window, static_cast<unsigned long>(c));
    }
  }
  HandleSentEvents();
}

// Whether box's label shows whole in it.
bool LabelFits(const Fl_Widget& box) {
  if (box.label() == nullptr) return true;
  fl_font(box.labelfont(), box.labelsize());
  int w = box.w() - 6, h = 0;
  fl_measure(box.label(), w, h, 1);
  return h <= box.h() && w <= box.w() - 6;
}

// widget drawn into an offscreen image of w x h pixels, as RGB bytes.
std::vector<unsigned char> Offscreen(Fl_Widget& widget, int w, int h) {
  Fl_Image_Surface surface(w, h);
  surface.set_current();
  surface.draw(&widget);
  Fl_RGB_Image* image = surface.image();
  Fl_Display_Device::display_device()->set_current();
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  std::vector<unsigned char> pixels(data, data + static_cast<size_t>(w) * h * image->d());
  delete image;
  return pixels;
}

class TableTest : public ::testing::Test {
 protected:
  TableTest() : window(600, 300), table(new EventTable(0, 0, 600, 300)) {
    window.end();
    ShowFocused(window, *table);
  }
  ~TableTest() override { CancelSteps(); }

  std::vector<int> Records() const {
    std::vector<int> records;
    for (int i = 0; i < table->RowCount(); ++i) records.push_back(table->RowAt(i).number);
    return records;
  }

  Fl_Double_Window window;
  EventTable* table;
};

TEST_F(TableTest, SortsByDueAndByAClickedHeadingBothWays) {
  const EventProblem problem{29, "'x' is not a valid date"};
  Row broken;
  broken.number = 4;
  broken.problem = &problem;
  table->SetRows({MakeRow(1, 30, 0, "b"), MakeRow(2, 1, 9, "c"), MakeRow(3, 5, 3, "a"), broken});
  EXPECT_EQ((std::vector<int>{4, 2, 3, 1}), Records());
  // The Warn heading: after Due (96), When (120) and Repeats (80).
  Click(window, 96 + 120 + 80 + 20, 10);
  Pump(0.2);
  EXPECT_EQ(Column::kWarn, table->SortColumn());
  EXPECT_EQ((std::vector<int>{4, 1, 3, 2}), Records());
  Click(window, 96 + 120 + 80 + 20, 10);
  Pump(0.2);
  EXPECT_EQ((std::vector<int>{2, 3, 1, 4}), Records());
}

TEST_F(TableTest, KeysMoveTheSelectionAndAskForEditAndRemove) {
  std::vector<std::string> messages;
  for (int i = 1; i <= 200; ++i) messages.push_back("event " + std::to_string(i));
  std::vector<Row> rows;
  for (int i = 1; i <= 200; ++i) rows.push_back(MakeRow(i, i, 0, messages[i - 1]));
  table->SetRows(rows);
  int edits = 0, removals = 0;
  table->on_edit = [&] { ++edits; };
  table->on_remove = [&] { ++removals; };
  EXPECT_EQ(1, table->SelectedRecord());
  static const struct {
    unsigned long key;
    int record;
  } steps[] = {{XK_Down, 2},  {XK_Down, 3}, {XK_Up, 2},
               {XK_End, 200}, {XK_Home, 1}, {XK_Page_Down, 0 /* further down, checked below */}};
  for (const auto& step : steps) {
    PressKey(window, step.key);
    Pump(0.1);
    if (step.record != 0) {
      EXPECT_EQ(step.record, table->SelectedRecord()) << step.key;
    }
  }
  EXPECT_GT(table->SelectedRecord(), 5);
  PressKey(window, XK_Return);
  PressKey(window, XK_Delete);
  Pump(0.1);
  EXPECT_EQ(1, edits);
  EXPECT_EQ(1, removals);
}

TEST_F(TableTest, KeepsTheSelectedRecordAcrossNewRowsAndPaintsProblemsRed) {
  const EventProblem problem{20, "'x' is not a valid date"};
  Row broken;
  broken.number = 3;
  broken.problem = &problem;
  table->SetRows({MakeRow(1, 1, 0, "a"), MakeRow(2, 2, 0, "b"), broken}, 2);
  EXPECT_EQ(2, table->SelectedRecord());
  table->SetRows({MakeRow(2, 0, 0, "b"), MakeRow(5, 1, 0, "new"), broken});
  EXPECT_EQ(2, table->SelectedRecord());
  // Row 0 is the red one (unreadable first); it is not selected.
  // The Warn cell, empty for an unreadable record.
  const unsigned long pixel = ScreenPixel(window.x() + 96 + 120 + 80 + 10, window.y() + 24 + 11);
  EXPECT_EQ(0xFFC8C8ul, pixel);
}

TEST_F(TableTest, PaintsARecordThatNeverShowsRedLikeAnUnreadableOne) {
  // Readable, but no kind is set: the check passes it over.
  const EventProblem never_shown{5, "no notice ever shows"};
  Row silent = MakeRow(2, 5, 0, "b");
  silent.flags.single = false;
  silent.quiet_problem = &never_shown;
  table->SetRows({MakeRow(1, 1, 0, "a"), silent}, 1);
  EXPECT_EQ((std::vector<int>{2, 1}), Records());
  EXPECT_EQ(1, table->SelectedRecord());
  // The left of its Warn cell, on the first row.
  EXPECT_EQ(0xFFC8C8ul, ScreenPixel(window.x() + 96 + 120 + 80 + 10, window.y() + 24 + 11));
  EXPECT_EQ("line 5: no notice ever shows \xE2\x80\x94 b",
            CellText(table->RowAt(0), Column::kMessage));
}

// The first pixel that differs between the rectangles w x h at a and at b on
// the screen, as "x,y: a against b"; empty when none does.
std::string FirstDifference(int ax, int ay, int bx, int by, int w, int h) {
  const std::vector<unsigned long> a = ScreenPixels(ax, ay, w, h);
  const std::vector<unsigned long> b = ScreenPixels(bx, by, w, h);
  if (a.size() != b.size() || a.empty()) return "unreadable";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return std::to_string(i % w) + "," + std::to_string(i / w) + ": " + std::to_string(a[i]) +
             " against " + std::to_string(b[i]);
    }
  }
  return "";
}

TEST(NoticePreviewTest, PaintsTheNoticeDialogsPixelsAndScrollsATallNotice) {
  const std::string texts[] = {
      "Dentist\r\rDue in 5 days.",
      "A message far too long to fit into the notice's label on one single line of text\r\r"
      "Due in 5 days.\rline four\rline five\rline six",
  };
  ui::Application app;
  ui::TForm1 form1(app, [](Shell&) {});
  ui::TForm2 form2(app, form1);
  Fl_Double_Window window(ui::kNoticeWidth + 20, ui::kNoticeHeight + 20);
  auto* preview = new NoticePreview(10, 10);
  window.end();
  window.position(400, 0);
  window.show();
  for (const std::string& text : texts) {
    form2.SetLabel1Caption(text);
    form2.position(0, 0);
    form2.show();
    preview->SetText(text);
    Pump(0.3);
    const int px = window.x() + preview->x(), py = window.y() + preview->y();
    EXPECT_EQ(form2.h(), preview->NoticeHeight()) << text;
    EXPECT_EQ(ui::kNoticeHeight, preview->h()) << text;
    if (form2.h() == ui::kNoticeHeight) {
      EXPECT_EQ("",
                FirstDifference(form2.x(), form2.y(), px, py, ui::kNoticeWidth, ui::kNoticeHeight))
          << text;
      continue;
    }
    // A taller notice: its top, then scrolled to the end its bottom, left of
    // the scroll bar over its right margin.
    const int shown = ui::kNoticeWidth - 10;
    EXPECT_EQ("", FirstDifference(form2.x(), form2.y(), px, py, shown, ui::kNoticeHeight)) << text;
    preview->ScrollTo(form2.h());
    Pump(0.3);
    EXPECT_EQ(form2.h() - ui::kNoticeHeight, preview->ScrollTop());
    EXPECT_EQ("", FirstDifference(form2.x(), form2.y() + form2.h() - ui::kNoticeHeight, px, py,
                                  shown, ui::kNoticeHeight))
        << text;
  }
  form2.hide();
}

class DialogTest : public ::testing::Test {
 protected:
  ~DialogTest() override { CancelSteps(); }

  EventDialog::Hooks Hooks() {
    EventDialog::Hooks hooks;
    hooks.preview = [this](const EventInput& input) {
      InputPreview preview;
      preview.notice = input.message + "\r\rDue in 5 days.";
      preview.acceptable = input.date != "bad";
      preview.remark = preview.acceptable ? "" : "'bad' is not a valid date";
      ++previews;
      return preview;
    };
    hooks.read_date = [](const std::string& text) { return ReadIsoDate(text); };
    hooks.save = [this](const EventInput& input) -> std::string {
      saved.push_back(input);
      return refusal;
    };
    return hooks;
  }

  int previews = 0;
  std::vector<EventInput> saved;
  std::string refusal;
};

TEST_F(DialogTest, RefusedSaveKeepsTheInputAndSaysWhy) {
  EventInput input{"2024-06-20", FlagsOf(EventKind::kWeekly), "7", "Team meeting", true};
  EventDialog dialog("Edit event", input, true, kToday, Hooks());
  refusal =
      "Cannot open file Events.Dat: another program holds its lock; try again when it has "
      "finished";
  std::string problem;
  bool open_after_refusal = false;
  After(0.3, [&] { dialog.ok_button->do_callback(); });
  After(0.5, [&] {
    problem = dialog.Problem();
    open_after_refusal = dialog.shown();
    refusal.clear();
    PressKey(dialog, XK_Return);
  });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_TRUE(dialog.Run(nullptr));
  EXPECT_EQ(refusal.empty() ? "Cannot open file Events.Dat: another program holds its lock; try "
                              "again when it has finished"
                            : "",
            problem);
  EXPECT_TRUE(open_after_refusal);
  ASSERT_EQ(2u, saved.size());
  for (const EventInput& s : saved) {
    EXPECT_EQ("2024-06-20", s.date);
    EXPECT_EQ(FlagsOf(EventKind::kWeekly), s.kinds);
    EXPECT_EQ("7", s.warn_days);
    EXPECT_EQ("Team meeting", s.message);
    EXPECT_TRUE(s.acknowledged);
  }
}

TEST_F(DialogTest, EscapeChangesNothingAndAddHasNoAcknowledgedBox) {
  EventInput input{"2024-06-20", FlagsOf(EventKind::kOnce), "0", "x", true};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  After(0.3, [&] { PressKey(dialog, XK_Escape); });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(nullptr));
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(dialog.Input().acknowledged);
}

TEST_F(DialogTest, TypingUpdatesThePreview) {
  EventInput input{"2024-06-20", FlagsOf(EventKind::kOnce), "0", "", false};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  After(0.3, [&] {
    dialog.message_input->take_focus();
    for (unsigned long key : {XK_H, XK_i}) PressKey(dialog, key, key == XK_H ? ShiftMask : 0);
  });
  std::string shown;
  After(0.6, [&] {
    shown = dialog.preview->Text();
    dialog.Cancel();
  });
  After(5, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  EXPECT_EQ("Hi\r\rDue in 5 days.", shown);
}

// What a dialog's action lets out is said where the dialog says why it
// refuses its input, and the dialog stays open with that input.
TEST_F(DialogTest, AnActionThatThrowsIsShownInTheDialogWhichStaysOpen) {
  EventDialog::Hooks hooks = Hooks();
  hooks.preview = [](const EventInput& input) {
    if (input.message == "xy") throw Error("No event is selected", Error::Kind::kInvalidInput);
    return InputPreview{};
  };
  EventDialog dialog("Add event", {"2024-06-20", FlagsOf(EventKind::kOnce), "0", "x", false}, false,
                     kToday, hooks);
  After(0.3, [&] {
    dialog.message_input->take_focus();
    dialog.message_input->position(1);
    PressKey(dialog, XK_y);
  });
  std::string problem, message;
  bool open = false;
  After(0.6, [&] {
    problem = dialog.Problem();
    message = dialog.message_input->value();
    open = dialog.shown();
    dialog.Cancel();
  });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(nullptr));
  EXPECT_EQ("No event is selected", problem);
  EXPECT_EQ("xy", message);
  EXPECT_TRUE(open);
}

TEST_F(DialogTest, TheWheelAndTheScrollBarScrollTheNoticeOfALongMessageInThePreview) {
  EventInput input{
      "2024-06-20", FlagsOf(EventKind::kOnce), "0",
      "Call the plumber about the leaking kitchen tap before Friday, and ask about the "
      "radiator in the bathroom and the loose tiles by the back door",
      false};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  int height = 0, down = -1, up = -1, clicked = -1;
  After(0.3, [&] {
    height = dialog.preview->NoticeHeight();
    Wheel(dialog, dialog.preview->x() + 100, dialog.preview->y() + 60, 1);
  });
  After(0.6, [&] {
    down = dialog.preview->ScrollTop();
    Wheel(dialog, dialog.preview->x() + 100, dialog.preview->y() + 60, -5);
  });
  After(0.9, [&] {
    up = dialog.preview->ScrollTop();
    // The scroll bar's lower arrow, at the preview's bottom right.
    Click(dialog, dialog.preview->x() + ui::kNoticeWidth - 5, dialog.preview->y() + 146);
  });
  After(1.2, [&] {
    clicked = dialog.preview->ScrollTop();
    dialog.Cancel();
  });
  After(5, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  EXPECT_GT(height, ui::kNoticeHeight);
  EXPECT_GT(down, 0);
  EXPECT_EQ(0, up);
  EXPECT_GT(clicked, 0);
}

// A record may hold what no one could type: each field shows it and gives
// it back as it is, so that OK after changing another field keeps it.
TEST_F(DialogTest, GivesBackEveryFieldAsItWasShown) {
  static const EventInput inputs[] = {
      {"31/02/2024", KindFlags{false, true, false, true}, "-5", std::string(300, 'L'), true},
      {" 1/7/24 ", KindFlags{}, "9999", "yes", false},
      {"2024-06-20", FlagsOf(EventKind::kMonthly), "$A", "x", true},
  };
  for (const EventInput& input : inputs) {
    EventDialog dialog("Edit event", input, true, kToday, Hooks());
    const EventInput back = dialog.Input();
    EXPECT_EQ(input.date, back.date) << input.warn_days;
    EXPECT_EQ(input.kinds, back.kinds) << input.warn_days;
    EXPECT_EQ(input.warn_days, back.warn_days) << input.warn_days;
    EXPECT_EQ(input.message, back.message) << input.warn_days;
    EXPECT_EQ(input.acknowledged, back.acknowledged) << input.warn_days;
  }
}

// The import dialog's summary line says the summary, and a failure of one of
// its actions in the red the window says every problem in; each as it is
// worded, an '@' (a path's, a vCard's) included.
TEST(ImportDialogTest, TheSummaryLineSaysAFailureInTheProblemRedAsItIsWorded) {
  ImportRow row;
  row.what = "skip";
  row.message = "Anna's birthday";
  const Error failure("Cannot open file /tmp/me@work/Events.Dat", Error::Kind::kCannotOpen,
                      EACCES);
  ImportDialog dialog({row}, {false}, "skipped 1 (birthday 'me@work' is no date)");
  // The summary line: the window's box that says the summary.
  Fl_Widget* line = nullptr;
  for (int i = 0; i < dialog.children(); ++i) {
    const char* label = dialog.child(i)->label();
    if (label != nullptr && std::string(label).rfind("skipped", 0) == 0) line = dialog.child(i);
  }
  ASSERT_NE(nullptr, line);
  EXPECT_EQ("skipped 1 (birthday 'me@@work' is no date)", std::string(line->label()));
  dialog.ShowError(failure);
  EXPECT_EQ("Cannot open file /tmp/me@@work/Events.Dat", std::string(line->label()));
  EXPECT_EQ(LabelText(ExplainError(failure)), line->label());
  EXPECT_EQ(kProblemInk, line->labelcolor());
}

// Enter adds the ticked rows wherever the focus is, as on the Add button:
// a check box just unticked (a series' row among them) keeps the focus and
// must not take Enter for a move to the next box.
TEST(ImportDialogTest, EnterOnAnUntickedBoxAddsTheTickedRows) {
  ImportRow yoga{"add", "17/06/2024", "every 2 weeks", "0", "Yoga", ""};
  ImportRow party{"add", "25/06/2024", "once", "0", "Summer party", ""};
  static const struct {
    int untick;
    int focus_after;  // where the focus is when Enter is pressed
  } cases[] = {{0, 0}, {1, 1}, {0, 1}};
  for (const auto& c : cases) {
    ImportDialog dialog({yoga, party}, {true, true}, "would add 2");
    bool answered = false;
    ui::testing::After(0.3, [&] {
      Fl_Check_Button* box = dialog.boxes[static_cast<size_t>(c.untick)];
      ui::testing::Click(dialog, box->x() + 6, box->y() + box->h() / 2);
      Fl::flush();
      dialog.boxes[static_cast<size_t>(c.focus_after)]->take_focus();
      ui::testing::PressKey(dialog, XK_Return);
    });
    ui::testing::After(1.5, [&] {
      if (dialog.shown()) dialog.hide();
    });
    answered = dialog.Run(nullptr);
    ui::testing::CancelSteps();
    EXPECT_TRUE(answered) << c.untick << " " << c.focus_after;
    std::vector<bool> chosen = {true, true};
    chosen[static_cast<size_t>(c.untick)] = false;
    EXPECT_EQ(chosen, dialog.Chosen()) << c.untick << " " << c.focus_after;
  }
}

// A message too long for its row is cut there, and shown whole with its
// note on hovering: two rows cut alike can be told apart.
TEST(ImportDialogTest, HoveringOverARowShowsItsWholeMessage) {
  const std::string head(40, 'x');
  ImportRow birthday, anniversary;
  birthday.what = anniversary.what = "add";
  birthday.message = head + " Anna Maria's birthday";
  anniversary.message = head + " Anna Maria's anniversary";
  anniversary.note = "next after 12/06/2010 @ home";
  ImportDialog dialog({birthday, anniversary}, {true, true}, "would add 2");
  std::vector<std::string> tips;
  const std::function<void(Fl_Widget*)> walk = [&](Fl_Widget* w) {
    if (w->tooltip() != nullptr) tips.push_back(w->tooltip());
    if (Fl_Group* g = w->as_group()) {
      for (int i = 0; i < g->children(); ++i) walk(g->child(i));
    }
  };
  walk(&dialog);
  const std::vector<std::string> expected = {
      birthday.message, anniversary.message + "\nnext after 12/06/2010 @@ home"};
  EXPECT_EQ(expected, tips);
}

// The preview is in the window's own font, not a fixed-width one: its
// columns line up by their widths, each starting at the same place in
// every row and the headings, past the widest cell before it, and no cell
// is padded with spaces to line up.
TEST(ImportDialogTest, ColumnsLineUpByTheirWidthsInTheWindowsFont) {
  ImportRow wide, narrow;
  wide.what = "already there";
  wide.date = "28/02/2025";
  wide.repeats = "monthly";
  wide.warn = "14";
  wide.message = "WWWW @ home";
  narrow.what = "add";
  narrow.date = "01/01/2025";
  narrow.repeats = "once";
  narrow.warn = "3";
  narrow.message = "iii";
  narrow.note = "at 23:30, reminded on its day";
  ImportDialog dialog({wide, narrow}, {false, true}, "would add 1");
  ASSERT_NE(nullptr, dialog.heading);
  ASSERT_EQ(2u, dialog.row_boxes.size());
  const std::vector<const ImportRowBox*> all = {dialog.heading, dialog.row_boxes[0],
                                                dialog.row_boxes[1]};
  EXPECT_EQ((std::vector<std::string>{"already there", "28/02/2025", "monthly", "14",
                                      "WWWW @ home", ""}),
            dialog.row_boxes[0]->Cells());
  EXPECT_EQ((std::vector<std::string>{"add", "01/01/2025", "once", "3", "iii",
                                      "at 23:30, reminded on its day"}),
            dialog.row_boxes[1]->Cells());
  for (const ImportRowBox* row : all) {
    EXPECT_EQ(row == dialog.heading ? kWindowBoldFont : kWindowFont, row->labelfont());
    ASSERT_EQ(6u, row->Cells().size());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(dialog.heading->CellX(i), row->CellX(i)) << i;
      if (i == 0) continue;
      // Past the widest cell of the column before, in its own font.
      for (const ImportRowBox* other : all) {
        fl_font(other->labelfont(), other->labelsize());
        EXPECT_LT(row->CellX(i - 1) + fl_width(other->Cells()[i - 1].c_str()), row->CellX(i))
            << other->Cells()[i - 1];
      }
    }
  }
  // "already there" is far wider than "add" in a proportional font.
  fl_font(kWindowFont, kWindowFontSize);
  EXPECT_GT(fl_width("already there"), 2 * fl_width("add"));
}

// What is typed into the warning days stays as typed, and the line under
// them says why it cannot be taken, in the companion's words.
TEST(WarnDaysTest, SayWhyTheyAreRefusedInsteadOfChangingThem) {
  EditorSession::Options options;
  options.today = [] { return Ymd{2024, 6, 14}; };
  EditorSession session("/nonexistent/brimday/Events.Dat", options);
  EventDialog::Hooks hooks;
  hooks.preview = [&](const EventInput& in) { return session.Preview(in); };
  hooks.save = [&](const EventInput& in) -> std::string {
    try {
      session.Add(in);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  };
  EventDialog dialog("Add event", {"2024-06-20", FlagsOf(EventKind::kOnce), "0", "Dentist", false},
                     false, kToday, hooks);
  struct Step {
    std::vector<unsigned long> keys;  // typed over the field's text
    std::string text;                 // the field's text after them
    std::string remark;               // the line under it
  };
  const std::vector<Step> steps = {
      {{XK_minus, XK_5}, "-5", "'-5' is negative; warning days are 0 to 366"},
      {{XK_Up}, "0", ""},
      {{XK_a, XK_b, XK_c}, "abc", "'abc' is not a whole number; warning days are 0 to 366"},
      {{XK_9, XK_9, XK_9}, "999", "'999' is above the maximum; warning days are 0 to 366"},
      {{XK_Down}, "366", ""},
      {{XK_BackSpace}, "", "the warning days are empty; give a whole number from 0 to 366"},
  };
  std::vector<std::string> texts, remarks;
  std::string refusal;
  double t = 0.3;
  for (const Step& step : steps) {
    After(t, [&] {
      dialog.warn_input->take_focus();
      // Typing replaces the whole text; Up and Down step what is there.
      if (step.keys[0] != XK_Up && step.keys[0] != XK_Down) {
        dialog.warn_input->position(dialog.warn_input->size(), 0);
      }
      for (unsigned long key : step.keys) PressKey(dialog, key);
    });
    After(t + 0.3, [&] {
      texts.push_back(dialog.warn_input->value());
      remarks.push_back(dialog.warn_remark_box->label() ? dialog.warn_remark_box->label() : "");
    });
    t += 0.6;
  }
  // OK with refused warning days goes to them: the refusal is said under
  // them, and only there.
  std::string problem;
  bool focused = false;
  After(t, [&] {
    dialog.warn_input->value("-2");
    dialog.date_input->take_focus();
    dialog.ok_button->do_callback();
    refusal = dialog.warn_remark_box->label();
    problem = dialog.Problem();
    focused = Fl::focus() == dialog.warn_input;
    dialog.Cancel();
  });
  After(t + 10, [&] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(nullptr));
  ASSERT_EQ(steps.size(), texts.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].text, texts[i]) << i;
    EXPECT_EQ(steps[i].remark, remarks[i]) << i;
  }
  EXPECT_EQ("'-2' is negative; warning days are 0 to 366", refusal);
  EXPECT_EQ("", problem);
  EXPECT_TRUE(focused);
}

TEST_F(DialogTest, CalendarPicksWithArrowsAndPageKeys) {
  EventInput input{"2024-06-14", FlagsOf(EventKind::kOnce), "0", "x", false};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  // F4 in the date field opens the calendar; each key is sent to the
  // calendar window, which has the keyboard while it is up.
  auto calendar_key = [](unsigned long key) {
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
      if (dynamic_cast<CalendarPopup*>(w) != nullptr) PressKey(*w, key);
    }
  };
  After(0.3, [&] { PressKey(dialog, XK_F4); });
  double t = 0.6;
  // Right: 15 June; Down: 22 June; Page Down: 22 July; Up: 15 July;
  // Page Up twice: 15 May; Left: 14 May.
  for (unsigned long key :
       {XK_Right, XK_Down, XK_Page_Down, XK_Up, XK_Page_Up, XK_Page_Up, XK_Left, XK_Return}) {
    After(t, [&, key] { calendar_key(key); });
    t += 0.15;
  }
  std::string picked;
  After(t + 0.3, [&] {
    picked = dialog.date_input->value();
    dialog.Cancel();
  });
  After(8, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  EXPECT_EQ("2024-05-14", picked);
}

TEST_F(DialogTest, CalendarEscapeKeepsTheDateAndAClickPicksADay) {
  EventInput input{"2024-06-14", FlagsOf(EventKind::kOnce), "0", "x", false};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  CalendarPopup* open = nullptr;
  auto find = [&] {
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
      if (auto* c = dynamic_cast<CalendarPopup*>(w)) open = c;
    }
  };
  After(0.3, [&] { dialog.calendar_button->do_callback(); });
  After(0.6, [&] {
    find();
    if (open) PressKey(*open, XK_Escape);
  });
  std::string after_escape;
  After(0.9, [&] {
    after_escape = dialog.date_input->value();
    open = nullptr;
    dialog.calendar_button->do_callback();
  });
  After(1.2, [&] {
    find();
    int x = 0, y = 0;
    if (open && open->CellOf(EncodeDate(2024, 6, 27), &x, &y)) {
      Click(*open, x - open->x(), y - open->y());
    }
  });
  std::string after_click;
  After(1.6, [&] {
    after_click = dialog.date_input->value();
    dialog.Cancel();
  });
  After(8, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  EXPECT_EQ("2024-06-14", after_escape);
  EXPECT_EQ("2024-06-27", after_click);
}

TEST_F(DialogTest, TabVisitsEachFieldOnceAndTheArrowsChooseTheKind) {
  EventInput input{"2024-06-20", FlagsOf(EventKind::kWeekly), "7", "Team meeting", false};
  EventDialog dialog("Edit event", input, true, kToday, Hooks());
  std::vector<Fl_Widget*> order;
  Fl_Widget* before_date = nullptr;
  std::vector<KindFlags> kinds;
  std::vector<Fl_Widget*> focus;
  After(0.3, [&] {
    for (int i = 0; i < 9; ++i) {
      PressKey(dialog, XK_Tab);
      HandleSentEvents();
      order.push_back(Fl::focus());
    }
    PressKey(dialog, XK_Tab, ShiftMask);
    HandleSentEvents();
    before_date = Fl::focus();
    // From the date to the repeats: past the calendar button.
    dialog.date_input->take_focus();
    PressKey(dialog, XK_Tab);
    PressKey(dialog, XK_Tab);
    HandleSentEvents();
    for (unsigned long key : {XK_Down, XK_Right, XK_Down, XK_Up, XK_Left}) {
      PressKey(dialog, key);
      HandleSentEvents();
      kinds.push_back(dialog.Input().kinds);
      focus.push_back(Fl::focus());
    }
    dialog.Cancel();
  });
  After(8, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  // The chosen kind is the repeats' one stop.
  const std::vector<Fl_Widget*> expected = {
      dialog.calendar_button, dialog.repeats_buttons[1], dialog.more_button, dialog.warn_input,
      dialog.acknowledged_check, dialog.message_input, dialog.ok_button, dialog.cancel_button,
      dialog.date_input};
  EXPECT_EQ(expected, order);
  EXPECT_EQ(dialog.cancel_button, before_date);
  const EventKind chosen[] = {EventKind::kMonthly, EventKind::kYearly, EventKind::kOnce, EventKind::kYearly,
                            EventKind::kMonthly};
  ASSERT_EQ(5u, kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(FlagsOf(chosen[i]), kinds[i]) << i;
    EXPECT_EQ(dialog.repeats_buttons[static_cast<int>(chosen[i])], focus[i]) << i;
  }
}

// Typing "New message" after Alt+M once chose Monthly, set Acknowledged and
// changed the kind again with its letters, and OK saved that.
TEST_F(DialogTest, OnlyAltWithAnUnderlinedLetterGoesToAField) {
  EventInput input{"2024-06-20", FlagsOf(EventKind::kOnce), "7", "Dentist", false};
  EventDialog dialog("Edit event", input, true, kToday, Hooks());
  static const struct {
    unsigned long key;
    int field;  // index into fields below
  } alt_keys[] = {{XK_d, 0}, {XK_o, 1}, {XK_w, 2}, {XK_n, 3}, {XK_y, 4},
                  {XK_r, 5}, {XK_a, 6}, {XK_m, 7}};
  const std::vector<Fl_Widget*> fields = {
      dialog.date_input,        dialog.repeats_buttons[0], dialog.repeats_buttons[1],
      dialog.repeats_buttons[2], dialog.repeats_buttons[3], dialog.warn_input,
      dialog.acknowledged_check, dialog.message_input};
  std::vector<Fl_Widget*> focused;
  EventInput typed, after_letters;
  Fl_Widget* focus_after_letters = nullptr;
  After(0.3, [&] {
    for (const auto& k : alt_keys) {
      PressKey(dialog, k.key, Mod1Mask);
      HandleSentEvents();
      focused.push_back(Fl::focus());
    }
    dialog.SetInput(input);
    PressKey(dialog, XK_m, Mod1Mask);
    TypeText(dialog, "New message");
    typed = dialog.Input();
    // Where no text is typed, the letters of every control do nothing.
    PressKey(dialog, XK_n, Mod1Mask);
    TypeText(dialog, "Acknowledged once weekly yearly remove");
    after_letters = dialog.Input();
    focus_after_letters = Fl::focus();
    PressKey(dialog, XK_Return);
  });
  After(8, [&] { dialog.Cancel(); });
  EXPECT_TRUE(dialog.Run(nullptr));
  ASSERT_EQ(std::size(alt_keys), focused.size());
  for (size_t i = 0; i < focused.size(); ++i) {
    EXPECT_EQ(fields[alt_keys[i].field], focused[i]) << i;
  }
  EXPECT_EQ("New message", typed.message);
  EXPECT_EQ(FlagsOf(EventKind::kOnce), typed.kinds);
  EXPECT_FALSE(typed.acknowledged);
  EXPECT_EQ("New message", after_letters.message);
  EXPECT_EQ(FlagsOf(EventKind::kMonthly), after_letters.kinds);
  EXPECT_FALSE(after_letters.acknowledged);
  EXPECT_EQ("2024-06-20", after_letters.date);
  EXPECT_EQ("7", after_letters.warn_days);
  EXPECT_EQ(dialog.repeats_buttons[2], focus_after_letters);
  ASSERT_EQ(1u, saved.size());
  EXPECT_EQ("New message", saved[0].message);
  EXPECT_EQ(FlagsOf(EventKind::kMonthly), saved[0].kinds);
}

TEST_F(DialogTest, EnterInAnyFieldIsOkAndOnCancelCancels) {
  using Field = Fl_Widget* (*)(EventDialog&);
  static const struct {
    const char* what;
    Field field;
    bool saves;
  } cases[] = {
      {"date", [](EventDialog& d) -> Fl_Widget* { return d.date_input; }, true},
      {"warning days", [](EventDialog& d) -> Fl_Widget* { return d.warn_input; }, true},
      {"acknowledged", [](EventDialog& d) -> Fl_Widget* { return d.acknowledged_check; }, true},
      {"message", [](EventDialog& d) -> Fl_Widget* { return d.message_input; }, true},
      {"Cancel", [](EventDialog& d) -> Fl_Widget* { return d.cancel_button; }, false},
  };
  for (const auto& c : cases) {
    saved.clear();
    EventDialog dialog("Edit event", {"2024-06-20", FlagsOf(EventKind::kOnce), "0", "x", false},
                       true, kToday, Hooks());
    After(0.3, [&] {
      c.field(dialog)->take_focus();
      PressKey(dialog, XK_Return);
    });
    After(5, [&] { dialog.Cancel(); });
    EXPECT_EQ(c.saves, dialog.Run(nullptr)) << c.what;
    EXPECT_EQ(c.saves ? 1u : 0u, saved.size()) << c.what;
    CancelSteps();
  }
  // On the kind: the repeats' stop.
  saved.clear();
  EventDialog dialog("Edit event", {"2024-06-20", FlagsOf(EventKind::kOnce), "0", "x", false}, true,
                     kToday, Hooks());
  After(0.3, [&] {
    PressKey(dialog, XK_w, Mod1Mask);
    PressKey(dialog, XK_Return);
  });
  After(5, [&] { dialog.Cancel(); });
  EXPECT_TRUE(dialog.Run(nullptr));
  ASSERT_EQ(1u, saved.size());
  EXPECT_EQ(FlagsOf(EventKind::kWeekly), saved[0].kinds);
}

// The calendar was a titled window, with buttons to minimise and maximise
// it, over the date field.
TEST_F(DialogTest, CalendarIsABorderlessPopUpBelowTheDateField) {
  EventInput input{"2024-06-14", FlagsOf(EventKind::kOnce), "0", "x", false};
  EventDialog dialog("Add event", input, false, kToday, Hooks());
  dialog.position(300, 200);
  CalendarPopup* open = nullptr;
  int x = 0, y = 0, border = 1, override_redirect = 0, field_x = 0, field_bottom = 0;
  bool closed = false;
  std::string date_after;
  After(0.3, [&] { PressKey(dialog, XK_F4); });
  After(0.7, [&] {
    for (Fl_Window* win = Fl::first_window(); win != nullptr; win = Fl::next_window(win)) {
      if (auto* calendar = dynamic_cast<CalendarPopup*>(win)) open = calendar;
    }
    if (open == nullptr) return;
    x = open->x(), y = open->y();
    border = open->border();
    override_redirect = open->override() != 0;
    field_x = dialog.x() + dialog.date_input->x();
    field_bottom = dialog.y() + dialog.date_input->y() + dialog.date_input->h();
    // A click outside closes it without a choice.
    Click(*open, open->w() + 20, -20);
  });
  After(1.1, [&] {
    // The calendar is gone with the call that showed it.
    closed = open != nullptr;
    for (Fl_Window* win = Fl::first_window(); win != nullptr; win = Fl::next_window(win)) {
      if (dynamic_cast<CalendarPopup*>(win) != nullptr) closed = false;
    }
    date_after = dialog.date_input->value();
    dialog.Cancel();
  });
  After(8, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  ASSERT_NE(nullptr, open);
  EXPECT_EQ(0, border);
  EXPECT_TRUE(override_redirect);
  EXPECT_EQ(field_x, x);
  EXPECT_EQ(field_bottom, y);
  EXPECT_TRUE(closed);
  EXPECT_EQ("2024-06-14", date_after);
}

TEST(CalendarPopupTest, OpensAboveAFieldAtTheScreensFootAndStaysOnTheScreen) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh);
  static const struct {
    const char* where;
    int right, bottom;  // the field's top-left corner from the screen's right and bottom
    bool above;
  } cases[] = {{"room below", 600, 600, false},
               {"the foot of the screen", 600, 40, true},
               {"the screen's right edge", 30, 600, false}};
  for (const auto& c : cases) {
    CalendarPopup calendar(kToday, kToday);
    const int field_x = sx + sw - c.right, field_y = sy + sh - c.bottom, field_h = 25;
    int x = 0, y = 0;
    After(0.3, [&] {
      x = calendar.x();
      y = calendar.y();
      PressKey(calendar, XK_Escape);
    });
    After(5, [&] { calendar.hide(); });
    EXPECT_EQ(std::nullopt, calendar.Pick(field_x, field_y, field_h)) << c.where;
    EXPECT_EQ(std::min(field_x, sx + sw - calendar.w()), x) << c.where;
    EXPECT_EQ(c.above ? field_y - calendar.h() : field_y + field_h, y) << c.where;
    CancelSteps();
  }
}

// The event dialog over the real model, 14 June 2024.
class SessionDialogTest : public ::testing::Test {
 protected:
  SessionDialogTest() : session("/nonexistent/brimday/Events.Dat", Options()) {
    hooks.preview = [this](const EventInput& in) { return session.Preview(in); };
    hooks.save = [this](const EventInput&) -> std::string {
      ++saves;
      return "";
    };
  }
  ~SessionDialogTest() override { CancelSteps(); }

  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2024, 6, 14}; };
    return options;
  }

  // "date|kind|warn|message|save" as the dialog says them under each field
  // and above the buttons.
  static std::string Remarks(const EventDialog& dialog) {
    std::string text;
    for (const Fl_Box* box : {dialog.remark_box, dialog.kind_remark_box, dialog.warn_remark_box,
                              dialog.message_remark_box, dialog.problem_box}) {
      if (!text.empty() || box != dialog.remark_box) text += "|";
      text += box->label() ? box->label() : "";
    }
    return text;
  }

  static void Set(Fl_Input* field, const std::string& text) {
    field->value(text.c_str());
    field->do_callback();
  }

  EditorSession session;
  EventDialog::Hooks hooks;
  int saves = 0;
};

// The hint under the date: the day a phrase reads as, a few ways to say a
// date, and no hint while the date has a remark of its own.
TEST_F(SessionDialogTest, TheDateFieldSaysWhichDayItReadsAsAndAFewWordsThatWork) {
  hooks.read_date = [this](const std::string& text) { return session.ReadDateText(text); };
  hooks.date_text = [this](DateValue date) { return session.DateFieldText(date); };
  EventDialog dialog("Add event", {"in 3 days", FlagsOf(EventKind::kOnce), "0", "Dentist", false},
                     false, kToday, hooks);
  const auto hint = [&dialog] {
    const char* label = dialog.date_hint_box->label();
    return std::string(label ? label : "");
  };
  static const struct {
    const char* typed;
    const char* day;  // today is Friday 14 June 2024
  } cases[] = {
      {"in 3 days", "Monday "},  {"next week", "Monday "},    {"end of month", "Sunday "},
      {"the 15th", "Saturday "}, {"2024-06-20", "Thursday "},
  };
  for (const auto& c : cases) {
    Set(dialog.date_input, c.typed);
    EXPECT_EQ(0u, hint().find(c.day)) << c.typed << ": " << hint();
    EXPECT_NE(std::string::npos, hint().find("Also: in 3 days, next week, end of month, the 15th"))
        << c.typed;
  }
  Set(dialog.date_input, "2024-06-30");
  const std::string day = session.DateFieldText(EncodeDate(2024, 6, 30));
  EXPECT_EQ("Sunday " + day + ". Also: in 3 days, next week, end of month, the 15th, fri", hint());
  // A refusal is said alone.
  Set(dialog.date_input, "soon");
  EXPECT_EQ("", hint());
  EXPECT_NE(std::string::npos, Remarks(dialog).find("'soon' is not a date")) << Remarks(dialog);
}

// A message refused once showed under the date too, and stayed after it
// was mended; the date's remark was cut off by the repeats under it.
TEST_F(SessionDialogTest, EachRefusalIsSaidOnceUnderItsFieldAndGoesWhenMended) {
  EventDialog dialog("Add event", {"2024-06-20", FlagsOf(EventKind::kOnce), "0", "", false}, false,
                     kToday, hooks);
  std::vector<std::string> said;
  Fl_Widget* focus_after_ok = nullptr;
  bool date_remark_whole = false, rows_in_order = false;
  After(0.3, [&] {
    said.push_back(Remarks(dialog));  // no word about the message not yet typed
    Set(dialog.message_input, std::string(300, 'm'));
    said.push_back(Remarks(dialog));
    dialog.date_input->take_focus();
    dialog.ok_button->do_callback();
    said.push_back(Remarks(dialog));
    focus_after_ok = Fl::focus();
    Set(dialog.message_input, "Dentist");
    said.push_back(Remarks(dialog));
    Set(dialog.message_input, "");
    dialog.ok_button->do_callback();
    said.push_back(Remarks(dialog));
    Set(dialog.message_input, "Dentist");
    Set(dialog.date_input, "soon");
    Set(dialog.warn_input, "-1");
    said.push_back(Remarks(dialog));
    ui::testing::Flush();
    date_remark_whole = LabelFits(*dialog.remark_box);
    // Every row under the one before it, each remark whole.
    const Fl_Widget* rows[] = {dialog.date_input,        dialog.remark_box,
                               dialog.repeats_group,     dialog.kind_remark_box,
                               dialog.warn_input,        dialog.warn_remark_box,
                               dialog.message_input,     dialog.message_remark_box,
                               dialog.problem_box,       dialog.ok_button};
    rows_in_order = true;
    for (size_t i = 1; i < std::size(rows); ++i) {
      const bool remark = dynamic_cast<const Fl_Box*>(rows[i]) != nullptr;
      rows_in_order = rows_in_order &&
                          rows[i - 1]->y() + rows[i - 1]->h() <= rows[i]->y() &&
                          (!remark || LabelFits(*rows[i]));
    }
    rows_in_order =
        rows_in_order && dialog.ok_button->y() + dialog.ok_button->h() <= dialog.h();
    Set(dialog.date_input, "2024-06-21");
    Set(dialog.warn_input, "1");
    said.push_back(Remarks(dialog));
    dialog.ok_button->do_callback();
  });
  After(8, [&] { dialog.Cancel(); });
  EXPECT_TRUE(dialog.Run(nullptr));
  const std::vector<std::string> expected = {
      "||||",
      "|||the message is 300 bytes long; at most 255 fit|",
      "|||the message is 300 bytes long; at most 255 fit|",
      "||||",
      "|||the message is empty; say what the event is|",
      "'soon' is not a date; write YYYY-MM-DD, dd/mm/yyyy, today, tomorrow, +3, in 2 weeks, "
      "friday, the 15th or 20 Dec"
      "||'-1' is negative; warning days are 0 to 366||",
      "||||",
  };
  EXPECT_EQ(expected, said);
  EXPECT_EQ(dialog.message_input, focus_after_ok);
  EXPECT_TRUE(date_remark_whole);
  EXPECT_TRUE(rows_in_order);
  EXPECT_EQ(1, saves);
}

// The preview once enabled Acknowledge on the event's own day, where the
// notice disables it, and said nothing of the day it showed.
TEST_F(SessionDialogTest, PreviewIsTheNoticeItsFirstShowingDisplays) {
  static const struct {
    const char* date;
    const char* warn;
    const char* message;
    // What the check shows, from its own rules: the text and whether the
    // event is due that day (Acknowledge disabled).
    const char* notice;
    bool due_today;
    const char* day;
  } cases[] = {
      {"2024-06-14", "0", "Dentist", "Dentist\r\rDue Today", true, "Shown today:"},
      {"2024-06-15", "0", "Party", "Party\r\rDue Today", true, "Shown tomorrow, 15/06/2024:"},
      {"2024-06-20", "7", "Bins", "Bins\r\rDue in 6 days.", false, "Shown today:"},
  };
  ui::Application app;
  ui::TForm1 form1(app, [](Shell&) {});
  ui::TForm2 form2(app, form1);
  form2.position(0, 0);
  form2.show();
  for (const auto& c : cases) {
    EventDialog dialog("Add event", {c.date, FlagsOf(EventKind::kOnce), c.warn, c.message, false},
                       false, kToday, hooks);
    dialog.position(300, 0);
    dialog.show();
    form2.SetLabel1Caption(c.notice);
    form1.DueToday = c.due_today;
    form2.FormActivate();
    Pump(0.3);
    Fl::focus(nullptr);  // neither shows a focus frame
    EXPECT_EQ(c.notice, dialog.preview->Text()) << c.message;
    EXPECT_STREQ(c.day, dialog.notice_day_box->label()) << c.message;
    EXPECT_LE(dialog.notice_day_box->y() + dialog.notice_day_box->h(), dialog.preview->y())
        << c.message;
    const std::vector<unsigned char> notice =
        Offscreen(form2, ui::kNoticeWidth, ui::kNoticeHeight);
    const std::vector<unsigned char> shown =
        Offscreen(*dialog.preview, ui::kNoticeWidth, ui::kNoticeHeight);
    ASSERT_EQ(notice.size(), shown.size());
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < notice.size(); ++i) {
      if (notice[i] != shown[i] && differences++ == 0) first = i / 3;
    }
    EXPECT_EQ(0u, differences) << c.message << ": first at " << first % ui::kNoticeWidth << ","
                               << first / ui::kNoticeWidth;
    dialog.hide();
  }
  form2.hide();
}

// The event window over a file of one event, shown and focused.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest()
      : path(dir.File("Events.Dat")),
        session((test::WriteEventFile(path, test::Rec("2024-06-20", "3", "single")), path),
                Options()),
        window(session, "") {
    window.Refresh();
    ShowFocused(window, *window.table);
  }
  ~MainWindowTest() override { CancelSteps(); }

  static EditorSession::Options Options() {
    EditorSession::Options options;
    options.today = [] { return Ymd{2024, 6, 14}; };
    return options;
  }

  // Sets up the sync of the window's file with cal.example.org in the
  // folder "config".
  void SetUpSync() {
    char real[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath(dir.path().c_str(), real));
    SaveSyncSettings(dir.File("config"),
                     {"https://cal.example.org/dav/", "bob", std::string(real) + "/Events.Dat"});
  }

  // Writes count events, one a day from 15/06/2024 ("Event 1" ...), and
  // shows them.
  void WriteEvents(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
      const Ymd due = DecodeDate(EncodeDate(2024, 6, 15) + i - 1);
      char text[16];
      std::snprintf(text, sizeof text, "%02d/%02d/%04d", due.day, due.month, due.year);
      const std::vector<std::string> rec =
          test::Rec(text, "0", "single", false, "Event " + std::to_string(i));
      lines.insert(lines.end(), rec.begin(), rec.end());
    }
    test::WriteEventFile(path, lines);
    window.Refresh();
  }

  test::TempDir dir;
  std::string path;
  EditorSession session;
  MainWindow window;
};

// An exception an action of the window lets out ends that action only: the
// line under the table says why, as for a refused change, and the window
// goes on taking keys.
TEST_F(MainWindowTest, AnActionThatThrowsIsReportedAndTheWindowGoesOn) {
  const Error unreadable =
      Error("Cannot open file Events.Dat", Error::Kind::kCannotOpen, EACCES).AtPath(path);
  static const struct {
    const char* what;
    unsigned long key;
    unsigned state;
    bool listed;  // the table lists the file's event (else one the file lacks)
    int thrown;   // on_dialog throws: 0 nothing, 1 an Error, 2 another exception
  } cases[] = {
      {"Enter on an event the file lacks", XK_Return, 0, false, 0},
      {"Alt+E on an event the file lacks", XK_e, Mod1Mask, false, 0},
      {"Delete on an event the file lacks", XK_Delete, 0, false, 0},
      {"Ctrl+N with an Error", XK_n, ControlMask, true, 1},
      {"Enter with another exception", XK_Return, 0, true, 2},
  };
  for (const auto& c : cases) {
    window.Refresh();
    if (!c.listed) {
      Row gone;
      gone.number = 2;
      gone.message = "Gone";
      gone.flags.single = true;
      gone.today = gone.due_date = EncodeDate(2024, 6, 20);
      window.table->SetRows({gone}, 2);
    }
    window.on_dialog = [&](EventDialog&) {
      if (c.thrown == 1) throw unreadable;
      if (c.thrown == 2) throw std::runtime_error("out of luck");
    };
    PressKey(window, c.key, c.state);
    HandleSentEvents();
    const std::string expected = !c.listed       ? "No event is selected"
                                 : c.thrown == 1 ? ExplainError(unreadable)
                                                 : "out of luck";
    EXPECT_EQ(expected, window.StatusText()) << c.what;
    // In bold, as a refused change is.
    EXPECT_EQ(FL_HELVETICA_BOLD, window.status->labelfont()) << c.what;
    EXPECT_TRUE(window.shown()) << c.what;
  }
  EXPECT_EQ("Cannot open file Events.Dat: Permission denied", ExplainError(unreadable));
  // Still handling keys: Ctrl+Q closes it.
  PressKey(window, XK_q, ControlMask);
  HandleSentEvents();
  EXPECT_FALSE(window.shown());
}

TEST_F(DialogTest, ThePickedDateIsWrittenInTheFormTheTableShows) {
  // Month first, as en_US writes short dates: the field once got 2024-06-27
  // beside a table of 06/27/2024.
  EditorSession::Options options;
  options.settings.short_format = "%m/%d/%Y";
  options.today = [] { return Ymd{2024, 6, 14}; };
  const EditorSession session("/nonexistent/Events.Dat", options);
  EventDialog::Hooks hooks = Hooks();
  hooks.read_date = [&session](const std::string& text) { return session.ReadDateText(text); };
  hooks.date_text = [&session](DateValue date) { return session.DateFieldText(date); };
  const EventInput input{session.DateFieldText(kToday), FlagsOf(EventKind::kOnce), "0", "x", false};
  EXPECT_EQ("06/14/2024", input.date);
  EventDialog dialog("Add event", input, false, kToday, hooks);
  CalendarPopup* open = nullptr;
  After(0.3, [&] { dialog.calendar_button->do_callback(); });
  After(0.7, [&] {
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
      if (auto* c = dynamic_cast<CalendarPopup*>(w)) open = c;
    }
    int x = 0, y = 0;
    if (open && open->CellOf(EncodeDate(2024, 6, 27), &x, &y)) {
      Click(*open, x - open->x(), y - open->y());
    }
  });
  std::string picked;
  After(1.1, [&] {
    picked = dialog.date_input->value();
    dialog.Cancel();
  });
  After(8, [&] { dialog.Cancel(); });
  dialog.Run(nullptr);
  EXPECT_EQ("06/27/2024", picked);
}

// The removal question came up where the mouse was, with Remove as its
// default button.
TEST_F(MainWindowTest, RemoveAsksInTheMiddleWithCancelTheDefaultAndCtrlZUndoes) {
  const std::string original = test::ReadBytes(path);
  window.position(150, 120);
  Pump(0.2);
  struct Asked {
    int dx = 1000, dy = 1000;  // the question's middle from the window's
    bool cancel_focused = false;
  };
  auto answer = [&](Asked& asked, unsigned long key, unsigned state) {
    After(0.3, [&asked, this, key, state] {
      for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
        auto* question = dynamic_cast<QuestionDialog*>(w);
        if (question == nullptr || !question->shown()) continue;
        asked.dx = question->x() + question->w() / 2 - (window.x() + window.w() / 2);
        asked.dy = question->y() + question->h() / 2 - (window.y() + window.h() / 2);
        asked.cancel_focused = Fl::focus() == question->cancel_button;
        PressKey(*question, key, state);
      }
    });
    After(5, [] {
      for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
        if (auto* question = dynamic_cast<QuestionDialog*>(w)) question->No();
      }
    });
  };
  Asked first, second;
  answer(first, XK_Return, 0);
  window.RemoveEvent();
  CancelSteps();
  EXPECT_LE(std::abs(first.dx), 1);
  EXPECT_LE(std::abs(first.dy), 1);
  EXPECT_TRUE(first.cancel_focused);
  EXPECT_EQ(original, test::ReadBytes(path));  // Enter is Cancel

  answer(second, XK_r, Mod1Mask);
  window.RemoveEvent();
  CancelSteps();
  EXPECT_TRUE(test::ReadEventFile(path).empty());

  FocusWindow(window);
  PressKey(window, XK_z, ControlMask);
  HandleSentEvents();
  EXPECT_EQ(original, test::ReadBytes(path));
  EXPECT_EQ("Undone: the event \xE2\x80\x9C" "Dentist\xE2\x80\x9D was put back.",
            window.StatusText());
  EXPECT_EQ(1, window.table->RowCount());
  PressKey(window, XK_z, ControlMask);
  HandleSentEvents();
  EXPECT_EQ("Nothing to undo", window.StatusText());
}

// Events added under one language, the window opened under de_DE: every row
// was red and no check reminded. The banner above the table says why, its
// button rewrites the dates in one save, the check reminds again, and
// Ctrl+Z puts the file back as it was.
TEST(DateBannerTest, ALanguageSwitchIsToldAboveTheTableAndRewriteTheDatesMendsIt) {
  static const struct {
    const char* written_under;
  } cases[] = {{"en_US.UTF-8"}, {"en_GB.UTF-8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written_under);
    test::TempDir dir;
    const std::string path = dir.File("Events.Dat");
    const auto today = [] { return Ymd{2024, 6, 14}; };
    {
      test::LocaleGuard written(c.written_under);
      if (!written.available()) GTEST_SKIP() << "install locales-all";
      EventStore store(path, DateSettings::FromLocale(), today);
      store.Add(EventChange{EncodeDate(2024, 6, 16), 5, EventKind::kOnce, "Dentist", false});
      store.Add(EventChange{EncodeDate(2024, 7, 1), 3, EventKind::kMonthly, "Rent", false});
    }
    const std::string as_written = test::ReadBytes(path);
    test::LocaleGuard german("de_DE.UTF-8");
    if (!german.available()) GTEST_SKIP() << "install locales-all";
    const DateSettings settings = DateSettings::FromLocale();
    ASSERT_EQ('.', settings.separator);
    // The check as the login runs it: how many notices it shows, or its
    // error with the cause it gives.
    auto check = [&]() -> std::string {
      RecordingShell shell;
      Check run(shell, settings, today);
      try {
        RunCheck(run, path);
      } catch (const Error& e) {
        return ExplainError(e);
      }
      return std::to_string(shell.notices().size()) + " notice";
    };
    EXPECT_EQ("'16/06/2024' is not a valid date: the dates were written with '/', read with "
              "'.'; 'brimday-events check --fix-dates' rewrites them in your language's form",
              check());
    EXPECT_EQ(as_written, test::ReadBytes(path));

    EditorSession::Options options;
    options.settings = settings;
    options.today = today;
    EditorSession session(path, options);
    MainWindow window(session, "");
    window.Refresh();
    window.show();
    Pump(0.2);
    FocusWindow(window);
    EXPECT_TRUE(window.date_banner->visible());
    EXPECT_EQ("These dates were written with '/'; your language writes '.'.",
              window.date_banner->Text());
    EXPECT_GE(window.table->y(), window.date_banner->y() + window.date_banner->h());
    EXPECT_TRUE(LabelFits(*window.date_banner->sentence));
    for (int i = 0; i < window.table->RowCount(); ++i) {
      EXPECT_FALSE(window.table->RowAt(i).readable()) << i;
    }

    const Fl_Button& button = *window.date_banner->rewrite_button;
    std::vector<std::string> dotted = test::ReadEventFile(path);
    ASSERT_EQ(18u, dotted.size());
    EXPECT_EQ("16/06/2024", dotted[1]);
    EXPECT_EQ("01/07/2024", dotted[10]);
    dotted[1] = "16.06.2024";
    dotted[10] = "01.07.2024";
    Click(window, button.x() + button.w() / 2, button.y() + button.h() / 2);
    HandleSentEvents();
    Pump(0.1);
    EXPECT_EQ(dotted, test::ReadEventFile(path)) << "only the dates changed";
    EXPECT_FALSE(window.date_banner->visible());
    EXPECT_EQ(window.date_banner->y(), window.table->y()) << "the table takes its room back";
    EXPECT_EQ("Rewrote 2 dates written with '/' in your language's form (Ctrl+Z undoes it).",
              window.StatusText());
    for (int i = 0; i < window.table->RowCount(); ++i) {
      EXPECT_TRUE(window.table->RowAt(i).readable()) << i;
    }

    // Ctrl+Z: the file as it was, and the banner back.
    PressKey(window, XK_z, ControlMask);
    HandleSentEvents();
    EXPECT_EQ(as_written, test::ReadBytes(path));
    EXPECT_TRUE(window.date_banner->visible());
    EXPECT_EQ("Undone: the dates are written with '/' again.", window.StatusText());

    Click(window, button.x() + button.w() / 2, button.y() + button.h() / 2);
    HandleSentEvents();
    EXPECT_EQ(dotted, test::ReadEventFile(path));
    EXPECT_EQ("1 notice", check()) << "Dentist, in its warning days, reminds again";
    window.hide();
    Pump(0.1);
  }
}

// A date the check cannot read, typed again as it stands in the dialog: OK
// wrote nothing, as if nothing had changed, and the row stayed red.
TEST(DateBannerTest, RetypingADateThatDoesNotReadAsStoredWritesItAnew) {
  test::LocaleGuard german("de_DE.UTF-8");
  if (!german.available()) GTEST_SKIP() << "install locales-all";
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat");
  test::WriteEventFile(path, test::Join({test::Rec("16/06/2024", "5", "single", false, "Dentist"),
                                         test::Rec("20.06.2024", "1", "single", false, "Bins")}));
  EditorSession::Options options;
  options.settings = DateSettings::FromLocale();
  options.today = [] { return Ymd{2024, 6, 14}; };
  EditorSession session(path, options);
  MainWindow window(session, "");
  window.Refresh(1);
  window.show();
  Pump(0.2);
  FocusWindow(window);
  std::string shown;
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.3, [&] {
      shown = dialog.Input().date;
      PressKey(dialog, XK_d, Mod1Mask);
      PressKey(dialog, XK_a, ControlMask);
      TypeText(dialog, shown);
      dialog.Accept();
    });
  };
  window.EditEvent();
  CancelSteps();
  EXPECT_EQ("16/06/2024", shown);
  const std::vector<std::string> lines = test::ReadEventFile(path);
  ASSERT_EQ(18u, lines.size());
  EXPECT_EQ("16.06.2024", lines[1]);
  EXPECT_EQ("5", lines[2]);
  EXPECT_EQ("Dentist", lines[3]);
  EXPECT_EQ("20.06.2024", lines[10]) << "the other record is left alone";
  EXPECT_TRUE(window.table->SelectedRow() != nullptr && window.table->SelectedRow()->readable());

  // A field left as shown that still does not read keeps its line: the
  // message alone can be changed.
  test::WriteEventFile(path, test::Rec("31/02/2024", "5", "single", false, "Broken"));
  window.KeepUp(true);
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.3, [&] {
      PressKey(dialog, XK_m, Mod1Mask);
      PressKey(dialog, XK_a, ControlMask);
      TypeText(dialog, "Mended later");
      dialog.Accept();
    });
  };
  window.EditEvent();
  CancelSteps();
  EXPECT_EQ(test::Rec("31/02/2024", "5", "single", false, "Mended later"),
            test::ReadEventFile(path));
  window.hide();
  Pump(0.1);
}

// Whether the table's row at index is in view.
bool InView(EventTable& table, int index) {
  int x = 0, y = 0;
  return table.RowPlace(index, &x, &y);
}

// After Add the event selected before stayed selected, the new one out of
// sight.
TEST_F(MainWindowTest, AddSelectsTheNewEventAndScrollsItIntoView) {
  WriteEvents(60);
  window.table->SelectIndex(0);
  Pump(0.1);
  window.on_dialog = [](EventDialog& dialog) {
    dialog.SetInput({"2025-01-01", FlagsOf(EventKind::kOnce), "0", "Far away", false});
    After(0.1, [&dialog] { dialog.Accept(); });
  };
  window.AddEvent();
  CancelSteps();
  ASSERT_NE(nullptr, window.table->SelectedRow());
  EXPECT_EQ("Far away", std::string(window.table->SelectedRow()->message));
  EXPECT_EQ((std::vector<int>{61}), window.table->SelectedRecords());
  EXPECT_TRUE(InView(*window.table, window.table->SelectedIndex()));
  EXPECT_FALSE(InView(*window.table, 0));
}

// Only one row could be selected, and Remove took one at a time.
TEST_F(MainWindowTest, SeveralRowsAreSelectedAndRemovedWithOneQuestionAndOneUndo) {
  WriteEvents(6);
  const std::string original = test::ReadBytes(path);
  // Rows of 22 pixels under a heading of 24, in the table's window place.
  const auto click = [this](int index, unsigned state) {
    int x = 0, y = 0;
    ASSERT_TRUE(window.table->RowPlace(index, &x, &y)) << index;
    Click(window, x, y, state);
    HandleSentEvents();
    Pump(0.1);
  };
  static const struct {
    int index;
    unsigned state;
    std::vector<int> selected;
  } clicks[] = {
      {1, 0, {2}},
      {3, ShiftMask, {2, 3, 4}},
      {5, ControlMask, {2, 3, 4, 6}},
      {3, ControlMask, {2, 3, 6}},
  };
  for (const auto& c : clicks) {
    click(c.index, c.state);
    EXPECT_EQ(c.selected, window.table->SelectedRecords()) << c.index << " " << c.state;
  }
  std::vector<std::string> asked;
  window.confirm = [&asked](const std::string& question) {
    asked.push_back(question);
    return true;
  };
  PressKey(window, XK_Delete);
  HandleSentEvents();
  EXPECT_EQ((std::vector<std::string>{"Remove the 3 selected events?"}), asked);
  EXPECT_EQ(3, window.table->RowCount());
  EXPECT_EQ("Removed 3 events (Ctrl+Z puts them back).", window.StatusText());
  PressKey(window, XK_z, ControlMask);
  HandleSentEvents();
  EXPECT_EQ(original, test::ReadBytes(path));
  EXPECT_EQ("Undone: the 3 events removed were put back.", window.StatusText());
  EXPECT_EQ((std::vector<int>{2, 3, 6}), window.table->SelectedRecords());

  PressKey(window, XK_a, ControlMask);
  HandleSentEvents();
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), window.table->SelectedRecords());
  // Shift with an arrow selects from the row last chosen.
  window.table->SelectIndex(2);
  PressKey(window, XK_Down, ShiftMask);
  PressKey(window, XK_Down, ShiftMask);
  HandleSentEvents();
  EXPECT_EQ((std::vector<int>{3, 4, 5}), window.table->SelectedRecords());
}

// An import left the selection where it was, and Ctrl+Z after it said
// "Nothing to undo".
TEST_F(MainWindowTest, AnImportSelectsItsRowsAndCtrlZTakesItBack) {
  WriteEvents(40);
  const std::string original = test::ReadBytes(path);
  test::WriteBytes(dir.File("cal.ics"),
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                   "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20240101T000000Z\r\n"
                   "DTSTART;VALUE=DATE:20250625\r\nSUMMARY:Summer party\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20240101T000000Z\r\n"
                   "DTSTART;VALUE=DATE:20250626\r\nSUMMARY:Picnic\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
  window.table->SelectIndex(0);
  window.choose_import_files = [this] { return std::vector<std::string>{dir.File("cal.ics")}; };
  window.on_import = [](ImportDialog& dialog) {
    After(0.3, [&dialog] { PressKey(dialog, XK_Return); });
  };
  window.ImportCalendars();
  CancelSteps();
  EXPECT_EQ((std::vector<int>{41, 42}), window.table->SelectedRecords());
  EXPECT_TRUE(InView(*window.table, window.table->SelectedIndex()));
  EXPECT_FALSE(InView(*window.table, 0));
  PressKey(window, XK_z, ControlMask);
  HandleSentEvents();
  EXPECT_EQ("Undone: the 2 imported events were removed again.", window.StatusText());
  EXPECT_EQ(original, test::ReadBytes(path));
  EXPECT_EQ(40, window.table->RowCount());
}

// The title named the folder; openbox showed a generic icon.
TEST_F(MainWindowTest, NamesItsFileAndShowsTheCheckWindowsIcon) {
  EXPECT_STREQ("Brimday \xE2\x80\x94 Events.Dat", window.label());
  char real[PATH_MAX];
  ASSERT_NE(nullptr, ::realpath(dir.path().c_str(), real));
  const std::string whole = std::string(real) + "/Events.Dat";
  EXPECT_EQ(0u, window.StatusText().rfind("1 event in " + whole + ";", 0)) << window.StatusText();
  EXPECT_EQ(whole, std::string(window.status->tooltip()));

  const Atom icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(Success, XGetWindowProperty(fl_display, fl_xid(&window), icon, 0, 1 << 20, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data));
  ASSERT_NE(nullptr, data);
  const auto* words = reinterpret_cast<const unsigned long*>(data);
  const Fl_RGB_Image& expected = ui::ProgramIcon();
  ASSERT_GE(count, 2u);
  EXPECT_EQ(static_cast<unsigned long>(expected.w()), words[0]);
  EXPECT_EQ(static_cast<unsigned long>(expected.h()), words[1]);
  EXPECT_EQ(2u + static_cast<unsigned long>(expected.w() * expected.h()), count);
  XFree(data);
}

// At the smallest size the buttons were squeezed with the table, their
// labels cut.
TEST_F(MainWindowTest, AtItsSmallestSizeEveryButtonLabelIsWhole) {
  for (const bool sync : {false, true}) {
  SCOPED_TRACE(sync ? "with Sync now" : "without Sync now");
  if (sync) window.EnableSync("brimday-events", "cal.example.org");
  EXPECT_EQ(MainWindow::kMinWidth + (sync ? 106 : 0), window.MinWidth());
  window.size(window.MinWidth(), MainWindow::kMinHeight);
  Pump(0.2);
  std::vector<Fl_Widget*> buttons;
  std::function<void(Fl_Group&)> collect = [&](Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
      Fl_Widget* child = group.child(i);
      if (!child->visible()) continue;
      if (child->as_group() != nullptr) collect(*child->as_group());
      if (dynamic_cast<Fl_Button*>(child) != nullptr && child->label() != nullptr) {
        buttons.push_back(child);
      }
    }
  };
  collect(window);
  ASSERT_GE(buttons.size(), 5u);
  for (Fl_Widget* button : buttons) {
    const std::string label = button->label();
    fl_font(button->labelfont(), button->labelsize());
    int w = 0, h = 0;
    fl_measure(label.c_str(), w, h, 0);
    // The box's edges and a little room each side.
    EXPECT_LE(w + 2 * Fl::box_dx(button->box()) + 8, button->w()) << label;
    EXPECT_GE(button->x(), 0) << label;
    EXPECT_LE(button->x() + button->w(), window.w()) << label;
    EXPECT_LE(button->y() + button->h(), window.h()) << label;
    for (Fl_Widget* other : buttons) {
      if (other == button) continue;
      const bool apart = button->x() + button->w() <= other->x() ||
                         other->x() + other->w() <= button->x() ||
                         button->y() + button->h() <= other->y() ||
                         other->y() + other->h() <= button->y();
      EXPECT_TRUE(apart) << label << " and " << other->label();
    }
  }
  EXPECT_LE(window.status->y() + window.status->h(), buttons.front()->y());
  EXPECT_EQ(sync ? 8u : 7u, buttons.size() - 1);  // and Quit
  }
}

TEST(MainWindowStatusTest, ACutMessageEndsWithAnEllipsisAndTheStatusLineSaysItWhole) {
  test::TempDir dir;
  const std::string path = dir.File("Events.Dat");
  const std::string long_message =
      "Call the plumber about the leaking kitchen tap before the weekend, and ask about the "
      "boiler's yearly service while he is here";
  test::WriteEventFile(path, test::Join({test::Rec("20/06/2024", "3", "single", false, "Short"),
                                         test::Rec("21/06/2024", "3", "single", false,
                                                   long_message)}));
  EditorSession::Options options;
  options.today = [] { return Ymd{2024, 6, 14}; };
  EditorSession session(path, options);
  MainWindow window(session, "");
  window.Refresh();
  ShowFocused(window, *window.table);
  const std::string listed = window.StatusText();
  EXPECT_FALSE(window.table->MessageCut(0));
  EXPECT_EQ("Short", window.table->ShownText(0, Column::kMessage));
  PressKey(window, XK_Down);
  HandleSentEvents();
  const std::string shown = window.table->ShownText(1, Column::kMessage);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ("\xE2\x80\xA6", shown.substr(shown.size() - 3));
  EXPECT_EQ(0u, long_message.find(shown.substr(0, shown.size() - 3))) << shown;
  EXPECT_EQ(long_message, window.StatusText());
  // At the smallest width the line takes the lines the message needs.
  window.size(MainWindow::kMinWidth, MainWindow::kMinHeight);
  Pump(0.2);
  EXPECT_EQ(long_message, window.StatusText());
  EXPECT_TRUE(LabelFits(*window.status));
  PressKey(window, XK_Up);
  HandleSentEvents();
  EXPECT_EQ(listed, window.StatusText());
  EXPECT_EQ("2 events in " + path, listed);
}

// Handles events until done() holds, for at most seconds.
bool PumpUntil(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    Pump(0.02);
  }
  return done();
}

// One-off events "event 1" to "event n" but those in skip, due in that
// order; acknowledged: the one acknowledged.
std::vector<std::string> Events(int n, std::set<int> skip = {}, int acknowledged = 0) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    if (skip.count(i) > 0) continue;
    const Ymd due = DecodeDate(kToday + i);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", due.day, due.month, due.year);
    const std::vector<std::string> record =
        test::Rec(date, "0", "single", i == acknowledged, "event " + std::to_string(i));
    lines.insert(lines.end(), record.begin(), record.end());
  }
  return lines;
}

std::string SelectedMessage(const MainWindow& window) {
  const Row* row = window.table->SelectedRow();
  return row == nullptr ? "" : std::string(row->message);
}

// The companion saves while the window is open: the window shows it
// without being asked, within a moment.
TEST_F(MainWindowTest, AChangeByAnotherProgramShowsWithoutAClick) {
  test::WriteEventFile(path, Events(3, {1}));
  window.Refresh();
  window.table->SelectIndex(1);
  ASSERT_EQ("event 3", SelectedMessage(window));
  test::WriteEventFile(path, Events(3));
  EXPECT_TRUE(PumpUntil([&] { return window.table->RowCount() == 3; }, 5));
  EXPECT_EQ("3 events in " + path, window.StatusText());
  EXPECT_EQ("event 3", SelectedMessage(window));
}

// Another program's change moves record numbers: the selected event stays
// selected wherever it went, also when the check changed it, the view
// stays where the user scrolled it, and when the selected event is gone the
// row that takes its place is selected.
TEST_F(MainWindowTest, TheSelectionAndTheScrollPositionSurviveAChange) {
  test::WriteEventFile(path, Events(200));
  window.Refresh();
  window.table->SelectIndex(149);
  window.table->row_position(140);
  Pump(0.2);
  ASSERT_EQ("event 150", SelectedMessage(window));
  const int top = window.table->row_position();
  // Event 10 removed, event 150 acknowledged.
  test::WriteEventFile(path, Events(200, {10}, 150));
  ASSERT_TRUE(PumpUntil([&] { return window.table->RowCount() == 199; }, 5));
  EXPECT_EQ("event 150", SelectedMessage(window));
  EXPECT_EQ(149, window.table->SelectedRecord());
  EXPECT_EQ(top, window.table->row_position());
  test::WriteEventFile(path, Events(200, {10, 150}));
  ASSERT_TRUE(PumpUntil([&] { return window.table->RowCount() == 198; }, 5));
  EXPECT_EQ("event 151", SelectedMessage(window));
  EXPECT_EQ(top, window.table->row_position());
}

// The messages of the selected rows, in the order shown.
std::vector<std::string> SelectedMessages(const MainWindow& window) {
  std::vector<std::string> messages;
  for (int record : window.table->SelectedRecords()) {
    const int index = [&] {
      for (int i = 0; i < window.table->RowCount(); ++i) {
        if (window.table->RowAt(i).number == record) return i;
      }
      return -1;
    }();
    if (index >= 0) messages.emplace_back(window.table->RowAt(index).message);
  }
  return messages;
}

// Several rows selected: another program's change keeps every one of them
// selected wherever it moved, also one the check changed, and the current
// row stays the current one; those that are gone drop out of the
// selection, and one left alone is the current row.
TEST_F(MainWindowTest, SeveralSelectedEventsStaySelectedAcrossAChange) {
  test::WriteEventFile(path, Events(10));
  window.Refresh();
  window.table->SelectIndex(2);  // event 3
  FocusWindow(window);
  window.table->take_focus();
  PressKey(window, XK_Down, ShiftMask);
  PressKey(window, XK_Down, ShiftMask);  // events 3 to 5, event 5 current
  HandleSentEvents();
  ASSERT_EQ((std::vector<std::string>{"event 3", "event 4", "event 5"}),
            SelectedMessages(window));
  ASSERT_EQ("event 5", SelectedMessage(window));
  // Event 1 removed, event 4 acknowledged.
  test::WriteEventFile(path, Events(10, {1}, 4));
  ASSERT_TRUE(PumpUntil([&] { return window.table->RowCount() == 9; }, 5));
  EXPECT_EQ((std::vector<std::string>{"event 3", "event 4", "event 5"}),
            SelectedMessages(window));
  EXPECT_EQ("event 5", SelectedMessage(window));
  // Events 3 and 5 gone: event 4 alone stays, and is the current row.
  test::WriteEventFile(path, Events(10, {1, 3, 5}, 4));
  ASSERT_TRUE(PumpUntil([&] { return window.table->RowCount() == 7; }, 5));
  EXPECT_EQ((std::vector<std::string>{"event 4"}), SelectedMessages(window));
  EXPECT_EQ("event 4", SelectedMessage(window));
}

// F5 reads the file at once, also after a change no watch sees: here a
// write through a link in another folder, as a change made on another
// machine to a file on a network file system.
TEST_F(MainWindowTest, F5ReadsAChangeTheWatchCannotSee) {
  test::WriteEventFile(path, Events(1));
  window.Refresh();
  Pump(0.5);  // the watch has seen this save
  test::TempDir elsewhere;
  const std::string link = elsewhere.File("linked");
  ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
  const std::string made = elsewhere.File("made");
  test::WriteEventFile(made, Events(2));
  test::WriteBytes(link, test::ReadBytes(made));
  Pump(0.5);
  ASSERT_EQ(1, window.table->RowCount());
  PressKey(window, XK_F5);
  HandleSentEvents();
  EXPECT_EQ(2, window.table->RowCount());
  EXPECT_EQ("2 events in " + path, window.StatusText());
}

// The window's own save wakes its watch too; the list already shows it,
// and what the line under the table says of the change stays.
TEST_F(MainWindowTest, ItsOwnSaveIsShownOnce) {
  window.on_dialog = [](EventDialog& dialog) {
    dialog.SetInput({"2024-06-03", FlagsOf(EventKind::kWeekly), "0", "Bins", false});
    After(0.2, [&dialog] { dialog.Accept(); });
  };
  PressKey(window, XK_n, ControlMask);
  HandleSentEvents();
  ASSERT_EQ(2, window.table->RowCount());
  const std::string note = window.StatusText();
  EXPECT_EQ(0u, note.rfind("The date had passed", 0)) << note;
  Pump(1.0);
  EXPECT_EQ(note, window.StatusText());
}

// Another program saves while the event dialog is open: the list behind it
// keeps up, the dialog keeps what was typed, and OK changes the event that
// was chosen, wherever the other change moved it.
TEST_F(MainWindowTest, AChangeWhileTheDialogIsOpenKeepsWhatWasTyped) {
  test::WriteEventFile(path, Events(3, {1}));
  window.Refresh();
  window.table->SelectIndex(0);
  ASSERT_EQ("event 2", SelectedMessage(window));
  EventInput typed;
  int rows_behind = 0;
  window.on_dialog = [&](EventDialog& dialog) {
    After(0.3, [&dialog] {
      PressKey(dialog, XK_m, Mod1Mask);
      PressKey(dialog, XK_a, ControlMask);
      TypeText(dialog, "Moved to nine");
    });
    After(0.5, [this] { test::WriteEventFile(path, Events(3)); });
    After(1.5, [&] {
      typed = dialog.Input();
      rows_behind = window.table->RowCount();
      PressKey(dialog, XK_Return);
    });
    After(8, [&dialog] { dialog.Cancel(); });
  };
  window.EditEvent();
  CancelSteps();
  EXPECT_EQ(3, rows_behind);
  EXPECT_EQ("Moved to nine", typed.message);
  ASSERT_EQ(3u, session.Rows().size());
  EXPECT_EQ("event 1", session.Rows()[0].message);
  EXPECT_EQ("Moved to nine", session.Rows()[1].message);
  EXPECT_EQ("event 3", session.Rows()[2].message);
  EXPECT_EQ("Moved to nine", SelectedMessage(window));
}

// Check now runs the check in the file's folder, with a stand-in for the
// check that runs script.
class CheckNowTest : public ::testing::Test {
 protected:
  CheckNowTest()
      : folder(dir.File("share/brimday")),
        check(dir.File("check")),
        session(folder + "/Events.Dat", Options(folder)),
        window(session, check) {}
  ~CheckNowTest() override { CancelSteps(); }

  static EditorSession::Options Options(const std::string& folder) {
    EditorSession::Options options;
    options.today = [] { return Ymd{2024, 6, 14}; };
    // As the window program makes its folder.
    options.before_create = [folder] { DataDirectoryCreation(folder).Keep(); };
    return options;
  }

  void Start(const std::string& script) {
    test::WriteBytes(check, "#!/bin/sh\n" + script);
    ASSERT_EQ(0, ::chmod(check.c_str(), 0700));
    window.Refresh();
    ShowFocused(window, *window.table);
  }

  test::TempDir dir;
  std::string folder;
  std::string check;
  EditorSession session;
  MainWindow window;
};

// A new account has no Brimday folder until the first event is added: Check
// now makes it as the launcher does at login, and the check runs there.
TEST_F(CheckNowTest, OnANewAccountMakesTheFolderAsTheLauncherDoes) {
  Start("pwd > ../ran\n");
  window.CheckNow();
  ASSERT_TRUE(PumpUntil([&] { return !window.Checking(); }, 10));
  EXPECT_EQ(folder + "\n", test::ReadBytes(dir.File("share/ran")));
  struct stat st;
  ASSERT_EQ(0, ::stat(folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ("No events yet: Add\xE2\x80\xA6 creates your first reminder", window.StatusText());
}

// The window goes on while the check runs, which holds the event file: an
// add, change, removal or undo tried meanwhile opens no dialog whose save would
// only be refused, and says why. What the check changed shows once it ends.
TEST_F(CheckNowTest, TheWindowGoesOnWhileTheCheckRunsAndShowsWhatItChanged) {
  ASSERT_EQ(0, ::mkdir(dir.File("share").c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  test::WriteEventFile(folder + "/Events.Dat", Events(2));
  test::WriteEventFile(dir.File("after.dat"), Events(3, {1}));
  const std::string go = dir.File("go");
  Start("while [ ! -e '" + go + "' ]; do sleep 0.02; done\n"
        "cp ../../after.dat .new && mv .new Events.Dat\n");
  bool dialog_opened = false;
  window.on_dialog = [&](EventDialog& dialog) {
    dialog_opened = true;
    After(0.1, [&dialog] { dialog.Cancel(); });
  };
  window.CheckNow();
  EXPECT_TRUE(window.Checking());
  EXPECT_FALSE(window.check_button->active());
  static const struct {
    const char* what;
    unsigned long key;
    unsigned state;
  } attempts[] = {{"Ctrl+N", XK_n, ControlMask},
                  {"Enter", XK_Return, 0},
                  {"Delete", XK_Delete, 0},
                  {"Ctrl+Z", XK_z, ControlMask}};
  for (const auto& attempt : attempts) {
    window.ShowError(Error("before", Error::Kind::kOther));
    PressKey(window, attempt.key, attempt.state);
    HandleSentEvents();
    EXPECT_FALSE(dialog_opened) << attempt.what;
    EXPECT_EQ("The check holds the event file until it ends: answer its reminders, then try again",
              window.StatusText())
        << attempt.what;
  }
  // The table still takes its keys.
  window.table->take_focus();
  PressKey(window, XK_Down);
  HandleSentEvents();
  EXPECT_EQ("event 2", SelectedMessage(window));
  test::WriteBytes(go, "");
  ASSERT_TRUE(PumpUntil([&] { return !window.Checking(); }, 10));
  EXPECT_TRUE(window.check_button->active());
  // Event 1 gone: event 2, selected, is the first record now.
  EXPECT_EQ(2, window.table->RowCount());
  EXPECT_EQ("event 2", SelectedMessage(window));
  EXPECT_EQ(1, window.table->SelectedRecord());
  EXPECT_EQ("2 events in " + folder + "/Events.Dat", window.StatusText());
}

// Sync now runs the companion's sync as a child process, reads the file
// again, and tells what the sync did; a failure or a conflict in red, as the
// sync's result records them (not as the companion words them); Sync now's
// tooltip then tells the sync just ended.
TEST_F(MainWindowTest, SyncNowRunsTheCompanionAndTellsWhatItDid) {
  EXPECT_FALSE(window.sync_button->visible());
  const int width = window.w();
  const std::string companion = dir.File("brimday-events");
  const std::string record = dir.File("asked");
  const std::string synced = dir.File("synced.dat");
  const std::string state = dir.File("state");
  test::WriteEventFile(synced, test::Join({test::Rec("20/06/2024", "3", "single"),
                                           test::Rec("21/06/2024", "0", "weekly", false,
                                                     "From the phone")}));
  SetUpSync();
  window.FollowSync(companion, dir.File("config"), state);
  EXPECT_TRUE(window.sync_button->visible());
  EXPECT_EQ(width + 106, window.w());
  EXPECT_EQ(std::string("Sync your events both ways with the calendar on cal.example.org "
                        "(Alt+S)"),
            window.sync_button->tooltip());
  SyncResult quiet;
  quiet.finished = 1718355600;
  quiet.ok = true;
  quiet.added_here = 1;
  quiet.requests = 3;
  SyncResult conflict = quiet;
  conflict.conflicts = {
      {"Dentist", EncodeDate(2024, 6, 20), "changed on both sides; both versions kept"}};
  SyncResult failed = quiet;
  failed.ok = false;
  failed.error = "cannot reach cal.example.org: Connection refused";
  static const struct {
    const char* script;
    const SyncResult* result;
    const char* told;
    bool alert;
  } cases[] = {
      {"echo 'synced with cal.example.org: 1 added here'\n", &quiet,
       "synced with cal.example.org: 1 added here", false},
      {"echo 'synced with cal.example.org: 1 changed here; 1 added on the server'\n"
       "echo 'conflict: Dentist, 20/06/2024: changed on both sides; both versions kept'\n",
       &conflict,
       "synced with cal.example.org: 1 changed here; 1 added on the server\n"
       "conflict: Dentist, 20/06/2024: changed on both sides; both versions kept",
       true},
      // The result, not the words: a conflict the companion words otherwise
      // is one, and words that look like one are none.
      {"echo 'synced; one event was changed on both sides'\n", &conflict,
       "synced; one event was changed on both sides", true},
      {"echo 'synced with cal.example.org: 1 added here'\necho 'conflict: none'\n", &quiet,
       "synced with cal.example.org: 1 added here\nconflict: none", false},
      {"echo 'brimday-events: cannot reach cal.example.org: Connection refused' >&2\nexit 1\n",
       &failed, "cannot reach cal.example.org: Connection refused", true},
  };
  ASSERT_EQ(0, ::mkdir(dir.File("next").c_str(), 0700));
  for (const auto& c : cases) {
    SaveSyncResult(dir.File("next"), *c.result);
    test::WriteBytes(companion, std::string("#!/bin/sh\necho \"$@\" > '") + record + "'\ncp '" +
                                    synced + "' Events.Dat\nmkdir -p '" + state + "'\ncp '" +
                                    dir.File("next/last-result") + "' '" + state +
                                    "/last-result'\n" + c.script);
    ASSERT_EQ(0, ::chmod(companion.c_str(), 0700));
    test::WriteEventFile(path, test::Rec("20/06/2024", "3", "single"));
    window.Refresh();
    ASSERT_EQ(1, window.table->RowCount());
    FocusWindow(window);
    PressKey(window, XK_s, Mod1Mask);
    HandleSentEvents();
    ASSERT_TRUE(PumpUntil([&] { return !window.Syncing(); }, 10));
    EXPECT_EQ("sync\n", test::ReadBytes(record)) << c.script;
    EXPECT_EQ(c.told, window.StatusText());
    EXPECT_EQ(c.alert ? kProblemInk : FL_FOREGROUND_COLOR, window.status->labelcolor())
        << c.script;
    EXPECT_EQ(2, window.table->RowCount()) << c.script;  // what the sync brought
    EXPECT_TRUE(window.sync_button->active());
    EXPECT_EQ("L" + LastSyncLine(*c.result, session.Settings()).substr(1) + "\n(Alt+S syncs now)",
              window.sync_button->tooltip())
        << c.script;
  }
}

// Changes made in the window bring one sync a moment after the last of
// them, run as Sync now runs it but quietly: the line under the table keeps
// what it said of the change unless the sync failed. Without
// SyncAfterChanges, none.
TEST_F(MainWindowTest, ChangesInARowBringOneQuietSync) {
  const std::string companion = dir.File("brimday-events");
  const std::string record = dir.File("asked");
  window.EnableSync(companion, "cal.example.org");
  window.on_dialog = [](EventDialog& dialog) {
    dialog.SetInput({"2024-06-03", FlagsOf(EventKind::kWeekly), "0", "Bins", false});
    After(0.1, [&dialog] { dialog.Accept(); });
  };
  static const struct {
    double after;  // SyncAfterChanges' seconds; 0: not called
    const char* script;
    const char* asked;
    bool alert;  // the line tells the sync's failure
  } cases[] = {
      {0, "echo 'synced with cal.example.org: 3 added on the server'\n", "", false},
      {1.0, "echo 'synced with cal.example.org: 3 added on the server'\n", "sync\n", false},
      {1.0, "echo 'brimday-events: cannot reach cal.example.org: Connection refused' >&2\nexit 1\n",
       "sync\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    test::WriteBytes(companion,
                     std::string("#!/bin/sh\necho \"$@\" >> '") + record + "'\n" + c.script);
    ASSERT_EQ(0, ::chmod(companion.c_str(), 0700));
    ::unlink(record.c_str());
    window.SyncAfterChanges(c.after);
    for (int i = 0; i < 3; ++i) window.AddEvent();
    const std::string note = window.StatusText();
    EXPECT_EQ(c.after > 0, window.SyncPending()) << c.script;
    EXPECT_NE(0, ::access(record.c_str(), F_OK)) << c.script;  // not before the wait
    ASSERT_TRUE(PumpUntil([&] { return !window.SyncPending() && !window.Syncing(); }, 10));
    Pump(c.after > 0 ? 0.2 : 1.5);
    EXPECT_EQ(c.asked, ::access(record.c_str(), F_OK) == 0 ? test::ReadBytes(record) : "")
        << c.script;
    EXPECT_EQ(c.alert ? "cannot reach cal.example.org: Connection refused" : note,
              window.StatusText())
        << c.script;
  }
}

// A sync still to come when the window closes is left to the companion,
// which syncs once the window has gone.
TEST_F(MainWindowTest, ASyncStillToComeIsLeftToTheCompanionOnClosing) {
  const std::string companion = dir.File("brimday-events");
  const std::string record = dir.File("asked");
  test::WriteBytes(companion, "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
  ASSERT_EQ(0, ::chmod(companion.c_str(), 0700));
  for (const bool changed : {false, true}) {
    ::unlink(record.c_str());
    auto closing = std::make_unique<MainWindow>(session, "");
    closing->EnableSync(companion, "cal.example.org");
    closing->SyncAfterChanges(60);
    closing->on_dialog = [](EventDialog& dialog) {
      dialog.SetInput({"2024-06-03", FlagsOf(EventKind::kWeekly), "0", "Bins", false});
      After(0.1, [&dialog] { dialog.Accept(); });
    };
    if (changed) closing->AddEvent();
    closing.reset();
    EXPECT_EQ(changed ? "sync --soon\n" : "",
              ::access(record.c_str(), F_OK) == 0 ? test::ReadBytes(record) : "");
  }
}

// What the last sync did, read from its result: its time in Sync now's
// tooltip, and a failure, conflicts or events left apart under the table,
// each name as a line of its own whatever the server wrote in it.
TEST_F(MainWindowTest, TheLastSyncIsToldFromItsResult) {
  const std::string state = dir.File("state");
  SyncResult quiet;
  quiet.finished = 1718355600;
  quiet.ok = true;
  quiet.added_here = 1;
  quiet.requests = 3;
  SyncResult failed = quiet;
  failed.ok = false;
  failed.added_here = 0;
  failed.requests = 1;
  // The companion's sentence starts with a capital; the line goes on after
  // a colon, and so without it.
  failed.error = "Could not reach cal.example.org: Timeout was reached";
  SyncResult conflicts = quiet;
  conflicts.conflicts = {{"Dentist", EncodeDate(2024, 6, 20), "changed on both sides"},
                         {"Gym", EncodeDate(2024, 6, 21), "changed on both sides"}};
  SyncResult broken = quiet;
  broken.conflicts = {
      SyncNote::Worded("Dentist\nlast sync: forged, 20/06/2024: changed on both sides")};
  SyncResult apart = quiet;
  apart.not_representable = {
      {"/a.ics", std::nullopt, "changed on the server to every 2 weeks, which the file cannot hold"}};
  const std::string when = SyncTimeText(quiet.finished, session.Settings());
  static const struct {
    const SyncResult* result;
    std::string told;  // empty: the line keeps what it said
    bool alert;
    std::string tooltip;
  } cases[] = {
      {&quiet, "", false, "Last sync: " + when + ", 1 added here (3 requests)\n(Alt+S syncs now)"},
      {&failed,
       "Last sync failed (" + when +
           "): could not reach cal.example.org: Timeout was reached (1 request)",
       true,
       "Last sync failed (" + when +
           "): could not reach cal.example.org: Timeout was reached (1 request)\n(Alt+S "
           "syncs now)"},
      {&conflicts,
       "Last sync: " + when +
           ", 1 added here (3 requests)\nConflicts, both versions kept:\nDentist, 20/06/2024: "
           "changed on both sides\nGym, 21/06/2024: changed on both sides",
       true, "Last sync: " + when + ", 1 added here (3 requests)\n(Alt+S syncs now)"},
      {&broken,
       "Last sync: " + when +
           ", 1 added here (3 requests)\nConflicts, both versions kept:\nDentist\\nlast sync: "
           "forged, 20/06/2024: changed on both sides",
       true, "Last sync: " + when + ", 1 added here (3 requests)\n(Alt+S syncs now)"},
      {&apart,
       "Last sync: " + when +
           ", 1 added here (3 requests)\nOn the server, left untouched (Brimday cannot keep "
           "them):\n/a.ics: changed on the server to every 2 weeks, which the file cannot hold",
       false, "Last sync: " + when + ", 1 added here (3 requests)\n(Alt+S syncs now)"},
  };
  SetUpSync();
  window.FollowSync(dir.File("brimday-events"), dir.File("config"), state);
  ASSERT_TRUE(window.sync_button->visible());
  ASSERT_EQ(0, ::mkdir(state.c_str(), 0700));
  for (const auto& c : cases) {
    SaveSyncResult(state, *c.result);
    window.Refresh();
    const std::string listed = window.StatusText();
    const Fl_Color ink = window.status->labelcolor();
    window.ShowLastSync();
    EXPECT_EQ(c.told.empty() ? listed : c.told, window.StatusText()) << c.told;
    EXPECT_EQ(c.told.empty() ? ink
              : c.alert      ? kProblemInk
                             : FL_FOREGROUND_COLOR,
              window.status->labelcolor())
        << c.told;
    EXPECT_EQ(c.tooltip, window.sync_button->tooltip());
  }
  // A result that cannot be read is told where the time would be.
  test::WriteBytes(state + "/last-result", "brimday-sync-result 1\nfinished soon\n");
  window.Refresh();
  const std::string listed = window.StatusText();
  window.ShowLastSync();
  EXPECT_EQ(listed, window.StatusText());
  EXPECT_EQ(0, std::string(window.sync_button->tooltip())
                   .rfind("The last sync's result cannot be read: ", 0))
      << window.sync_button->tooltip();
}

// A sync still running when the window closes ends with it: asked to stop
// (SIGTERM), killed when it will not, and waited for either way, so that
// neither it nor a zombie of it outlives the window (it would hold the
// sync's lock, and every other sync would wait on it).
TEST_F(MainWindowTest, ASyncStillRunningEndsWithTheWindow) {
  const std::string companion = dir.File("brimday-events");
  static const struct {
    const char* on_term;  // the companion's trap for SIGTERM
    const char* told;     // what it wrote, when it heard
  } cases[] = {
      {"'echo heard > told; exit 3'", "heard\n"},
      {"''", ""},  // not heard: killed
  };
  for (const auto& c : cases) {
    ::unlink(dir.File("told").c_str());
    ::unlink(dir.File("pid").c_str());
    test::WriteBytes(companion, std::string("#!/bin/sh\ntrap ") + c.on_term +
                                    " TERM\necho $$ > pid.new\nmv pid.new pid\n"
                                    "while :; do sleep 0.02; done\n");
    ASSERT_EQ(0, ::chmod(companion.c_str(), 0700));
    auto closing = std::make_unique<MainWindow>(session, "");
    closing->EnableSync(companion, "cal.example.org");
    closing->SyncNow();
    EXPECT_TRUE(closing->Syncing());
    ASSERT_TRUE(PumpUntil([&] { return ::access(dir.File("pid").c_str(), F_OK) == 0; }, 10));
    const pid_t pid = std::atoi(test::ReadBytes(dir.File("pid")).c_str());
    ASSERT_GT(pid, 0);
    closing.reset();
    const bool heard = ::access(dir.File("told").c_str(), F_OK) == 0;
    EXPECT_EQ(c.told, heard ? test::ReadBytes(dir.File("told")) : "") << c.on_term;
    EXPECT_EQ(-1, ::kill(pid, 0)) << c.on_term;
    EXPECT_EQ(ESRCH, errno) << c.on_term;
  }
}

}  // namespace
}  // namespace brimday::editor
