/*
 * Builds the lines of one event record from plain values; the four kind lines come from comparing
 * a single word, so at most one of them says Yes.
 */
#include "tests/tools/tools_test_util.h"

namespace brimday {
namespace test {

std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& message, const std::string& kind,
                             bool acknowledged) {
  auto flag = [&kind](const char* word) { return kind == word ? "Yes" : "No"; };
  return {"********************", due,           warn,
          message,                flag("once"),  flag("weekly"),
          flag("monthly"),        flag("yearly"), acknowledged ? "Yes" : "No"};
}

}  // namespace test
}  // namespace brimday
