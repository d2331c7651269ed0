#ifndef BRIMDAY_CALENDAR_VCARD_H_
#define BRIMDAY_CALENDAR_VCARD_H_

// A small reader of address book exports (vCard 2.1, 3.0 and 4.0: RFC 2426,
// RFC 6350 and the versit 2.1 text) for what a reminder needs: each
// contact's name and the dates of its birthday and anniversary. Lines are
// unfolded, quoted-printable values decoded, escapes undone, and text in
// another character set than UTF-8 converted to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/import_item.h"
#include "calendar/text_encoding.h"
#include "eventfile/text_forms.h"

namespace brimday {

// A birthday or anniversary of a contact.
struct VcardDate {
  enum class What { kBirthday, kAnniversary };
  What what = What::kBirthday;
  int line = 0;  // 1-based line of the text where its property starts
  // The date; year 0 when the card gives none ("--0415", Apple's year
  // 1604). nullopt when the value is no date (VALUE=text "circa 1800").
  std::optional<Ymd> date;
  std::string value;  // the value as the card writes it
};

struct Vcard {
  int line = 0;      // 1-based line of its BEGIN:VCARD
  std::string name;  // FN, else the given and family names of N; UTF-8
  std::vector<VcardDate> dates;
};

// The cards of a file's bytes in order, read through UnicodeText (UTF-8,
// with or without a byte-order mark, or UTF-16). Their dates are BDAY, and
// as anniversaries ANNIVERSARY, X-ANNIVERSARY, Outlook's X-MS-ANNIVERSARY,
// Kontact's X-KADDRESSBOOK-X-ANNIVERSARY, X-EVOLUTION-ANNIVERSARY and
// Apple's X-ABDATE labelled "Anniversary" (by an X-ABLabel of the same
// group). Text outside BEGIN:VCARD ... END:VCARD and other properties are
// passed over; a card cut short by the end of the text still counts. A
// value is read in the character set its CHARSET= names, else in the one
// CharsetGuess finds for all text of the file that names none.
std::vector<Vcard> ReadVcards(std::string_view bytes);
// The same of text UnicodeText has read.
std::vector<Vcard> ReadVcards(const FileText& file);

// A date as a card writes it: YYYYMMDD, YYYY-MM-DD, --MMDD, --MM-DD, each
// maybe followed by a time ("T...", passed over). Year 0 or omit_year
// (Apple's X-APPLE-OMIT-YEAR, 1604 when the card names none) means the
// card gives no year. nullopt for anything else.
std::optional<Ymd> ReadVcardDate(std::string_view value, int omit_year = 1604);

// Each birthday and anniversary of the cards of text as a yearly event at
// its next occurrence, its message options.birthday_message or
// anniversary_message with the contact's name; source names the file
// ("<source>:<line>" in the items). Throws Error (kInvalidInput) for text
// without a single card, or with a zero byte (U+0000 in UTF-16).
std::vector<ImportItem> ReadVcf(std::string_view bytes, const std::string& source,
                                const ImportOptions& options);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VCARD_H_
