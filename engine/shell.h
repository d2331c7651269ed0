#ifndef BRIMDAY_ENGINE_SHELL_H_
#define BRIMDAY_ENGINE_SHELL_H_

#include <string>

namespace brimday {

// What the check needs of the application around it. The window program
// implements it with its splash window and notice dialog; tests implement it
// with a scripted answerer.
class Shell {
 public:
  virtual ~Shell() = default;

  // Shows the notice text (lines separated by CR) modally and returns once the
  // user has closed it. due_today: the event falls due today, so Acknowledge is
  // disabled. Returns true only when Acknowledge was pressed during this showing
  // (a close by the window system returns false).
  virtual bool ShowNotice(const std::string& text, bool due_today) = 0;

  // True once any notice has been shown during this run.
  virtual bool NoticeShown() const = 0;

  // Asks the program to end once the current handler has returned.
  virtual void EndProgram() = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_SHELL_H_
