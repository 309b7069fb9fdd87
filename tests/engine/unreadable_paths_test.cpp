// Failures to read a path, kept by identity for a while: the same process is
// held, a later process of its id is not, and the hold ends.
#include "engine/unreadable_paths.h"

#include <gtest/gtest.h>

namespace tarrowin {
namespace {

constexpr std::uint64_t kHold = CUnreadablePaths::kHoldMs;

TEST(UnreadablePathsTest, AFailureIsHeldForItsProcessAlone) {
  CUnreadablePaths failed;
  const ProcessIdentity process{40, 7};
  failed.Keep(process, 1000);
  EXPECT_TRUE(failed.Holds(process, 1000));
  EXPECT_TRUE(failed.Holds(process, 1000 + kHold - 1));
  EXPECT_FALSE(failed.Holds(process, 1000 + kHold));
  // A later process given the id, and another id.
  EXPECT_FALSE(failed.Holds({40, 8}, 1000));
  EXPECT_FALSE(failed.Holds({41, 7}, 1000));
  // Without a start time a process cannot be told from a later one.
  failed.Keep({42, 0}, 1000);
  EXPECT_FALSE(failed.Holds({42, 0}, 1000));
  EXPECT_EQ(failed.size(), 1u);
}

TEST(UnreadablePathsTest, PruningForgetsWhatIsNoLongerHeld) {
  CUnreadablePaths failed;
  failed.Keep({1, 5}, 1000);
  failed.Keep({2, 5}, 2000);
  failed.Prune(1000 + kHold - 1);
  EXPECT_EQ(failed.size(), 2u);
  failed.Prune(1000 + kHold);
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed.Holds({2, 5}, 1000 + kHold));
  // Failing again starts the hold again.
  failed.Keep({2, 5}, 2000 + kHold);
  failed.Prune(2000 + kHold + 1);
  EXPECT_TRUE(failed.Holds({2, 5}, 2000 + kHold + 1));
}

}  // namespace
}  // namespace tarrowin
