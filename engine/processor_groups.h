// Windows counts processors in groups of up to 64, and a process's masks
// count the processors of its own group. The process source numbers the
// groups so that this program's group holds processors 0 to 63, where a
// rule's explicit mask names them, and every other group a range of 64 of
// its own above: a mask meant for one group then never lands on another,
// and the decision table judges each process by the processors of its group.
// Portable, so that the numbering is tested everywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/processor_set.h"

namespace tarrowin {

// Groups that a processor set can number: beyond them, a process's masks
// cannot be read.
inline constexpr int kGroupSlots = ProcessorSet::kWords;

// The word of a processor set that holds group `group` of a program in
// group `own_group`: its own group first, then the others in their order.
constexpr int GroupSlot(unsigned group, unsigned own_group) {
  if (group == own_group) return 0;
  return static_cast<int>(group < own_group ? group + 1 : group);
}

// Processors numbered as the system numbers them, 64 * group + index (as
// GetSystemCpuSetInformation reports them), in the numbering above for a
// program in `own_group`. Groups beyond what a set numbers are left out.
constexpr ProcessorSet InSlotOrder(const ProcessorSet& by_group, unsigned own_group) {
  ProcessorSet slotted;
  for (int group = 0; group < kGroupSlots; ++group) {
    const int slot = GroupSlot(static_cast<unsigned>(group), own_group);
    if (slot < kGroupSlots) slotted.SetWord(slot, by_group.Word(group));
  }
  return slotted;
}

// A mask of the group in `slot`, as a processor set.
constexpr ProcessorSet InGroupSlot(std::uint64_t mask, int slot) {
  ProcessorSet processors;
  processors.SetWord(slot, mask);
  return processors;
}

// The mask of the group in `slot` that names `processors`, as wide as
// `mask_bits`; nothing when a processor lies outside that group or beyond
// that width.
constexpr std::optional<std::uint64_t> GroupMaskOf(const ProcessorSet& processors, int slot,
                                                   int mask_bits) {
  const std::uint64_t word = processors.Word(slot);
  if (InGroupSlot(word, slot) != processors) return std::nullopt;
  if (mask_bits < 64 && (word >> mask_bits) != 0) return std::nullopt;
  return word;
}

}  // namespace tarrowin
