#include "editor/notice_preview.h"

#include <FL/fl_draw.H>

#include "ui/button.h"
#include "ui/notice_drawing.h"

namespace brimday::editor {

NoticePreview::NoticePreview(int x, int y)
    : Fl_Group(x, y, ui::kNoticeWidth, ui::kNoticeHeight) {
  // Where the notice dialog has its OK and Acknowledge buttons.
  for (auto [left, caption] : {std::pair{36, "OK"}, std::pair{148, "Acknowledge"}}) {
    auto* button = new ui::PushButton(x + left, y + 116, 75, 25, caption);
    button->clear_visible_focus();
  }
  end();
}

void NoticePreview::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  redraw();
}

void NoticePreview::draw() {
  fl_push_clip(x(), y(), w(), h());
  ui::DrawNotice(text_, x(), y());
  draw_children();
  fl_pop_clip();
}

}  // namespace brimday::editor
