// Runs the check's scan over arbitrary text with a scripted shell, on a day
// and with answers the input chooses: it either ends with the program's own
// Error or leaves a copy it could save, and it never writes over a separator.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/check.h"
#include "engine/record.h"
#include "engine/recording_shell.h"
#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/working_copy.h"

namespace {

int Separators(const brimday::WorkingCopy& copy) {
  int n = 0;
  for (int i = 0; i < copy.Count(); ++i) n += brimday::IsSeparator(copy.Line(i)) ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  if (size < 4 || size > 8192) return 0;
  // Today: a day in 1999-2001, so the input's dates can be near it.
  const int day_of_span = (data[0] | (data[1] << 8)) % (3 * 365);
  const Ymd today = DecodeDate(EncodeDate(1999, 1, 1) + day_of_span);
  std::vector<bool> answers;
  for (int bit = 0; bit < 8; ++bit) answers.push_back((data[2] >> bit) & 1);
  DateSettings settings;
  settings.separator = (data[3] & 1) ? '-' : '/';

  WorkingCopy copy;
  copy.SetText(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
  const int lines_before = copy.Count();
  const int separators_before = Separators(copy);

  RecordingShell shell(answers);
  Check check(shell, settings, [today] { return today; });
  try {
    check.Scan(copy);
  } catch (const Error& e) {
    if (e.kind() != Error::Kind::kBadDate && e.kind() != Error::Kind::kBadInteger) std::abort();
    // A record cut short by the end of the text reads its missing lines as
    // empty: the error may name one of those.
    if (e.line() < 1 || e.line() > lines_before + kRecordLines) std::abort();
  }
  // Lines are only written in place, removed, or (the last record's missing
  // acknowledged line) added once.
  if (copy.Count() > lines_before + 1) std::abort();
  if (Separators(copy) > separators_before) std::abort();
  for (const RecordingShell::Notice& notice : shell.notices()) {
    if (notice.text.find("\rDue ") == std::string::npos) std::abort();
  }
  return 0;
}
