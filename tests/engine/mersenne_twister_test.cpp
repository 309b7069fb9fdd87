// The generator's outputs, seedings, combined and reduced values, and its
// saved state. Every expected value comes from outside this code: Python's
// random module is the reference MT19937 (its init_by_array seeding of
// 0x123, 0x234, 0x345, 0x456 gives the published mt19937ar.out outputs
// 1067595299, 955945823, 477289528, ...). Its state, set with
// random.setstate((3, (*words, 624), None)) to the words of the 1998 seeding
// (or of that seeding of 1587235105 mixed by init_by_array), gave the
// outputs below; after Seed32(4357) they run 2867219139 (0xAAE64AC3),
// 1585203162 (0x5E7C47DA), 3113124129 (0xB98E8121), 2953900839, 2463794868,
// 3482265796, 1164297043, ... Next64 and the Uniform values were worked out
// from those by their definitions, (a << 32) ^ (b << 16) ^ c and the output
// modulo the bound.
#include "engine/mersenne_twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarrowin {
namespace {

std::vector<std::uint32_t> Outputs(IRandomGenerator& g, int n) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(g.Next32());
  return out;
}

using Words = std::vector<std::uint32_t>;

TEST(CMersenneTwisterTest, Seed32FollowsThe1998ReferenceSeeding) {
  CMersenneTwister g;
  g.Seed32(4357);
  EXPECT_EQ(Outputs(g, 3), (Words{2867219139u, 1585203162u, 3113124129u}));
}

TEST(CMersenneTwisterTest, ConstructionSeedsWithTheDefaultSeed) {
  CMersenneTwister g;
  EXPECT_EQ(Outputs(g, 2), (Words{2820495248u, 2973788804u}));
}

TEST(CMersenneTwisterTest, SeedArrayStartsFromTheDefaultSeed32State) {
  CMersenneTwister g;
  const std::uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  g.SeedArray(key, 4);
  EXPECT_EQ(Outputs(g, 3), (Words{4149929712u, 1160857670u, 1222157545u}));
}

TEST(CMersenneTwisterTest, Seed64IsSeedArrayOfLowHalfThenHighHalf) {
  CMersenneTwister g;
  g.Seed64(0x0123456789ABCDEFull);
  EXPECT_EQ(Outputs(g, 2), (Words{3241032768u, 877703832u}));
}

// 0xAAE64AC3'00000000 ^ 0x00005E7C'47DA0000 ^ 0xB98E8121, and so on.
TEST(CMersenneTwisterTest, Next64CombinesThreeOutputs) {
  CMersenneTwister g(4357);
  EXPECT_EQ(g.Next64(), 0xAAE614BFFE548121ull);
  EXPECT_EQ(g.Next64(), 0xB01061FD493B28C4ull);
  EXPECT_EQ(g.Next32(), 1164297043u);
}

TEST(CMersenneTwisterTest, UniformIsModuloOfTheNextOutput) {
  CMersenneTwister g(4357);
  EXPECT_EQ(g.Uniform32(1), 0u);
  EXPECT_EQ(g.Uniform32(7), 4u);   // 1585203162 % 7
  EXPECT_EQ(g.Uniform32(10), 9u);  // 3113124129 % 10
  EXPECT_EQ(g.Uniform32(1000), 839u);
  EXPECT_EQ(g.Uniform32(0xFFFFFFFFu), 2463794868u);
  EXPECT_EQ(g.Uniform64(1000000007ull), 438962162ull);
  EXPECT_EQ(g.Uniform64(0x123456789ABCDEFull), 0x1088DED76101E2Dull);
}

TEST(CMersenneTwisterTest, SavedStateContinuesTheSameSequence) {
  CMersenneTwister g(2024);
  Outputs(g, 700);  // past one regeneration, mid-block
  std::vector<unsigned char> state(g.StateSize());
  ASSERT_EQ(g.StateSize(), 2504u);
  ASSERT_EQ(g.SaveState(state.data(), state.size()), 1);
  const Words expected = Outputs(g, 1000);
  CMersenneTwister other;
  ASSERT_EQ(other.LoadState(state.data(), state.size()), 1);
  EXPECT_EQ(Outputs(other, 1000), expected);
}

TEST(CMersenneTwisterTest, StateBuffersThatAreTooSmallAreRefused) {
  CMersenneTwister g(1);
  std::vector<unsigned char> state(2503, 0xAB);
  EXPECT_EQ(g.SaveState(state.data(), state.size()), 0);
  EXPECT_EQ(g.LoadState(state.data(), state.size()), 0);
  EXPECT_EQ(Outputs(g, 1), Outputs(*std::make_unique<CMersenneTwister>(1), 1));
}

TEST(CMersenneTwisterTest, LoadedIndexBeyondTheEndRegenerates) {
  CMersenneTwister g(5);
  std::vector<unsigned char> state(g.StateSize());
  g.SaveState(state.data(), state.size());
  state[0] = state[1] = state[2] = state[3] = 0xFF;  // index 0xFFFFFFFF
  CMersenneTwister loaded;
  ASSERT_EQ(loaded.LoadState(state.data(), state.size()), 1);
  EXPECT_EQ(Outputs(loaded, 3), Outputs(g, 3));
}

}  // namespace
}  // namespace tarrowin
