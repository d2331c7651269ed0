#ifndef BRIMDAY_EVENTFILE_ERROR_H_
#define BRIMDAY_EVENTFILE_ERROR_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace brimday {

// The program's one exception type. what() is the exact text the user sees
// (the error box adds the closing full stop, not this type).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns pattern with its first "%s" replaced by arg.
std::string FormatMessage(std::string_view pattern, std::string_view arg);

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_ERROR_H_
