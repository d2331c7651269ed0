#ifndef BRIMDAY_ENGINE_RECORDING_SHELL_H_
#define BRIMDAY_ENGINE_RECORDING_SHELL_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/shell.h"

namespace brimday {

// A shell that shows nothing to anyone: it keeps every notice and answers
// from a script, for previews of a check and for tests. In the script true
// presses Acknowledge and false OK; past its end OK is pressed. As in the
// notice dialog, Acknowledge cannot be pressed for an event due today.
// A shell made with keep_texts false only counts the notices (for long
// runs, where their texts would cost memory).
class RecordingShell : public Shell {
 public:
  struct Notice {
    std::string text;  // lines separated by CR, as the dialog gets it
    bool due_today = false;
    bool operator==(const Notice& o) const { return text == o.text && due_today == o.due_today; }
  };

  explicit RecordingShell(std::vector<bool> answers = {}, bool keep_texts = true)
      : answers_(std::move(answers)), keep_texts_(keep_texts) {}

  bool ShowNotice(const std::string& text, bool due_today) override {
    if (keep_texts_) notices_.push_back(Notice{text, due_today});
    const bool answer = next_ < answers_.size() && answers_[next_];
    ++next_;
    return answer && !due_today;
  }
  bool NoticeShown() const override { return next_ > 0; }
  void EndProgram() override { ++end_calls_; }

  const std::vector<Notice>& notices() const { return notices_; }
  // The notices kept, moved out: the shell keeps none after.
  std::vector<Notice> TakeNotices() { return std::move(notices_); }
  // How many notices were shown, kept or not.
  size_t shown() const { return next_; }
  // How many times the program was asked to end.
  int end_calls() const { return end_calls_; }

 private:
  std::vector<bool> answers_;
  bool keep_texts_;
  size_t next_ = 0;  // notices shown so far
  std::vector<Notice> notices_;
  int end_calls_ = 0;
};

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_RECORDING_SHELL_H_
