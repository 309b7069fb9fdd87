#include "engine/cpu_list.h"

#include <gtest/gtest.h>

#include "tests/engine/processor_set_print.h"

namespace tarrowin {
namespace {

// Processors `first` to `last`.
ProcessorSet Range(int first, int last) {
  ProcessorSet processors;
  for (int cpu = first; cpu <= last; ++cpu) processors.Add(cpu);
  return processors;
}

TEST(ParseCpuListTest, ReadsTheKernelsListFormat) {
  const std::pair<const char*, std::optional<ProcessorSet>> cases[] = {
      {"0\n", 0x1u},
      {"0-1\n", 0x3u},
      {"0-3,8,10-11\n", 0xD0Fu},
      {"30-40", Range(30, 40)},  // processors from 32 on are read too
      {"33", Range(33, 33)},
      {"0-31", 0xFFFFFFFFu},
      {"0-63", ~std::uint64_t{0}},
      {"8-15,1000-1023\n", Range(8, 15) | Range(1000, 1023)},
      {"1024", std::nullopt},  // beyond what a set holds: not read at all
      {"0-2047", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"3-1", std::nullopt},
      {"0-", std::nullopt},
      {"0,,1", std::nullopt},
      {"0,1,", std::nullopt},
      {"a", std::nullopt},
      {"1 2", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, mask] : cases) EXPECT_EQ(ParseCpuList(text), mask) << text;
}

}  // namespace
}  // namespace tarrowin
