// The portable decisions of an enforcement pass: bit counts, the file-name
// part of a path, the random choice of cores and the decision table that
// says whether and how a matching rule narrows a process's affinity.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/limit_rule.h"
#include "engine/processor_classes.h"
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

// The processors of `system` that a random choice for a rule of
// `core_class` may take: those of its class on a machine with `classes`,
// else (no class, no classes, or none of the class in `system`) all.
ProcessorSet ChoosableProcessors(CoreClass core_class, const ProcessorClasses& classes,
                                 const ProcessorSet& system);

// How many processors a random choice of a rule with `cpu_count` takes from
// `choosable`: the count, at most as many as there are.
int ChosenCount(std::int32_t cpu_count, const ProcessorSet& choosable);

// The decision table for a rule whose random choice takes only `choosable`
// (ChoosableProcessors). Where that is the whole system, it is the table
// above. Otherwise the rule allows ChosenCount processors of `choosable`:
// a process with fewer is left alone, one with that many is left alone only
// when they are all choosable, and any other gets that many of them, drawn
// at random; so it never gets more processors than it had. An explicit mask
// wins over the class as over the count: the table above decides, and only
// its random choice is drawn from `choosable`.
AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                const ProcessorSet& process, const ProcessorSet& system,
                                const ProcessorSet& choosable);
std::optional<ProcessorSet> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                           const ProcessorSet& process, const ProcessorSet& system,
                                           const ProcessorSet& choosable,
                                           IRandomGenerator& generator);

}  // namespace tarrowin
