#ifndef BRIMDAY_EVENTFILE_ERROR_H_
#define BRIMDAY_EVENTFILE_ERROR_H_

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimday {

// The program's one exception type. what() is the exact text the user sees
// (the error box adds the closing full stop, not this type). Besides the
// text it carries what a caller needs to act on the failure, so that no
// caller matches message text or repeats an operation to learn its cause.
class Error : public std::runtime_error {
 public:
  // What went wrong, whatever the text says.
  enum class Kind {
    kOther,           // anything below
    kCannotOpen,      // a file could not be opened or read
    kCannotCreate,    // a file could not be created or replaced
    kBadDate,         // date text that does not read, or a day that does not exist
    kBadInteger,      // integer text that does not read
    kWriteError,      // a write stored nothing (a full disk, an I/O error)
    kLockHeld,        // another program holds the event file's lock
    kUnstorableLine,  // a line whose scrambled form would not read back
    kCapacity,        // text beyond what the working copy holds
    kInvalidInput,    // a request that cannot be done: a bad field, no such event
    kNotRegularFile,  // the event file's name holds a FIFO, a socket or a device
    kReadOnly,        // the event file is one its user may not write
  };

  explicit Error(const std::string& message, Kind kind = Kind::kOther, int error_number = 0,
                 int line = 0)
      : std::runtime_error(message), kind_(kind), errno_(error_number), line_(line) {}

  Kind kind() const { return kind_; }
  // The errno of the failed system call; 0 when none failed.
  int error_number() const { return errno_; }
  // The 1-based line of the event file (or of a text) the error concerns;
  // 0 when it concerns no one line.
  int line() const { return line_; }

  // The same error, concerning the given 1-based line.
  Error AtLine(int line) const {
    Error e(*this);
    e.line_ = line;
    return e;
  }

  // The file the error concerns, as the program named it (the event file
  // whose open, lock or save failed); empty when it concerns no file.
  const std::string& path() const;
  // The same error, concerning the file at path.
  Error AtPath(std::string path) const;

  // Why the failure happened and how a person mends it, where the program
  // knows more than its text says (the words ExplainError adds after it);
  // empty when it knows no more.
  const std::string& cause() const;
  // The same error, with that cause.
  Error WithCause(std::string cause) const;

 private:
  Kind kind_;
  int errno_;
  int line_;
  // Shared, so that copying an error (as throwing does) cannot fail.
  std::shared_ptr<const std::string> path_;
  std::shared_ptr<const std::string> cause_;
};

// Returns pattern with its first "%s" replaced by arg.
std::string FormatMessage(std::string_view pattern, std::string_view arg);

// The most of a line a message quotes, in bytes.
inline constexpr std::size_t kQuoteLimit = 200;

// text as a message quotes it: whole when it has at most kQuoteLimit bytes,
// otherwise its first kQuoteLimit bytes (less the start of a UTF-8 character
// cut in two) followed by "...". A line of megabytes would make a message
// no screen can show and no person can read; the file keeps every byte.
std::string Excerpt(std::string_view text);

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_ERROR_H_
