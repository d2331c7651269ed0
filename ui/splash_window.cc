#include "ui/splash_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/notice_dialog.h"
#include "ui/pictures.h"

namespace brimday::ui {

namespace {

constexpr int kClientWidth = 169;
constexpr int kClientHeight = 105;

struct SplashLabel {
  int left;
  int top;
  const char* caption;
  Fl_Color colour;
  Face face;
  int height;  // character height in pixels
};

// Label1, Label2, Label3, Label4, Label7, Label8, Label9 in painting order:
// the grey logo words lie one pixel right of and below the white ones, so the
// letters show grey with a thin white edge at their top left.
const SplashLabel kLabels[] = {
    {16, 8, "BRIM", kWhite, Face::kMonoBold, 24},
    {56, 32, "DAY", kWhite, Face::kMonoBold, 24},
    {40, 72, "by the Brimday team", kGrey, Face::kSans, 11},
    {16, 84, "Problems: see man brimday", kGrey, Face::kSans, 11},
    {57, 33, "DAY", kGrey, Face::kMonoBold, 24},
    {17, 9, "BRIM", kGrey, Face::kMonoBold, 24},
    {48, 56, "FREEWARE", kGrey, Face::kSans, 13},
};

}  // namespace

TForm1::TForm1(Application& app, CheckRunner run_check)
    : Form(app, kClientWidth, kClientHeight, "Form1"),
      // Timer1 starts counting here, while the window is being set up.
      Timer1(2000, [this] { App().Guard([this] { Timer1Timer(); }); }),
      run_check_(std::move(run_check)),
      first_paint_wait_([](Fl_Window& window) { WaitUntilPainted(window, 1.0); }) {
  end();
  icon(&ProgramIcon());
  // After an error box, a splash whose timer a notice has stopped would stay
  // on screen with nothing to close it: the program ends instead.
  app.SetAfterError([this] {
    if (!Timer1.Enabled()) Close();
  });
  FormCreate();
}

TForm1::~TForm1() {
  Fl::remove_timeout(FirstActivation, this);
  App().SetAfterError(nullptr);
}

void TForm1::FormCreate() {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  // Measured on the primary screen, wherever it lies among several.
  position(sx + sw / 2 - w() / 2, sy + 100);
}

void TForm1::FormActivate() {
  if (check_started_) return;
  check_started_ = true;
  try {
    if (run_check_) run_check_(*this);
  } catch (...) {
    CheckFinished();
    throw;
  }
  CheckFinished();
}

void TForm1::Timer1Timer() {
  // A slow start (a busy X server, a first paint held back) can bring the
  // tick before the check has run or while it runs: the program must not end
  // before the check has finished. The tick is kept for its end.
  if (!check_finished_) {
    time_up_ = true;
    return;
  }
  Close();
}

void TForm1::CheckFinished() {
  check_finished_ = true;
  // The two seconds are up and no notice has stopped the timer: end now
  // rather than at its next tick.
  if (time_up_ && Timer1.Enabled()) Close();
}

bool TForm1::ShowNotice(const std::string& text, bool due_today) {
  if (form2_ == nullptr) return false;
  DueToday = due_today;
  form2_->SetLabel1Caption(text);
  return form2_->ShowModal() == ModalResult::kAcknowledge;
}

void TForm1::AfterShow() {
  if (first_shown_) return;
  first_shown_ = true;
  // Paint the splash now, so the logo is on screen while the check works.
  if (first_paint_wait_) first_paint_wait_(*this);
  // The window system sends no activation without a window manager: the
  // first activation is this once-only hook, run from the message loop.
  Fl::add_timeout(0.0, FirstActivation, this);
}

void TForm1::FirstActivation(void* data) {
  TForm1* form = static_cast<TForm1*>(data);
  form->activation_ready_ = true;
  form->App().Guard([form] { form->FormActivate(); });
}

int TForm1::handle(int event) {
  const int result = Form::handle(event);
  // A later activation (the user coming back to the program) runs
  // FormActivate again, which does not run the check a second time.
  if (event == FL_FOCUS && activation_ready_) App().Guard([this] { FormActivate(); });
  return result;
}

void TForm1::draw() {
  // Panel1 covers the whole form: navy, a raised outer bevel and a lowered
  // inner one.
  fl_color(kNavy);
  fl_rectf(0, 0, w(), h());
  DrawRaisedBevel(0, 0, w(), h(), 2);
  DrawLoweredBevel(2, 2, w() - 4, h() - 4, 2);
  // Image1.
  const_cast<Fl_RGB_Image&>(SplashPicture()).draw(52, 4);
  for (const SplashLabel& label : kLabels) {
    fl_font(FontOf(label.face), label.height);
    fl_color(label.colour);
    DrawLabel(label.caption, label.left, label.top, w(), h(), Align::kLeft, true, false);
  }
}

}  // namespace brimday::ui
