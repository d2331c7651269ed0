#include "editor/sync_setup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brimday::editor {

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The last non-empty part of url's path ("work" of
// https://cal.example.org/dav/bob/work/); the whole URL when it has none.
std::string LastSegment(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (path == std::string::npos) return url;
  size_t end = url.find_first_of("?#", path);
  if (end == std::string::npos) end = url.size();
  while (end > path + 1 && url[end - 1] == '/') --end;
  const size_t start = url.rfind('/', end - 1) + 1;
  return start < end ? url.substr(start, end - start) : url;
}

}  // namespace

std::vector<FoundCalendar> ReadCalendarList(const std::string& output) {
  std::vector<FoundCalendar> found;
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    std::string line = output.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    FoundCalendar calendar{line.substr(0, tab), line.substr(tab + 1)};
    if (!StartsWith(calendar.url, "https://") && !StartsWith(calendar.url, "http://")) continue;
    found.push_back(std::move(calendar));
  }
  return found;
}

std::string CalendarArgument(const std::vector<FoundCalendar>& found, size_t chosen) {
  const std::string& name = found[chosen].name;
  const auto same = std::count_if(found.begin(), found.end(),
                                  [&name](const FoundCalendar& c) { return c.name == name; });
  if (!name.empty() && same == 1) return name;
  return LastSegment(found[chosen].url);
}

std::string ServerAddress(const std::string& typed) {
  const size_t start = typed.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  const size_t end = typed.find_last_not_of(" \t\r\n");
  const std::string address = typed.substr(start, end - start + 1);
  // A scheme is letters (and + - .) before "://"; anything else before it
  // is part of a host or path typed without one.
  const size_t scheme = address.find("://");
  const bool has_scheme =
      scheme != std::string::npos && scheme > 0 &&
      std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(scheme),
                  [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                  });
  return has_scheme ? address : "https://" + address;
}

std::vector<std::string> SetupCommand(const std::string& program, const std::string& event_file,
                                      const SetupRequest& request) {
  using Step = SetupRequest::Step;
  if (request.step == Step::kForget) return {program, "sync", "forget"};
  std::vector<std::string> argv{program};
  if (request.step != Step::kList) argv.push_back("--file=" + event_file);
  argv.insert(argv.end(), {"sync", "setup"});
  if (!request.user.empty()) argv.push_back("--user=" + request.user);
  switch (request.step) {
    case Step::kList:
      argv.push_back("--list");
      break;
    case Step::kCalendar:
      argv.push_back("--calendar=" + request.name);
      break;
    case Step::kCreate:
      argv.push_back("--create=" + request.name);
      break;
    case Step::kForget:
      break;
  }
  argv.insert(argv.end(), {"--", request.url});
  return argv;
}

std::string CompanionSentence(const std::string& program, std::string outcome) {
  const size_t slash = program.rfind('/');
  const std::string prefix = program.substr(slash == std::string::npos ? 0 : slash + 1) + ": ";
  if (StartsWith(outcome, prefix)) outcome.erase(0, prefix.size());
  std::replace(outcome.begin(), outcome.end(), '\n', ' ');
  return outcome;
}

}  // namespace brimday::editor
