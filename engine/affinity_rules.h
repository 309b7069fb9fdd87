// The portable decisions of an enforcement pass: bit counts, the file-name
// part of a path, the random choice of cores and the decision table that
// says whether and how a matching rule narrows a process's affinity.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/processor_set.h"
#include "engine/random_generator.h"

namespace tarrowin {

// Number of set bits: the number of processors a mask allows.
int CountBits(std::uint32_t mask);
int CountBits(const ProcessorSet& processors);

// The text after the last backslash or slash: the whole text if it has
// neither, an empty text if it ends with one.
const char16_t* FileNamePart(const char16_t* path);
std::u16string_view FileNamePart(std::u16string_view path);

// A set of `count` processors drawn at random from `choosable`, the
// processors the choice may take: a full Fisher-Yates shuffle of their
// numbers in ascending order, which always draws exactly CountBits(choosable)
// outputs from `generator`, then the first `count` of them. A count of
// CountBits or more gives all of `choosable`.
ProcessorSet ChooseCores(const ProcessorSet& choosable, int count, IRandomGenerator& generator);

// What the decision table says for an enabled rule (cpu_count > 0) that
// matches a process that may use `process` on a system that has `system`
// (the processors the process may be given): leave the process alone, set
// the rule's explicit mask, or choose cpu_count processors of the system at
// random. The sets are compared and counted whole, processors 32 and above
// included.
enum class AffinityAction { kLeave, kSetExplicitMask, kChooseCores };
AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                const ProcessorSet& process, const ProcessorSet& system);

// The decision for an enabled rule (cpu_count > 0) that matches a process
// that may use `process` on a system that has `system`: the new set, or
// nothing when the process is to be left alone. A random choice is drawn
// from `system`. For rules whose explicit mask has cpu_count processors (as
// the rule editor keeps them) the process never gets more processors than it
// had.
std::optional<ProcessorSet> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                           const ProcessorSet& process, const ProcessorSet& system,
                                           IRandomGenerator& generator);

}  // namespace tarrowin
