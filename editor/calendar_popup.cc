#include "editor/calendar_popup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "editor/calendar_grid.h"

namespace brimday::editor {

namespace {

constexpr int kCell = 28;
constexpr int kRowHeight = 20;
constexpr int kHeading = 24;
constexpr int kDayNames = 18;
constexpr int kWidth = 7 * kCell + 2;
constexpr int kHeight = kHeading + kDayNames + kGridWeeks * kRowHeight + 2;

// "June 2024" in the user's language.
std::string MonthTitle(DateValue date) {
  const Ymd ymd = DecodeDate(date);
  std::tm tm{};
  tm.tm_year = ymd.year - 1900;
  tm.tm_mon = ymd.month - 1;
  tm.tm_mday = 1;
  char text[64];
  if (std::strftime(text, sizeof text, "%B %Y", &tm) == 0) return "";
  return text;
}

// "Mo", "Tu", ... from the locale's abbreviated weekday names.
std::string DayName(int weekday) {
  std::tm tm{};
  tm.tm_wday = (weekday + 1) % 7;  // tm counts from Sunday
  char text[32];
  if (std::strftime(text, sizeof text, "%a", &tm) == 0) return "";
  return text;
}

}  // namespace

CalendarPopup::CalendarPopup(DateValue selected, DateValue today, int first_weekday)
    : Fl_Menu_Window(kWidth, kHeight), selected_(selected), today_(today),
      first_weekday_(first_weekday) {
  end();
  box(FL_BORDER_BOX);
  // No frame, no title, placed where it is put: the window manager leaves
  // it alone, as it leaves a menu.
  set_override();
  set_menu_window();
  set_modal();
}

std::optional<DateValue> CalendarPopup::Pick(int x, int y, int h) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh, x, y);
  int top = y + h;
  if (top + this->h() > sy + sh) top = y - this->h();
  position(std::max(sx, std::min(x, sx + sw - w())),
           std::max(sy, std::min(top, sy + sh - this->h())));
  show();
  Fl::grab(this);
  Fl::focus(this);
  while (!done_ && shown()) Fl::wait(1e20);
  Fl::grab(nullptr);
  hide();
  if (!picked_) return std::nullopt;
  return selected_;
}

void CalendarPopup::Select(DateValue date) {
  if (date < EncodeDate(1, 1, 1) || date > EncodeDate(9999, 12, 31)) return;
  selected_ = date;
  redraw();
}

void CalendarPopup::Finish(bool picked) {
  picked_ = picked;
  done_ = true;
  hide();  // wakes the calendar's loop, whatever event it waits for
}

std::optional<DateValue> CalendarPopup::DateAt(int x, int y) const {
  const int top = 1 + kHeading + kDayNames;
  if (x < 1 || x >= 1 + 7 * kCell || y < top || y >= top + kGridWeeks * kRowHeight) {
    return std::nullopt;
  }
  return GridStart(selected_, first_weekday_) + ((y - top) / kRowHeight) * 7 + (x - 1) / kCell;
}

bool CalendarPopup::CellOf(DateValue date, int* x, int* y) const {
  const double offset = date - GridStart(selected_, first_weekday_);
  if (offset < 0 || offset >= kGridWeeks * 7) return false;
  const int index = static_cast<int>(offset);
  *x = this->x() + 1 + (index % 7) * kCell + kCell / 2;
  *y = this->y() + 1 + kHeading + kDayNames + (index / 7) * kRowHeight + kRowHeight / 2;
  return true;
}

int CalendarPopup::handle(int event) {
  switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      switch (Fl::event_key()) {
        case FL_Left: Select(selected_ - 1); return 1;
        case FL_Right: Select(selected_ + 1); return 1;
        case FL_Up: Select(selected_ - 7); return 1;
        case FL_Down: Select(selected_ + 7); return 1;
        case FL_Page_Up: Select(AddMonths(selected_, -1)); return 1;
        case FL_Page_Down: Select(AddMonths(selected_, 1)); return 1;
        case FL_Home: Select(today_); return 1;
        case FL_Enter:
        case FL_KP_Enter:
        case ' ': Finish(true); return 1;
        case FL_Escape: Finish(false); return 1;
        default: return 1;  // the calendar has the keyboard while it is up
      }
    case FL_PUSH: {
      const int x = Fl::event_x(), y = Fl::event_y();
      if (x < 0 || y < 0 || x >= w() || y >= h()) {
        Finish(false);
        return 1;
      }
      if (y < kHeading) {
        if (x < kCell) Select(AddMonths(selected_, -1));
        if (x >= w() - kCell) Select(AddMonths(selected_, 1));
        return 1;
      }
      if (const std::optional<DateValue> date = DateAt(x, y)) {
        Select(*date);
        Finish(true);
      }
      return 1;
    }
    case FL_FOCUS:
    case FL_UNFOCUS: return 1;
    default: return Fl_Menu_Window::handle(event);
  }
}

void CalendarPopup::draw() {
  fl_draw_box(FL_BORDER_BOX, 0, 0, w(), h(), FL_BACKGROUND2_COLOR);
  const Ymd shown = DecodeDate(selected_);
  fl_font(FL_HELVETICA_BOLD, 13);
  fl_color(FL_FOREGROUND_COLOR);
  fl_draw(MonthTitle(selected_).c_str(), 0, 0, w(), kHeading, FL_ALIGN_CENTER);
  fl_draw("@<", 4, 4, kCell - 8, kHeading - 8, FL_ALIGN_CENTER, nullptr, 1);
  fl_draw("@>", w() - kCell + 4, 4, kCell - 8, kHeading - 8, FL_ALIGN_CENTER, nullptr, 1);
  fl_font(FL_HELVETICA, 11);
  for (int d = 0; d < 7; ++d) {
    const int weekday = (first_weekday_ + d) % 7;
    fl_color(weekday >= 5 ? FL_DARK_RED : FL_INACTIVE_COLOR);
    fl_draw(DayName(weekday).c_str(), 1 + d * kCell, kHeading, kCell, kDayNames,
            FL_ALIGN_CENTER);
  }
  fl_font(FL_HELVETICA, 12);
  const DateValue start = GridStart(selected_, first_weekday_);
  const int top = 1 + kHeading + kDayNames;
  for (int i = 0; i < kGridWeeks * 7; ++i) {
    const DateValue date = start + i;
    const Ymd ymd = DecodeDate(date);
    const int cx = 1 + (i % 7) * kCell, cy = top + (i / 7) * kRowHeight;
    const bool selected = date == selected_;
    if (selected) {
      fl_color(FL_SELECTION_COLOR);
      fl_rectf(cx + 1, cy + 1, kCell - 2, kRowHeight - 2);
    }
    if (date == today_) {
      fl_color(selected ? FL_WHITE : FL_SELECTION_COLOR);
      fl_rect(cx + 1, cy + 1, kCell - 2, kRowHeight - 2);
    }
    fl_color(selected                  ? fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR)
             : ymd.month != shown.month ? FL_INACTIVE_COLOR
                                        : FL_FOREGROUND_COLOR);
    char day[4];
    std::snprintf(day, sizeof day, "%d", ymd.day);
    fl_draw(day, cx, cy, kCell, kRowHeight, FL_ALIGN_CENTER);
  }
}

}  // namespace brimday::editor
