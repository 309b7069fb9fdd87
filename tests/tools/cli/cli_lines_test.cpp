// The fields of tarrowin-cli's lines: masks in hexadecimal, as wide as the
// processors in them.
#include "tools/cli/cli_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrowin {
namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(CliLinesTest, MasksAreWrittenWhole) {
  ProcessorSet high;
  high.Add(100);
  const std::pair<ProcessorSet, const char*> cases[] = {
      {0, "0x00000000"},
      {0xF, "0x0000000f"},
      {0xFFFFFFFFu, "0xffffffff"},
      {0x0000000F0000000Fu, "0x0000000f0000000f"},
      {0x100000000u, "0x0000000100000000"},
      {~std::uint64_t{0}, "0xffffffffffffffff"},
      {high | ProcessorSet(0x1), "0x00000010000000000000000000000001"},
  };
  for (const auto& [mask, text] : cases) EXPECT_EQ(Narrow(MaskField(mask)), text);
  // A rule's explicit mask, as settings files write it.
  EXPECT_EQ(Narrow(MaskField(std::uint32_t{0x5})), "0x00000005");
}

}  // namespace
}  // namespace tarrowin
