// brimday-sample-events: writes and reads scrambled event files for the
// demo, the end-to-end tests and the start-up benchmark, through the
// program's own event file code. A developer's tool; not installed.
//
//   brimday-sample-events write FILE   plain lines from standard input, one a
//                                      line; "{+N}" or "{-N}" in a line becomes
//                                      the date N days from today as the event
//                                      file writes dates (the locale's separator)
//   brimday-sample-events read FILE    the unscrambled lines, one a line

#include <clocale>
#include <cstdio>
#include <iostream>
#include <regex>
#include <string>

#include "engine/today.h"
#include "eventfile/error.h"
#include "eventfile/event_file.h"
#include "eventfile/text_forms.h"
#include "eventfile/working_copy.h"

namespace {

std::string ExpandDates(const std::string& line, const brimday::DateSettings& settings) {
  static const std::regex kToken(R"(\{([+-]\d+)\})");
  const brimday::Ymd today = brimday::SystemToday();
  const brimday::DateValue base = brimday::EncodeDate(today.year, today.month, today.day);
  std::string out;
  auto begin = std::sregex_iterator(line.begin(), line.end(), kToken);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += line.substr(last, it->position() - last);
    out += brimday::WriteDate(base + std::stoi((*it)[1].str()), settings);
    last = it->position() + it->length();
  }
  return out + line.substr(last);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s write|read FILE\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  try {
    const brimday::DateSettings settings = brimday::DateSettings::FromLocale();
    if (mode == "write") {
      std::string text;
      std::string line;
      while (std::getline(std::cin, line)) text += ExpandDates(line, settings) + "\r\n";
      brimday::WorkingCopy copy;
      copy.SetText(text);
      brimday::EventFile file(path, brimday::EventFile::IfMissing::kCreate);
      file.Save(copy);
    } else if (mode == "read") {
      brimday::WorkingCopy copy;
      brimday::EventFile file(path);
      file.Load(copy);
      for (int i = 0; i < copy.Count(); ++i) std::cout << copy.Get(i) << '\n';
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
  } catch (const brimday::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
