#ifndef BRIMDAY_ENGINE_FOREIGN_DATES_H_
#define BRIMDAY_ENGINE_FOREIGN_DATES_H_

// Dates written under another language: the check reads the file's due
// dates with the separator of the language it runs in, so a change of
// language (en_US or en_GB, "/", to de_DE, ".") leaves every record written
// before it unread. The file's rule stays; these tell the case apart and
// mend it.

#include <optional>
#include <string>

#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace brimday {

// The separator the file's dates were written with, when the check stops at
// copy only for that: at least one record's due date does not read with
// settings' separator, and every record that does not read (FindRecords,
// ReadRecordDates) reads whole with one other separator, the same for all
// (ForeignDateSeparator). nullopt when every record reads, and when any of
// them fails for anything else (a date that reads with no separator,
// warning days that are no number, two foreign separators).
std::optional<char> ForeignSeparatorOf(const WorkingCopy& copy, const DateSettings& settings,
                                       int current_year);

// Rewrites in copy each record's due-date line that reads with written but
// not with settings' separator in settings' form (WriteDate), the same day;
// every other line stays byte for byte. Returns the number of lines
// rewritten.
int RewriteForeignDates(WorkingCopy& copy, char written, const DateSettings& settings,
                        int current_year);

// "written with '/', read with '.'": the cause, as every front end words it.
std::string ForeignSeparatorWords(char written, char read);

// The cause of a check stopped by dates written with written, with the
// command that mends it.
std::string ForeignDatesCause(char written, char read);

// The companion's command that rewrites the dates.
inline constexpr char kFixDatesCommand[] = "brimday-events check --fix-dates";

}  // namespace brimday

#endif  // BRIMDAY_ENGINE_FOREIGN_DATES_H_
