// The file's plain text out and in: export and import.
#include "tools/events_tool.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>

#include "eventfile/error.h"
#include "eventfile/scramble.h"
#include "eventfile/working_copy.h"
#include "events/problems.h"
#include "tools/events_tool_internal.h"
#include "tools/text_columns.h"

namespace brimday {

using internal::CurrentYear;
using internal::Located;
using internal::Plural;
using internal::ReadFile;
using internal::StoreAt;

namespace {

// The text import reads from source, whole.
std::string ReadSource(const std::string& source, const std::string& name, std::istream& in) {
  std::string text;
  // A read error (a directory given as FILE, an I/O error) must not pass for
  // the end of the text: the file streams throw it from their buffer.
  try {
    if (source.empty() || source == "-") {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
      return text;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) {
      throw Error(FormatMessage("Cannot open file %s", source), Error::Kind::kCannotOpen, errno);
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw Error("cannot read " + name, Error::Kind::kCannotOpen);
  } catch (const std::ios_base::failure& e) {
    throw Error("cannot read " + name + ": " + e.code().message(), Error::Kind::kCannotOpen,
                e.code().value());
  }
  return text;
}

// The 1-based line of byte pos.
int LineOfByte(const std::string& text, size_t pos) {
  int line = 1;
  for (size_t i = 0; i < pos; ++i) {
    const size_t brk = LineBreakLength(text, i);
    if (brk == 0) continue;
    ++line;
    i += brk - 1;
  }
  return line;
}

}  // namespace

int ExportEvents(const std::string& path, ToolEnvironment& env) {
  const WorkingCopy copy = ReadFile(path, env);
  // Every line is looked at before any is written: a line that cannot be
  // exported leaves no part of the text behind. The text then goes out in
  // pieces, never held whole beside the file's lines.
  // Every line lies in the copy's storage, so storage free of those bytes
  // proves every line free of them in one pass over it, rather than a call
  // per line (most lines are a few bytes). The storage also holds bytes of
  // no line (a long line's length), so a hit there is only a reason to
  // look line by line.
  if (HoldsBreakOrZero(copy.Storage())) {
    for (int i = 0; i < copy.Count(); ++i) {
      if (HoldsBreakOrZero(copy.Line(i))) {
        throw Error(Located(path, i + 1, "line holds a CR, LF or zero byte and cannot be exported"),
                    Error::Kind::kOther, 0, i + 1);
      }
    }
  }
  text::Output output(env.out);
  copy.ForEachLine([&output](std::string_view line) {
    output.Write(line);
    output.EndLine();
  });
  output.Flush();
  return 0;
}

int ImportEvents(const std::string& path, const std::string& source, ToolEnvironment& env) {
  const std::string name = source.empty() || source == "-" ? "standard input" : source;
  const std::string text = ReadSource(source, name, env.in);
  if (text.empty()) {
    throw Error(name + " is empty; nothing written (remove " + path + " to start with no events)");
  }
  if (const size_t zero = text.find('\0'); zero != std::string::npos) {
    const int line = LineOfByte(text, zero);
    throw Error(Located(name, line, "line holds a zero byte; nothing written"),
                Error::Kind::kUnstorableLine, 0, line);
  }
  WorkingCopy copy;
  copy.SetText(text);
  const std::vector<EventProblem> problems = FindProblems(copy, env.settings, CurrentYear(env));
  if (!problems.empty()) {
    for (const EventProblem& p : problems) env.err << Located(name, p.line, p.message) << "\n";
    throw Error(Plural(problems.size(), " problem in ", " problems in ") + name +
                "; nothing written");
  }
  // Records no check will show are written as they are (the check passes
  // them over, and export gives them back so), each named.
  const std::vector<EventProblem> never_shown = FindNeverShown(copy);
  const int events = StoreAt(path, env).Import(copy);
  for (const EventProblem& p : never_shown) {
    env.err << "brimday-events: warning: " << Located(name, p.line, p.message) << "\n";
  }
  env.out << "imported " << Plural(static_cast<size_t>(events), " event", " events") << " into "
          << path;
  if (!never_shown.empty()) {
    env.out << "; " << Plural(never_shown.size(), " of them never shows", " of them never show")
            << " a notice until given a kind";
  }
  env.out << "\n";
  return 0;
}

std::string ReadInputText(const std::string& source, std::istream& in) {
  return ReadSource(source, source.empty() || source == "-" ? "standard input" : source, in);
}

}  // namespace brimday
