#ifndef BRIMDAY_EDITOR_NOTICE_PREVIEW_H_
#define BRIMDAY_EDITOR_NOTICE_PREVIEW_H_

#include <FL/Fl_Group.H>

#include <string>

namespace brimday::editor {

// A notice as the check will show it: the notice dialog's own painting at
// its own size, with its two buttons, which take no input here. A text too
// long for the notice is cut exactly as the notice will cut it.
class NoticePreview : public Fl_Group {
 public:
  NoticePreview(int x, int y);

  // The notice text, lines separated by CR.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }

  int handle(int) override { return 0; }

 protected:
  void draw() override;

 private:
  std::string text_;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_NOTICE_PREVIEW_H_
