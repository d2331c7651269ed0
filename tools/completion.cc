#include "tools/completion.h"

#include <algorithm>
#include <optional>

#include "eventfile/event_file_format.h"
#include "events/data_dir.h"
#include "events/event_store.h"

namespace brimday {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The first line of a description, without tabs, which separate the fields.
std::string Describe(std::string text) {
  text = text.substr(0, text.find('\n'));
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  return text;
}

const CLI::Option* FindOption(const CLI::App* app, const std::string& word) {
  if (app == nullptr) return nullptr;
  for (const CLI::Option* opt : app->get_options()) {
    if (opt->check_name(word)) return opt;
  }
  return nullptr;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

// The path the words of a command line name; the Brimday folder's file when
// they name none (empty when there is no such folder).
std::string PathFromWords(const std::vector<std::string>& words) {
  std::optional<std::string> path;
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] == "-f" || words[i] == "--file") && i + 1 < words.size()) path = words[i + 1];
    if (words[i].rfind("--file=", 0) == 0) path = words[i].substr(7);
  }
  if (path) return *path;
  try {
    return DataDirectory() + "/" + kEventFileName;
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

std::vector<CompletionRecord> RecordsForCompletion(const std::vector<std::string>& words) {
  std::vector<CompletionRecord> records;
  const std::string path = PathFromWords(words);
  if (path.empty()) return records;
  try {
    for (const Event& e : EventStore(path, DateSettings::FromLocale()).List()) {
      records.push_back({e.number, e.message});
    }
  } catch (const std::exception&) {
  }
  return records;
}

std::vector<std::string> Complete(const CLI::App& app, const std::vector<std::string>& words,
                                  const RecordLister& records) {
  const std::string cur = words.empty() ? "" : words.back();
  const CLI::App* sub = nullptr;
  const CLI::App* parent = nullptr;  // the command sub is one of, if any
  const CLI::Option* wants_value = nullptr;
  int positionals = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i];
    if (wants_value != nullptr) {
      wants_value = nullptr;
    } else if (w.size() > 1 && w[0] == '-' && w.find('=') == std::string::npos) {
      const CLI::Option* opt = FindOption(sub, w);
      if (opt == nullptr) opt = FindOption(parent, w);
      if (opt == nullptr) opt = FindOption(&app, w);
      if (opt != nullptr && opt->get_items_expected_max() > 0) wants_value = opt;
    } else if (sub == nullptr || (positionals == 0 && !Commands(*sub).empty())) {
      // A command, or one of a command's own (sync setup).
      const CLI::App* found = nullptr;
      for (const CLI::App* command : Commands(sub == nullptr ? app : *sub)) {
        if (command->get_name() == w) found = command;
      }
      if (found != nullptr) {
        parent = sub;
        sub = found;
      } else if (sub != nullptr) {
        ++positionals;
      }
    } else {
      ++positionals;
    }
  }

  std::vector<std::string> out;
  std::vector<std::string> offered;
  const auto offer = [&](const std::string& value, const std::string& description) {
    if (!StartsWith(value, cur)) return;
    // --help belongs to a command and to the commands it holds alike.
    if (std::find(offered.begin(), offered.end(), value) != offered.end()) return;
    offered.push_back(value);
    out.push_back(description.empty() ? value : value + "\t" + Describe(description));
  };
  if (wants_value != nullptr) {
    if (wants_value->check_name("--order")) {
      offer("due", "soonest first");
      offer("file", "the order of the file");
    }
    return out;
  }
  if (StartsWith(cur, "-")) {
    for (const CLI::App* owner : {sub, parent, static_cast<const CLI::App*>(&app)}) {
      if (owner == nullptr) continue;
      for (const CLI::Option* opt : owner->get_options()) {
        if (!opt->nonpositional() || opt->get_group().empty()) continue;
        for (const std::string& name : opt->get_lnames())
          offer("--" + name, opt->get_description());
        for (const std::string& name : opt->get_snames()) offer("-" + name, opt->get_description());
      }
    }
    return out;
  }
  const std::string command = sub == nullptr ? "" : sub->get_name();
  if (sub == nullptr || (command == "help" && positionals == 0)) {
    for (const CLI::App* c : Commands(app)) offer(c->get_name(), c->get_description());
  } else if (!Commands(*sub).empty() && positionals == 0) {
    for (const CLI::App* c : Commands(*sub)) offer(c->get_name(), c->get_description());
  } else if ((command == "edit" || command == "remove") && positionals == 0) {
    for (const CompletionRecord& r : records(words)) offer(std::to_string(r.number), r.message);
  } else if (command == "background" && positionals == 0) {
    offer("on", "a sync a few seconds after each change");
    offer("off", "no sync of its own after a change");
  }
  return out;
}

}  // namespace brimday
