#ifndef BRIMDAY_EDITOR_CHECK_RUN_H_
#define BRIMDAY_EDITOR_CHECK_RUN_H_

// Check now: the window runs Brimday's own check in the event file's folder,
// as at login, without a window toolkit of its own and without waiting for
// it: the window goes on while the check shows its notices. Sync now runs
// the companion's sync the same way (so the window links no HTTP library).

#include <sys/types.h>

#include <string>
#include <vector>

namespace brimday::editor {

class CheckRun {
 public:
  // Starts program with no arguments in folder, with this program's
  // environment and the entries of extra_environment ("NAME=value", each
  // in place of a variable of that name). When it cannot start, the run has
  // ended at once and Outcome() says why.
  CheckRun(const std::string& program, const std::string& folder,
           const std::vector<std::string>& extra_environment = {});
  // Starts argv (argv[0] the program, then its arguments) in folder with its
  // standard input empty and its standard output going where its standard
  // error goes: what the companion says (brimday-events sync) is kept whole
  // in Output(). Such a run ends with this process: when it ends without
  // Stop (killed, say), the program is sent SIGTERM.
  CheckRun(const std::vector<std::string>& argv, const std::string& folder);
  // As above, with secret and a line end on the program's standard input
  // (then its end) instead of nothing: a password goes to the companion
  // where neither its command line nor its environment shows it. secret is
  // wiped (its bytes zeroed, then cleared) before this returns, whether or
  // not the program started; no copy of it is kept. A secret of more than
  // kMaxSecret bytes is refused: the run has ended and Outcome() says why.
  CheckRun(const std::vector<std::string>& argv, const std::string& folder, std::string& secret);
  static constexpr size_t kMaxSecret = 1024;
  // Leaves a check that is still running to go on by itself; what it writes
  // to standard error from then on goes nowhere.
  ~CheckRun();
  CheckRun(const CheckRun&) = delete;
  CheckRun& operator=(const CheckRun&) = delete;

  // The descriptor to wait on for reading until OutputEnded(): readable when
  // the program has written to its standard error or ended. -1 when it did
  // not start.
  int fd() const { return err_fd_; }

  // Without waiting: passes what the program has written to its standard
  // error on to this program's, and takes its exit once it has ended.
  // Returns Ended().
  bool Poll();
  // The program has closed its standard error (at its end); it may not yet
  // have been taken, which Poll() does in a moment.
  bool OutputEnded() const { return output_ended_; }
  bool Ended() const { return ended_; }

  // Once it has ended, what to tell the user: why the program could not
  // start, or, when it ended with a failure, the last line it wrote on
  // standard error (the check's cause of a failed open or save, which its
  // error box does not show); empty when it ran and succeeded, or failed
  // without a word.
  const std::string& Outcome() const { return outcome_; }
  // Once it has ended: it ran and exited with status 0.
  bool Succeeded() const { return succeeded_; }

  // Ends a run still going and waits for it: SIGTERM, then SIGKILL when it
  // has not ended within grace_seconds. Its exit is taken (no zombie stays)
  // and the run has ended; Succeeded() says whether it exited with status 0.
  void Stop(double grace_seconds);
  // What it wrote (its last few kilobytes when it wrote more).
  const std::string& Output() const { return output_; }

 private:
  // secret: null for none (standard input empty, or this one's when
  // !with_output).
  void Start(const std::vector<std::string>& argv, const std::string& folder,
             const std::vector<std::string>& extra_environment, bool with_output,
             std::string* secret);
  // Reads what the program has written so far.
  void Drain();
  // status: how it ended; null when that is not known.
  void Finish(const int* status);

  pid_t pid_ = -1;
  int err_fd_ = -1;
  bool output_ended_ = false;
  bool ended_ = false;
  bool succeeded_ = false;
  std::string output_;  // the end of what it wrote on standard error
  std::string outcome_;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_CHECK_RUN_H_
