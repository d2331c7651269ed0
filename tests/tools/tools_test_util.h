#ifndef BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_
#define BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_

#include <string>
#include <vector>

#include "eventfile/working_copy.h"
#include "tests/common/event_test_util.h"

namespace brimday {
namespace test {

// The nine plain lines of a record; kind is the word written "Yes" among
// "once", "weekly", "monthly", "yearly" (anything else sets none).
std::vector<std::string> Rec(const std::string& due, const std::string& warn,
                             const std::string& message, const std::string& kind = "once",
                             bool acknowledged = false);

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_TOOLS_TOOLS_TEST_UTIL_H_
