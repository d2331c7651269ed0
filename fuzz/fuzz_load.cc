// Loads arbitrary bytes as an event file and checks what the copy promises.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "eventfile/working_copy.h"

namespace {

const std::string& FilePath() {
  static const std::string path = "/tmp/brimday_fuzz_load." + std::to_string(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brimday;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FILE* out = std::fopen(FilePath().c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  WorkingCopy copy;
  {
    EventFile file(FilePath());
    file.Load(copy);
  }
  ::unlink(FilePath().c_str());

  // Every line comes from the file, so its scrambled form reads back and
  // the copy's text splits into the same lines again.
  WorkingCopy again;
  std::string scrambled_text;
  for (int i = 0; i < copy.Count(); ++i) {
    const std::string scrambled = ScrambleLine(copy.Get(i));
    if (HoldsBreakOrZero(scrambled)) std::abort();
    if (i > 0) scrambled_text += "\r\n";
    scrambled_text += scrambled;
  }
  if (copy.EndsWithBreak()) scrambled_text += "\r\n";
  // The scrambled text is the file normalised: breaks as CR LF, cut at a zero.
  std::string expected = bytes.substr(0, bytes.find('\0'));
  WorkingCopy plain;
  plain.SetText(expected);
  if (plain.Text() != scrambled_text) std::abort();
  again.SetText(scrambled_text);
  if (again.Count() != copy.Count() || again.EndsWithBreak() != copy.EndsWithBreak()) std::abort();

  // Edits driven by the input keep Count and Get consistent.
  for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
    const int at = data[i + 1] % (copy.Count() + 2);
    const int before = copy.Count();
    if (data[i] & 1) {
      copy.Delete(at);
      if (copy.Count() != (at < before ? before - 1 : before)) std::abort();
    } else {
      copy.Put(at, bytes.substr(i, data[i] % 8));
      if (at < before && copy.Get(at) != bytes.substr(i, data[i] % 8)) std::abort();
    }
  }
  return 0;
}
