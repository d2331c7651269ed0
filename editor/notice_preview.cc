#include "editor/notice_preview.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/button.h"
#include "ui/callback.h"
#include "ui/notice_drawing.h"

namespace brimday::editor {

namespace {

// Over the notice's right margin, right of its label.
constexpr int kScrollbarWidth = 10;
// How far one step of the mouse wheel scrolls.
constexpr int kWheelStep = 20;

}  // namespace

NoticePreview::NoticePreview(int x, int y)
    : Fl_Group(x, y, ui::kNoticeWidth, ui::kNoticeHeight), notice_height_(ui::kNoticeHeight) {
  // Where the notice dialog has its OK and Acknowledge buttons.
  int i = 0;
  for (auto [left, caption] : {std::pair{36, "OK"}, std::pair{148, "Acknowledge"}}) {
    buttons_[i] = new ui::PushButton(x + left, y + ui::kNoticeButtonTop, 75, 25, caption);
    buttons_[i++]->clear_visible_focus();
  }
  scrollbar_ = new Fl_Scrollbar(x + ui::kNoticeWidth - kScrollbarWidth, y, kScrollbarWidth, h());
  scrollbar_->type(FL_VERTICAL);
  scrollbar_->clear_visible_focus();
  ui::BindCallback<&NoticePreview::FollowScrollBar>(*scrollbar_, *this);
  scrollbar_->hide();
  end();
}

void NoticePreview::SetDueToday(bool due_today) {
  Fl_Widget* acknowledge = buttons_[1];
  if (due_today == !acknowledge->active()) return;
  due_today ? acknowledge->deactivate() : acknowledge->activate();
  redraw();
}

void NoticePreview::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  notice_height_ = ui::NoticeHeight(text_, ui::NoticeMaxHeight());
  Arrange();
  redraw();
}

void NoticePreview::ScrollTo(int top) {
  top = std::clamp(top, 0, notice_height_ - h());
  if (top == scroll_top_) return;
  scroll_top_ = top;
  Arrange();
  redraw();
}

void NoticePreview::FollowScrollBar() noexcept { ScrollTo(static_cast<int>(scrollbar_->value())); }

void NoticePreview::Arrange() {
  scroll_top_ = std::clamp(scroll_top_, 0, notice_height_ - h());
  const int notice_y = y() - scroll_top_;
  const int button_top = notice_y + ui::kNoticeButtonTop + notice_height_ - ui::kNoticeHeight;
  for (Fl_Widget* button : buttons_) button->position(button->x(), button_top);
  if (notice_height_ > h()) {
    scrollbar_->value(scroll_top_, h(), 0, notice_height_);
    scrollbar_->linesize(kWheelStep);
    scrollbar_->show();
  } else {
    scrollbar_->hide();
  }
}

int NoticePreview::handle(int event) {
  // The notice's buttons take no input; the scroll bar and the wheel scroll
  // a notice taller than the preview.
  if (!scrollbar_->visible()) return 0;
  if (event == FL_MOUSEWHEEL) {
    if (Fl::event_dy() == 0) return 0;
    ScrollTo(scroll_top_ + Fl::event_dy() * kWheelStep);
    return 1;
  }
  // The drags and the release of a push on the scroll bar go to it directly.
  if (event == FL_PUSH && Fl::event_inside(scrollbar_)) return Fl_Group::handle(event);
  return 0;
}

void NoticePreview::draw() {
  fl_push_clip(x(), y(), w(), h());
  ui::DrawNotice(text_, x(), y() - scroll_top_, notice_height_);
  draw_children();
  fl_pop_clip();
}

}  // namespace brimday::editor
