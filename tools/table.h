#ifndef BRIMDAY_TOOLS_TABLE_H_
#define BRIMDAY_TOOLS_TABLE_H_

// How brimday-events shows events and notices as text.

#include <string>
#include <vector>

#include "eventfile/text_forms.h"
#include "events/event.h"
#include "events/preview.h"

namespace brimday {

// "once", "weekly", "monthly", "yearly", several joined by ",", or "-".
std::string KindText(const Event& event);

// The events as a table with a header, columns padded (numbers to the
// right), dates in the file's form; "No events in <path>." for none. With
// plain: tab-separated rows without a header, dates as YYYY-MM-DD.
// Every event must be readable.
std::string EventTable(const std::vector<Event>& events, bool plain, const DateSettings& settings,
                       const std::string& path);

// The notices one after another, each under "--- notice <n> ---" (with
// " (due today)" when its Acknowledge would be disabled), line by line.
std::string NoticeList(const std::vector<Notice>& notices);

}  // namespace brimday

#endif  // BRIMDAY_TOOLS_TABLE_H_
