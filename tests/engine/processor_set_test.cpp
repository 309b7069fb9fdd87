// The processor set: as wide as its capacity, counted, compared and walked
// whole; processors beyond the capacity are refused rather than folded.
#include "engine/processor_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/processor_set_print.h"

namespace tarrowin {
namespace {

std::vector<int> ProcessorsOf(const ProcessorSet& processors) {
  std::vector<int> list;
  for (int cpu = processors.Next(0); cpu >= 0; cpu = processors.Next(cpu + 1)) list.push_back(cpu);
  return list;
}

TEST(ProcessorSetTest, HoldsEveryProcessorUpToItsCapacity) {
  ProcessorSet processors;
  EXPECT_TRUE(processors.Empty());
  EXPECT_EQ(processors.Highest(), -1);
  EXPECT_EQ(processors.Next(0), -1);
  for (const int cpu : {0, 31, 32, 63, 64, 500, 1023}) EXPECT_TRUE(processors.Add(cpu)) << cpu;
  EXPECT_FALSE(processors.Add(1024));
  EXPECT_FALSE(processors.Add(-1));
  EXPECT_EQ(processors.Count(), 7);
  EXPECT_EQ(ProcessorsOf(processors), (std::vector<int>{0, 31, 32, 63, 64, 500, 1023}));
  EXPECT_EQ(processors.Highest(), 1023);
  EXPECT_TRUE(processors.Has(500));
  EXPECT_FALSE(processors.Has(501));
  EXPECT_FALSE(processors.Has(1024));
  EXPECT_EQ(processors.Next(65), 500);
  EXPECT_EQ(processors.Word(0), 0x8000000180000001u);
  EXPECT_EQ(processors.Word(1), 0x1u);
  EXPECT_EQ(processors.Low32(), 0x80000001u);
  EXPECT_FALSE(processors.FitsIn32());
}

TEST(ProcessorSetTest, AMaskWordReadsAsTheProcessorsItNames) {
  const ProcessorSet wide = 0x0000000F0000000Fu;
  EXPECT_EQ(wide.Count(), 8);
  EXPECT_EQ(wide.Low32(), 0xFu);
  EXPECT_NE(wide, ProcessorSet(0xFu));  // not cut to 32 bits when compared
  EXPECT_EQ(ProcessorSet(0xFFFFFFFFu).Count(), 32);
  EXPECT_TRUE(ProcessorSet(0xFFFFFFFFu).FitsIn32());
  EXPECT_EQ(ProcessorSet(~std::uint64_t{0}).Count(), 64);
}

TEST(ProcessorSetTest, CombinesAndComparesWhole) {
  ProcessorSet high;
  high.Add(40);
  high.Add(700);
  const ProcessorSet both = high | ProcessorSet(0x3);
  EXPECT_EQ(both.Count(), 4);
  EXPECT_EQ(both & ProcessorSet(0x2), ProcessorSet(0x2));
  EXPECT_EQ(both & high, high);
  EXPECT_TRUE(both.Contains(high));
  EXPECT_FALSE(high.Contains(both));
  EXPECT_EQ((both & ~high), ProcessorSet(0x3));
  EXPECT_EQ((~ProcessorSet()).Count(), ProcessorSet::kCapacity);
  ProcessorSet word;
  word.SetWord(10, 0x5);
  EXPECT_EQ(ProcessorsOf(word), (std::vector<int>{640, 642}));
}

}  // namespace
}  // namespace tarrowin
