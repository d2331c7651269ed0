#ifndef BRIMDAY_UI_SPLASH_WINDOW_H_
#define BRIMDAY_UI_SPLASH_WINDOW_H_

#include <functional>
#include <string>

#include "engine/shell.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace brimday::ui {

class TForm2;

// The splash window and main window: the program's logo on a navy panel. It
// runs the check on its first activation, gives the check the shell it
// needs, and ends the program when it closes: at the end of a check that
// showed a notice, or when Timer1 fires two seconds after start-up (never
// before the check has finished: a tick that comes earlier ends the program
// as soon as the check ends).
class TForm1 : public Form, public Shell {
 public:
  // Runs the check against the shell it is given.
  using CheckRunner = std::function<void(Shell&)>;

  // Creates the window hidden and starts Timer1.
  TForm1(Application& app, CheckRunner run_check);
  ~TForm1() override;

  // The notice dialog; set once it has been created.
  void SetDialog(TForm2* form2) { form2_ = form2; }

  // Set by the check while a record that falls due today is shown; the
  // dialog then disables Acknowledge.
  bool DueToday = false;
  // Closes the splash two seconds after start-up, unless a notice stopped it.
  Timer Timer1;

  // The check's shell.
  bool ShowNotice(const std::string& text, bool due_today) override;
  bool NoticeShown() const override { return !Timer1.Enabled(); }
  void EndProgram() override { Close(); }

  void FormCreate();
  void FormActivate() override;
  void Timer1Timer();

  // True once the check has started (it runs once per run).
  bool CheckStarted() const { return check_started_; }

  // How the first showing waits for the splash to be painted before the
  // check starts; tests hold the first paint back with it.
  using FirstPaintWait = std::function<void(Fl_Window&)>;
  void SetFirstPaintWait(FirstPaintWait wait) { first_paint_wait_ = std::move(wait); }

 protected:
  void draw() override;
  int handle(int event) override;
  void AfterShow() override;

 private:
  static void FirstActivation(void* data);
  // Ends the program if Timer1 fired while the check had not yet finished.
  void CheckFinished();

  CheckRunner run_check_;
  FirstPaintWait first_paint_wait_;
  TForm2* form2_ = nullptr;
  bool first_shown_ = false;
  bool activation_ready_ = false;
  bool check_started_ = false;
  bool check_finished_ = false;
  // Timer1 fired before the check had finished.
  bool time_up_ = false;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_SPLASH_WINDOW_H_
