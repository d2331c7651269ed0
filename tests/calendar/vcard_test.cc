// Reading address book exports: vCard 2.1, 3.0 and 4.0 as common producers
// write them, and what becomes of each birthday and anniversary.

#include "calendar/vcard.h"

#include <gtest/gtest.h>

#include "eventfile/error.h"
#include "tests/calendar/calendar_test_util.h"

namespace brimday {
namespace {

using test::FixtureOptions;
using test::Rows;

std::vector<ImportItem> Read(const std::string& text, ImportOptions options = FixtureOptions()) {
  return ReadVcf(text, "test.vcf", options);
}

TEST(ReadVcf, AddressBookVcard30) {
  const std::vector<std::string> expected = {
      "add 2026-03-02 yearly warn 0 | Anna Schmidt's birthday | next after 02/03/1980",
      // Apple's year 1604 stands for none given.
      "add 2026-04-15 yearly warn 0 | Tobi Okafor's birthday | no year given",
      // Apple's anniversary: a date labelled so.
      "add 2025-09-01 yearly warn 0 | Tobi Okafor's anniversary | next after 01/09/2012",
      // A folded, escaped name.
      "add 2025-11-30 yearly warn 0 | Dr. Hans-J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
      "denscheidt, Abteilung Forschung und Entwicklung's birthday | next after 30/11/1962",
      "add 2025-06-20 yearly warn 0 | Dr. Hans-J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
      "denscheidt, Abteilung Forschung und Entwicklung's anniversary | next after 20/06/1990",
      // A date with a time: the date as written; today is the birthday.
      "add 2025-06-15 yearly warn 0 | Sofia Lind's birthday | next after 15/06/2000",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("address-book-3.0.vcf"))));
}

TEST(ReadVcf, AddressBookVcard21WithQuotedPrintableNames) {
  const std::vector<std::string> expected = {
      "add 2025-08-09 yearly warn 0 | J\xC3\xBCrgen M\xC3\xBCller's birthday | next after 09/08/1975",
      // ISO-8859-1 and no FN: the given and family names of N.
      "add 2025-12-24 yearly warn 0 | Bj\xC3\xB6rn Sch\xC3\xB6n's birthday | next after 24/12/1990",
      // A soft line break inside the name.
      "add 2025-07-14 yearly warn 0 | Fran\xC3\xA7oise Dupont-Lagarde de la Fontaine's birthday | "
      "next after 14/07/1958",
      "skip - | Min-jun Park's birthday | birthday '19851301' is no date",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("address-book-2.1.vcf"))));
}

TEST(ReadVcf, Vcard40WithYearlessBirthdays) {
  const std::vector<std::string> expected = {
      "add 2026-04-15 yearly warn 0 | Chris Lee's birthday | no year given",
      "add 2025-08-08 yearly warn 0 | Chris Lee's anniversary | next after 08/08/2009",
      // 29 February falls on the 28th in a common year, as the check keeps it.
      "add 2026-02-28 yearly warn 0 | Ada Leap's birthday | no year given",
      "skip - | Old Friend's birthday | birthday 'circa 1960' is no date",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("contact-4.0.vcf"))));
}

TEST(ReadVcf, ExportsInUtf16AndWithAByteOrderMark) {
  // The mark no longer hides the first contact's BEGIN:VCARD.
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-09-17 yearly warn 0 | \xC3\x89lodie Martin's birthday | next after 17/09/1988",
                "add 2026-01-05 yearly warn 0 | Kai Weber's birthday | next after 05/01/1970",
            }),
            Rows(Read(test::Fixture("address-book-bom.vcf"))));
  // Windows' address book: UTF-16LE with its mark.
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-10-03 yearly warn 0 | Zofia Nowak-\xC5\xBB\xC3\xB3\xC5\x82kiewska's birthday | "
                "next after 03/10/1984",
                "add 2026-05-21 yearly warn 0 | \xE5\xB1\xB1\xE7\x94\xB0\xE8\x8A\xB1\xE5\xAD\x90's "
                "birthday | no year given",
                "add 2025-11-11 yearly warn 0 | \xE5\xB1\xB1\xE7\x94\xB0\xE8\x8A\xB1\xE5\xAD\x90's "
                "anniversary | next after 11/11/2011",
            }),
            Rows(Read(test::Fixture("address-book-utf16le.vcf"))));
  // Apple's: UTF-16BE, a character beyond the Basic Multilingual Plane as a
  // surrogate pair.
  EXPECT_EQ((std::vector<std::string>{
                "add 2026-02-14 yearly warn 0 | \xC3\x85se \xC3\x98" "deg\xC3\xA5rd's birthday | "
                "next after 14/02/1979",
                "add 2025-08-30 yearly warn 0 | Th\xE1\xBA\xA3o Ng \xF0\x9F\x8E\x82's birthday | "
                "next after 30/08/1995",
            }),
            Rows(Read(test::Fixture("address-book-utf16be.vcf"))));
}

TEST(ReadVcf, CharacterSetsTheCardsName) {
  const std::vector<std::string> expected = {
      "add 2026-04-12 yearly warn 0 | \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD "
      "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2's birthday | next after 12/04/1980",
      // Quoted-printable bytes in KOI8-R.
      "add 2026-03-08 yearly warn 0 | \xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0 "
      "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0's birthday | next after 08/03/1975",
      "add 2026-01-01 yearly warn 0 | \xC5\x81ukasz Wr\xC3\xB3" "bel's birthday | next after 01/01/1991",
      // A set no one knows: the old one.
      "add 2025-07-04 yearly warn 0 | Zo\xC3\xAB Park's birthday | next after 04/07/1993",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("address-book-windows-1251.vcf"))));
}

TEST(ReadVcf, AnniversariesOfOutlookAndKontact) {
  const std::vector<std::string> expected = {
      "add 2026-06-11 yearly warn 0 | Lena Fischer's birthday | next after 11/06/1985",
      "add 2026-05-22 yearly warn 0 | Lena Fischer's anniversary | next after 22/05/2010",
      "add 2025-08-16 yearly warn 0 | Marek Horvat's anniversary | next after 16/08/2003",
  };
  EXPECT_EQ(expected, Rows(Read(test::Fixture("anniversaries-outlook-kontact.vcf"))));
}

TEST(ReadVcardDate, Forms) {
  static const struct {
    const char* value;
    int omit_year;
    std::optional<Ymd> date;
  } cases[] = {
      {"19800302", 1604, Ymd{1980, 3, 2}},
      {"1980-03-02", 1604, Ymd{1980, 3, 2}},
      {"1980-03-02T12:00:00Z", 1604, Ymd{1980, 3, 2}},
      {"19800302T120000", 1604, Ymd{1980, 3, 2}},
      {"--0415", 1604, Ymd{0, 4, 15}},
      {"--04-15", 1604, Ymd{0, 4, 15}},
      {"--0229", 1604, Ymd{0, 2, 29}},
      {"1604-04-15", 1604, Ymd{0, 4, 15}},
      {"1900-04-15", 1900, Ymd{0, 4, 15}},
      {"0000-04-15", 1604, Ymd{0, 4, 15}},
      {"1981-02-29", 1604, std::nullopt},
      {"1980-13-01", 1604, std::nullopt},
      {"---15", 1604, std::nullopt},
      {"1980-03", 1604, std::nullopt},
      {"circa 1960", 1604, std::nullopt},
      {"", 1604, std::nullopt},
      {"--0230", 1604, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Ymd> date = ReadVcardDate(c.value, c.omit_year);
    ASSERT_EQ(c.date.has_value(), date.has_value()) << c.value;
    if (!date) continue;
    EXPECT_EQ(c.date->year, date->year) << c.value;
    EXPECT_EQ(c.date->month, date->month) << c.value;
    EXPECT_EQ(c.date->day, date->day) << c.value;
  }
}

TEST(ReadVcards, FoldingEscapesAndEncodings) {
  static const struct {
    std::string card;  // the lines between BEGIN and END
    const char* name;
  } cases[] = {
      // 3.0 and 4.0 unfold by dropping the space a fold starts with...
      {"VERSION:3.0\r\nFN:Anna Sch\r\n midt\r\n", "Anna Schmidt"},
      {"VERSION:4.0\nFN:Anna\n\t Schmidt\n", "Anna Schmidt"},
      // ... 2.1 keeps it.
      {"VERSION:2.1\r\nFN:Anna\r\n Schmidt\r\n", "Anna Schmidt"},
      {"VERSION:3.0\r\nFN:Smith\\, John \\; Co\\\\\r\n", "Smith, John ; Co\\"},
      {"VERSION:3.0\r\nFN:Line\\none\r\n", "Line one"},
      {"VERSION:3.0\r\nN:Doe;Jane;Ann;Dr.;PhD\r\n", "Jane Ann Doe"},
      {"VERSION:3.0\r\nN:Doe\\;Smith;Jane;;;\r\nFN:\r\n", "Jane Doe;Smith"},
      {"VERSION:3.0\r\nitem1.FN:Grouped Name\r\n", "Grouped Name"},
      {"VERSION:3.0\r\nfn;LANGUAGE=\"de:ch\":Lower Case\r\n", "Lower Case"},
      {"VERSION:2.1\r\nFN;QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen\r\n", "J\xC3\xBCrgen"},
      {"VERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:Ann=\r\na B=\r\nee\r\n", "Anna Bee"},
      {"VERSION:2.1\r\nFN;CHARSET=WINDOWS-1252:Ren\xE9 \x80\r\n", "Ren\xC3\xA9 \xE2\x82\xAC"},
      // No character set named and no UTF-8: the old one.
      {"VERSION:3.0\r\nFN:Ren\xE9\r\n", "Ren\xC3\xA9"},
      {"VERSION:3.0\r\nFN:\xE6\xBC\xA2\xE5\xAD\x97\r\n", "\xE6\xBC\xA2\xE5\xAD\x97"},
      // UTF-8 but for a stray byte: only that byte is replaced.
      {"VERSION:3.0\r\nFN:\xE6\xBC\xA2\x92\xE5\xAD\x97\r\n", "\xE6\xBC\xA2\xEF\xBF\xBD\xE5\xAD\x97"},
      // The file's other text tells the set of a value that names none.
      {"VERSION:3.0\r\nNOTE:\xE6\xBC\xA2\xE5\xAD\x97\r\nFN:Ren\xE9\r\n", "Ren\xEF\xBF\xBD"},
      {"VERSION:3.0\r\nNOTE:\xE9\xE8\r\nFN:\xC3\xA9\xE9\r\n", "\xC3\x83\xC2\xA9\xC3\xA9"},
      // ... but not of one that names its own.
      {"VERSION:2.1\r\nNOTE:\xE6\xBC\xA2\r\nFN;CHARSET=KOI8-R:\xE1\xCE\xC1\r\n",
       "\xD0\x90\xD0\xBD\xD0\xB0"},
      {"VERSION:2.1\r\nFN;CHARSET=iso-8859-5:\xB0\xDD\xD0\r\n", "\xD0\x90\xD0\xBD\xD0\xB0"},
      {"VERSION:2.1\r\nFN;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C0=ED=E0\r\n",
       "\xD0\x90\xD0\xBD\xD0\xB0"},
      // A name that is no character set's, only bytes: the old set.
      {"VERSION:2.1\r\nFN;CHARSET=UTF-8//IGNORE:Ren\xE9\r\n", "Ren\xC3\xA9"},
      {"VERSION:2.1\r\nFN;CHARSET=../../x:Ren\xE9\r\n", "Ren\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const std::vector<Vcard> cards =
        ReadVcards("BEGIN:VCARD\r\n" + c.card + "BDAY:2000-01-01\r\nEND:VCARD\r\n");
    ASSERT_EQ(1u, cards.size()) << c.card;
    EXPECT_EQ(c.name, cards[0].name) << c.card;
    ASSERT_EQ(1u, cards[0].dates.size()) << c.card;
  }
}

TEST(ReadVcards, LinesAndCardsInsideCards) {
  const std::vector<Vcard> cards = ReadVcards(
      "junk before\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\n"
      "FN:Assistant\r\nBDAY:19700101\r\nEND:VCARD\r\nBDAY:19600101\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nFN:Cut short\r\nBDAY;VALUE=date:--1231\r\n");
  ASSERT_EQ(2u, cards.size());
  EXPECT_EQ("Boss", cards[0].name);
  ASSERT_EQ(1u, cards[0].dates.size());
  EXPECT_EQ(10, cards[0].dates[0].line);
  EXPECT_EQ(1960, cards[0].dates[0].date->year);
  EXPECT_EQ("Cut short", cards[1].name);
  EXPECT_EQ(14, cards[1].dates[0].line);
}

TEST(ReadVcf, MessageFormsWarningDaysAndTheEventFilesRules) {
  ImportOptions options = FixtureOptions();
  options.warn_days = 7;
  options.birthday_message = "{name}: birthday ({name})";
  options.anniversary_message = "Anniversary of {name}";
  EXPECT_EQ((std::vector<std::string>{
                "add 2025-07-01 yearly warn 7 | Anna: birthday (Anna) | next after 01/07/1990",
                "add 2026-01-01 yearly warn 7 | Anniversary of Anna | next after 01/01/2010",
            }),
            Rows(Read("BEGIN:VCARD\nVERSION:4.0\nFN:Anna\nBDAY:19900701\nANNIVERSARY:20100101\n"
                      "END:VCARD\n",
                      options)));
  EXPECT_EQ((std::vector<std::string>{"skip - | 's birthday | a contact without a name"}),
            Rows(Read("BEGIN:VCARD\nVERSION:4.0\nFN:\nBDAY:19900701\nEND:VCARD\n")));
  EXPECT_EQ((std::vector<std::string>{"skip 2025-07-01 | " + std::string(250, 'x') +
                                      "'s birthday | the message is 261 bytes long"}),
            Rows(Read("BEGIN:VCARD\nVERSION:4.0\nFN:" + std::string(250, 'x') +
                      "\nBDAY:19900701\nEND:VCARD\n")));
  EXPECT_EQ((std::vector<std::string>{"skip 2025-07-01 | Bell\x07's birthday | the message holds a "
                                      "control character (0x07)"}),
            Rows(Read("BEGIN:VCARD\nVERSION:4.0\nFN:Bell\x07\nBDAY:19900701\nEND:VCARD\n")));
}

TEST(ReadVcf, RefusesWhatIsNoAddressBook) {
  for (const std::string& text :
       {std::string(""), std::string("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
        std::string("BEGIN:VCARD\r\n\0\r\nEND:VCARD\r\n", 28)}) {
    EXPECT_THROW(Read(text), Error) << text;
  }
  try {
    Read("nothing");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ("test.vcf holds no contact (BEGIN:VCARD); is it a vCard file?", e.what());
  }
}

}  // namespace
}  // namespace brimday
