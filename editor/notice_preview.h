#ifndef BRIMDAY_EDITOR_NOTICE_PREVIEW_H_
#define BRIMDAY_EDITOR_NOTICE_PREVIEW_H_

#include <FL/Fl_Group.H>

#include <string>

class Fl_Scrollbar;

namespace brimday::editor {

// A notice as the check will show it: the notice dialog's own painting, with
// its two buttons, which take no input here. The preview keeps the size of a
// notice whose text fits; a notice made taller by a long text is scrolled in
// it, with a scroll bar over the notice's right margin (which holds no text)
// and the mouse wheel.
class NoticePreview : public Fl_Group {
 public:
  NoticePreview(int x, int y);

  // The notice text, lines separated by CR.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }
  // Acknowledge disabled, as the notice of an event's own day has it.
  void SetDueToday(bool due_today);

  // The height of the notice shown, and how far it is scrolled (0 at the top).
  int NoticeHeight() const { return notice_height_; }
  int ScrollTop() const { return scroll_top_; }
  // Scrolls the notice so that its row top is at the top of the preview, as
  // far as the notice reaches.
  void ScrollTo(int top);

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  void Arrange();
  void FollowScrollBar() noexcept;

  std::string text_;
  int notice_height_;
  int scroll_top_ = 0;
  Fl_Widget* buttons_[2] = {};
  Fl_Scrollbar* scrollbar_ = nullptr;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_NOTICE_PREVIEW_H_
