#ifndef BRIMDAY_EDITOR_CALENDAR_POPUP_H_
#define BRIMDAY_EDITOR_CALENDAR_POPUP_H_

#include <FL/Fl_Menu_Window.H>

#include <optional>

#include "editor/calendar_grid.h"
#include "eventfile/text_forms.h"

namespace brimday::editor {

// A month calendar that pops up under the date field, as a drop-down list
// does: a window without a frame or a title, which the window manager
// neither decorates nor places. Arrows move by a day (Left, Right) or a week
// (Up, Down), Page Up and Page Down by a month, Home to today; Enter or Space
// or a click on a day picks the date; Escape or a click outside closes it
// without a choice. The arrows in its heading turn the month too.
class CalendarPopup : public Fl_Menu_Window {
 public:
  // The weeks start on first_weekday (0 Monday .. 6 Sunday, as Weekday
  // counts): by default the locale's.
  CalendarPopup(DateValue selected, DateValue today, int first_weekday = LocaleFirstWeekday());

  // Shows the calendar under the field whose top-left corner is at screen
  // position x, y and whose height is h, its left edge at the field's (above
  // the field when the screen has no room below it; always within the
  // screen's work area), and handles events until it closes. Returns the
  // picked date, or nullopt.
  std::optional<DateValue> Pick(int x, int y, int h);

  DateValue Selected() const { return selected_; }
  // The screen box of the day cell of date in the month shown (for tests).
  bool CellOf(DateValue date, int* x, int* y) const;

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  void Select(DateValue date);
  void Finish(bool picked);
  // The date under window position x, y; nullopt outside the grid.
  std::optional<DateValue> DateAt(int x, int y) const;

  DateValue selected_;
  DateValue today_;
  int first_weekday_;
  bool done_ = false;
  bool picked_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_CALENDAR_POPUP_H_
