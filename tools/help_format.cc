#include "tools/help_format.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "tools/events_tool.h"

namespace brimday {
namespace {

// Where the description starts on an option line ("  -w,--warn N   Days"),
// or the line's own indent.
size_t ContinuationIndent(const std::string& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  const size_t gap = line.find("  ", start);
  if (gap != std::string::npos) {
    const size_t text = line.find_first_not_of(' ', gap);
    if (text != std::string::npos && text < kHelpWidth / 2) return text;
  }
  return start;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

HelpFormatter::HelpFormatter() { column_width(26); }

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
  std::string text = CLI::Formatter::make_help(app, name, mode);
  // A group of hidden options leaves an empty line of its own.
  for (size_t at = text.find("\n\n\n"); at != std::string::npos; at = text.find("\n\n\n", at)) {
    text.erase(at, 1);
  }
  const CLI::App* parent = app->get_parent();
  if (parent != nullptr && mode == CLI::AppFormatMode::Normal) {
    // Those it offers: an option without a group is hidden.
    const std::vector<const CLI::Option*> global =
        parent->get_options([parent](const CLI::Option* opt) {
          return opt->nonpositional() && opt != parent->get_help_ptr() && !opt->get_group().empty();
        });
    if (!global.empty()) {
      while (!text.empty() && text.back() == '\n') text.pop_back();
      text += "\n" + make_group("Global options", false, global) + "\n";
    }
  }
  return WrapHelp(text, kHelpWidth);
}

std::string WrapHelp(const std::string& text, size_t width) {
  std::istringstream in(text);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t indent = ContinuationIndent(line);
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      // A word longer than the room stays whole.
      if (cut == std::string::npos || cut <= indent) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      size_t end = cut;
      while (end > 0 && line[end - 1] == ' ') --end;
      out += line.substr(0, end) + "\n";
      const size_t next = line.find_first_not_of(' ', cut);
      if (next == std::string::npos) {
        line.clear();
        break;
      }
      line = std::string(indent, ' ') + line.substr(next);
    }
    out += line + "\n";
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
    names.push_back(sub->get_name());
  }
  return names;
}

void RequireCommand(const CLI::App& app, const std::string& word) {
  const std::vector<std::string> names = CommandNames(app);
  if (std::find(names.begin(), names.end(), word) != names.end()) return;
  const std::string guess = SuggestCommand(word, names);
  throw UsageError(
      "unknown command '" + word + "'" +
      (guess.empty() ? "; see 'brimday-events help'" : "; did you mean '" + guess + "'?"));
}

std::string CommandWord(const CLI::App& app, int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return i + 1 < argc ? argv[i + 1] : "";
    if (arg.size() > 1 && arg[0] == '-') {
      for (const CLI::Option* opt : app.get_options()) {
        // An option's value is not the command.
        if (arg.find('=') == std::string::npos && opt->check_name(arg) &&
            opt->get_items_expected_max() > 0) {
          ++i;
        }
      }
      continue;
    }
    return arg;
  }
  return "";
}

std::string SuggestCommand(const std::string& word, const std::vector<std::string>& names) {
  static const std::map<std::string, std::string> kSynonyms = {
      {"ls", "list"},       {"show", "list"},      {"dir", "list"},     {"rm", "remove"},
      {"del", "remove"},    {"delete", "remove"},  {"erase", "remove"}, {"new", "add"},
      {"create", "add"},    {"change", "edit"},    {"modify", "edit"},  {"set", "edit"},
      {"update", "edit"},   {"validate", "check"}, {"verify", "check"}, {"today", "due"},
      {"upcoming", "list"}, {"dump", "export"},    {"load", "import"},  {"restore", "import"},
  };
  std::string lower;
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto known = [&names](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (known(lower)) return lower;
  if (const auto it = kSynonyms.find(lower); it != kSynonyms.end() && known(it->second)) {
    return it->second;
  }
  std::string best;
  size_t best_distance = 0;
  int prefixed = 0;
  std::string prefix_match;
  for (const std::string& name : names) {
    if (!lower.empty() && name.compare(0, lower.size(), lower) == 0) {
      ++prefixed;
      prefix_match = name;
    }
    const size_t distance = EditDistance(lower, name);
    if (best.empty() || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  if (prefixed == 1) return prefix_match;
  // Close enough to be a slip of the fingers, not another word.
  if (!best.empty() &&
      best_distance <= std::max<size_t>(1, std::min<size_t>(2, lower.size() / 2))) {
    return best;
  }
  return "";
}

}  // namespace brimday
