// Brimday: the program entry. Starts the application with its title, creates
// the splash window and the notice dialog, and runs the message loop until
// the splash window closes.

#include <clocale>
#include <cstdio>
#include <string>

#include "engine/check.h"
#include "eventfile/text_forms.h"
#include "ui/application.h"
#include "ui/loader_unit1.h"
#include "ui/unit3.h"

int main() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  std::string problem;
  if (!brimday::ui::OpenDisplay(&problem)) {
    std::fprintf(stderr, "brimday: %s\n", problem.c_str());
    return 1;
  }

  const brimday::DateSettings settings = brimday::DateSettings::FromLocale();
  brimday::ui::Application application;
  application.SetTitle("Brimday");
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
