// The numbering of Windows processor groups in processor sets: this
// program's group first, where explicit masks name processors, every other
// group in a range of its own, and no mask cut into another group's.
#include "engine/processor_groups.h"

#include <gtest/gtest.h>

#include "tests/engine/processor_set_print.h"

namespace tarrowin {
namespace {

TEST(ProcessorGroupsTest, ThisProgramsGroupComesFirst) {
  const struct {
    unsigned group, own_group;
    int slot;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {5, 0, 5}, {1, 1, 0}, {0, 1, 1},
               {2, 1, 2}, {0, 3, 1}, {2, 3, 3}, {3, 3, 0}, {4, 3, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(GroupSlot(c.group, c.own_group), c.slot) << c.group << " of " << c.own_group;
  }
}

TEST(ProcessorGroupsTest, MasksOfAGroupStayInItsRange) {
  const ProcessorSet group2 = InGroupSlot(0xF0, 2);
  EXPECT_EQ(group2.Next(0), 132);
  EXPECT_EQ(group2.Count(), 4);
  EXPECT_EQ(GroupMaskOf(group2, 2, 64), std::optional<std::uint64_t>(0xF0));
  // A rule's explicit mask names this program's group, never group 2.
  EXPECT_EQ(GroupMaskOf(ProcessorSet(0x3), 2, 64), std::nullopt);
  EXPECT_EQ(GroupMaskOf(group2 | ProcessorSet(0x3), 2, 64), std::nullopt);
  EXPECT_EQ(GroupMaskOf(ProcessorSet(0x3), 0, 64), std::optional<std::uint64_t>(0x3));
  // A 32-bit program's masks hold 32 processors of a group.
  EXPECT_EQ(GroupMaskOf(ProcessorSet(0x100000000u), 0, 32), std::nullopt);
  EXPECT_EQ(GroupMaskOf(ProcessorSet(0x80000000u), 0, 32),
            std::optional<std::uint64_t>(0x80000000u));
}

TEST(ProcessorGroupsTest, SystemNumbersTakeTheProcessSourcesOrder) {
  // Processors 4 of group 0, 65 of group 1 and 130 of group 2, as the
  // system numbers them (64 * group + index).
  ProcessorSet by_group;
  for (const int processor : {4, 65, 130}) by_group.Add(processor);
  const struct {
    unsigned own_group;
    std::uint64_t slots[3];
  } cases[] = {{0, {0x10, 0x2, 0x4}}, {1, {0x2, 0x10, 0x4}}, {2, {0x4, 0x10, 0x2}}};
  for (const auto& c : cases) {
    ProcessorSet expected;
    for (int slot = 0; slot < 3; ++slot) expected |= InGroupSlot(c.slots[slot], slot);
    EXPECT_EQ(InSlotOrder(by_group, c.own_group), expected) << "program in group " << c.own_group;
  }
  // A processor of the last group a set numbers has no slot when this
  // program's group lies beyond it.
  ProcessorSet last;
  last.Add(ProcessorSet::kCapacity - 1);
  EXPECT_TRUE(InSlotOrder(last, kGroupSlots).Empty());
  EXPECT_EQ(InSlotOrder(last, 0), last);
}

}  // namespace
}  // namespace tarrowin
