#ifndef BRIMDAY_TOOLS_TABLE_H_
#define BRIMDAY_TOOLS_TABLE_H_

// How brimday-events shows events and notices as text: the table a person
// reads (what is coming, soonest first, fitted to the terminal) and the
// stable tab-separated form for scripts.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/event_index.h"
#include "events/preview.h"
#include "tools/text_columns.h"

namespace brimday {

// How the table is written: the terminal's width (0: no limit) and whether
// it may use colour.
struct TableStyle {
  int width = 0;
  bool colour = false;
};

// The rule in words of each series' record, by the record's number, sorted
// by number: what the kind column shows for it instead of "once".
using RepeatWordsList = std::vector<std::pair<int, std::string>>;

// Tab-separated rows without a header, for scripts: number, YYYY-MM-DD,
// warning days, kind (or a series' rule in words), acknowledged, message.
// Every event must be readable.
void WritePlainTable(std::ostream& out, const EventViews& events,
                     const RepeatWordsList* repeats = nullptr);

// Soonest first, unreadable records last; equal dates keep file order.
void SortByDue(EventViews& events);

// The table with a header line: number, due date in the locale's short form,
// When, kind, warning days, acknowledged, message; an unreadable record
// shows its problem. With a width, messages are cut with an ellipsis so
// that each line fits; with colour, overdue rows are red, today's bold and
// unreadable records red. Written in pieces, so a long list is never held
// whole.
// repeats: as WritePlainTable's.
void WriteEventTable(std::ostream& out, const EventViews& events, DateValue today,
                     const DateSettings& settings, const TableStyle& style,
                     const RepeatWordsList* repeats = nullptr);

// The notices one after another, each under "--- notice <n> ---" (with
// " (due today)" when its Acknowledge would be disabled), line by line.
std::string NoticeList(const std::vector<Notice>& notices);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_TABLE_H_
