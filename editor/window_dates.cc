// The window's answer to a file whose dates were written under another
// language: the banner above the table and its Rewrite the dates.
#include "editor/main_window.h"

#include "editor/date_banner.h"
#include "editor/event_table.h"
#include "eventfile/error.h"

namespace brimday::editor {

void MainWindow::ShowDateBanner() {
  const std::optional<char> written = session_.ForeignSeparator();
  const bool wanted = written.has_value() && session_.LoadProblem().empty();
  const bool shown = date_banner->visible() != 0;
  if (wanted) date_banner->Say(*written, session_.Settings().separator);
  if (!wanted) date_banner->Clear();
  if (wanted == shown) return;
  // The table gives the banner its room, and takes it back.
  const int room = (DateBanner::kHeight + 4) * (wanted ? 1 : -1);
  static_cast<Fl_Widget*>(table)->resize(table->x(), table->y() + room, table->w(),
                                         table->h() - room);
  // Later resizes of the window start from this layout.
  init_sizes();
  redraw();
}

void MainWindow::RewriteDates() {
  if (HeldByCheck()) return;
  const int keep = table->SelectedRecord();
  try {
    const ChangeResult result = session_.RewriteDates();
    Show(keep);
    SetStatus(result.note, false);
    StepAfterChange(result.note);
    SyncSoon();
  } catch (const Error& e) {
    // Already worded by the session, as every refused change is.
    Show(keep);
    SetStatus(e.what(), true);
  }
  table->take_focus();
}

}  // namespace brimday::editor
