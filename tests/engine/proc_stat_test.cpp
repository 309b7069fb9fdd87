// The start time of /proc/PID/stat lines, also of programs whose names hold
// spaces and parentheses.
#include "engine/proc_stat.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrowin {
namespace {

// A stat line of the kernel's layout, with `name` and `start` in place.
std::string StatLine(const std::string& name, const std::string& start) {
  return "29736 (" + name + ") R 29732 29732 8342 0 -1 4194304 100 0 0 0 0 0 0 0 20 0 1 0 " +
         start + " 3129344 450 18446744073709551615 94759500058624 94759500078505\n";
}

TEST(ProcStatTest, ReadsTheStartTimeAfterTheName) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {StatLine("cat", "904834"), 904834},
      {StatLine("a) R 1 2 3 (b", "77"), 77},  // a name that looks like fields
      {StatLine("x y", "18446744073709551615"), UINT64_MAX},
      {StatLine("cat", "18446744073709551616"), std::nullopt},
      {StatLine("cat", "12a"), std::nullopt},
      {StatLine("cat", ""), std::nullopt},
      {"29736 (cat) R 29732 29732", std::nullopt},
      {"29736 cat R 1 2 3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, start] : cases) EXPECT_EQ(ParseStartTime(line), start) << line;
  // The last field of a line that ends with it.
  EXPECT_EQ(ParseStartTime("1 (a) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 42"),
            std::optional<std::uint64_t>(42));
}

}  // namespace
}  // namespace tarrowin
