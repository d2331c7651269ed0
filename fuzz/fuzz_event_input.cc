// Feeds arbitrary fields to the event window's check of its dialog, as the
// dialog asks for it on every keystroke: a new event or an edit of a stored
// one (a readable record, one on the calendar's last day, one whose date does
// not read), under every locale the tests pin and any today within the years
// 1 to 9999. The preview never throws; what it refuses it refuses with a
// sentence; a date it takes is one the date field reads.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace {

using namespace brimday;
using editor::EditorSession;

const char* const kLocales[] = {"C",           "C.UTF-8",     "en_US.UTF-8",
                                "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};
constexpr size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];

// The day the sessions take as today: set for each input.
Ymd g_today{2024, 6, 14};

// Three stored events for the dialog to edit: a readable one, one on the
// last day of the calendar and one whose date does not read.
std::vector<std::string> StoredLines(const DateSettings& settings) {
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& date, const char* warn, const char* message,
                      int kind_line) {
    lines.push_back(kSeparator);
    lines.push_back(date);
    lines.push_back(warn);
    lines.push_back(message);
    for (int line = kSingleLine; line <= kYearlyLine; ++line) {
      lines.push_back(line == kind_line ? kYes : kNo);
    }
    lines.push_back(kNo);
  };
  add(WriteDate(EncodeDate(2024, 6, 20), settings), "3", "Dentist", kSingleLine);
  add(WriteDate(EncodeDate(9999, 12, 31), settings), "-5", "Last", kYearlyLine);
  add("31/02/2024", "9999", "Broken", kWeeklyLine);
  return lines;
}

// One session per locale, each having read its file of stored events (the
// file is gone once read: a preview never touches it).
struct Fixture {
  std::unique_ptr<EditorSession> session;
  // The stored events as the dialog's Edit chooses them.
  std::vector<EditorSession::Chosen> chosen;
};

const std::vector<Fixture>& Sessions() {
  static const std::vector<Fixture> sessions = [] {
    char folder[] = "/tmp/brimday_fuzz_event_input.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::vector<Fixture> all;
    for (const char* name : kLocales) {
      setenv("LC_ALL", name, 1);
      EditorSession::Options options;
      options.settings = DateSettings::FromLocale();
      options.today = [] { return g_today; };
      const std::string path = std::string(folder) + "/Events.Dat";
      {
        EventFile file(path, EventFile::IfMissing::kCreate);
        WorkingCopy copy;
        copy.SetLines(StoredLines(options.settings), true);
        file.Save(copy);
      }
      auto session = std::make_unique<EditorSession>(path, options);
      session->Reload();
      if (session->Rows().size() != 3) std::abort();
      Fixture fixture;
      for (int record = 1; record <= 3; ++record) fixture.chosen.push_back(session->Choose(record));
      fixture.session = std::move(session);
      ::unlink(path.c_str());
      all.push_back(std::move(fixture));
    }
    ::rmdir(folder);
    return all;
  }();
  return sessions;
}

// The next field of the input: up to a zero byte, which a C string as the
// dialog's fields hold cannot contain.
std::string Field(const uint8_t*& data, const uint8_t* end) {
  const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(data, 0, end - data));
  if (stop == nullptr) stop = end;
  std::string field(reinterpret_cast<const char*>(data), stop - data);
  data = stop == end ? end : stop + 1;
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t* const end = data + size;
  const Fixture& fixture = Sessions()[data[0] % kLocaleCount];
  const EditorSession& session = *fixture.session;
  const int record = (data[1] >> 3) & 3;  // 0: a new event
  const EditorSession::Chosen* chosen = record == 0 ? nullptr : &fixture.chosen[record - 1];
  // Mostly what the dialog offers: one kind, or the stored record's flags as
  // shown; sometimes any set of flags.
  editor::EventInput input = chosen != nullptr ? chosen->shown : editor::EventInput{};
  if (data[1] & 0x20) {
    for (size_t i = 0; i < 4; ++i) input.kinds[kEventKinds[i]] = (data[1] >> (i + 1)) & 1;
  } else if (!(data[1] & 0x40)) {
    input.kinds = FlagsOf(kEventKinds[data[1] & 3]);
  }
  input.acknowledged = (data[1] & 4) != 0;
  const DateValue first = EncodeDate(1, 1, 1);
  const DateValue last = EncodeDate(9999, 12, 31);
  const uint32_t offset = (uint32_t{data[2]} << 16 | uint32_t{data[3]} << 8 | data[4]) %
                          static_cast<uint32_t>(last - first + 1);
  g_today = DecodeDate(first + offset);
  uint32_t warn;
  std::memcpy(&warn, data + 5, sizeof warn);
  data += 9;
  input.date = Field(data, end);
  input.message = Field(data, end);
  // Mostly a number near what the field offers; otherwise the text that
  // follows, as typed.
  if (!(warn & 0x40000000u)) {
    input.warn_days = (warn & 0x80000000u) ? std::to_string(static_cast<int32_t>(warn << 2))
                                           : std::to_string(static_cast<int>(warn % 400) - 10);
  } else {
    input.warn_days = Field(data, end);
  }

  const editor::InputPreview preview = session.Preview(input, chosen);
  // Each refusal is said under its field: the date's, the kind's, the
  // warning days' or the message's.
  if (!preview.acceptable && preview.remark.empty() && preview.kind_remark.empty() &&
      preview.warn_remark.empty() && preview.message_remark.empty()) {
    std::abort();
  }
  // The date encoder's own words are no sentence for a person.
  if (preview.remark.find("Invalid argument to date encode") == 0) std::abort();

  const std::optional<DateValue> date = session.ReadDateText(input.date);
  if (date && !(*date >= first && *date <= last)) std::abort();
  // An edit that leaves a stored date as it was shown keeps its line as it
  // is, read or not; any other date a change takes must read.
  const bool date_untouched = chosen != nullptr && input.date == chosen->shown.date;
  if (preview.acceptable && !date && !date_untouched) std::abort();
  return 0;
}
