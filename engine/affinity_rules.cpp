// Bit counts, file-name parts, random core choice and the decision table.
#include "engine/affinity_rules.h"

#include <array>
#include <bit>
#include <utility>

namespace tarrowin {

int CountBits(std::uint32_t mask) { return std::popcount(mask); }

int CountBits(const ProcessorSet& processors) { return processors.Count(); }

// One pass to the terminator, remembering the character after each separator; the result points
// into `path` itself, so it lives only as long as that buffer does.
const char16_t* FileNamePart(const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') name = p + 1;
  }
  return name;
}

std::u16string_view FileNamePart(std::u16string_view path) {
  // The result shares `path`'s storage; a path ending in a separator gives substr(size), an empty
  // view.
  const std::size_t last = path.find_last_of(u"\\/");
  return last == std::u16string_view::npos ? path : path.substr(last + 1);
}

ProcessorSet ChooseCores(const ProcessorSet& choosable, int count, IRandomGenerator& generator) {
  // On the stack: a choice allocates nothing.
  std::array<std::uint16_t, ProcessorSet::kCapacity> cores;
  // Core numbers are gathered in ascending order, so the same generator outputs always give the
  // same choice.
  std::uint32_t n = 0;
  for (int processor = choosable.Next(0); processor >= 0;
       processor = choosable.Next(processor + 1)) {
    cores[n++] = static_cast<std::uint16_t>(processor);
  }
  // The shuffle runs over all n cores, even when `count` is smaller: the generator is called once
  // per core, with a bound of 1 on the last.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = i + generator.Uniform32(n - i);
    std::swap(cores[i], cores[j]);
  }
  ProcessorSet chosen;
  // The comparison is made in 64 bits so that a count of zero or less yields an empty set.
  for (std::uint32_t i = 0; i < n && static_cast<std::int64_t>(i) < count; ++i) {
    chosen.Add(cores[i]);
  }
  return chosen;
}

// The order of the tests decides the case. For example, on 8 processors with cpu_count 2 and no
// mask, a process on 8 gets kChooseCores, and one on 2 or 1 is left alone.
AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                const ProcessorSet& process, const ProcessorSet& system) {
  const ProcessorSet explicit_set(explicit_mask);
  const int process_cores = CountBits(process);
  // The system has no more processors than the rule allows.
  if (CountBits(system) <= cpu_count) return AffinityAction::kLeave;
  // The process already uses fewer processors than allowed.
  if (process_cores < cpu_count) return AffinityAction::kLeave;
  // Already exactly the explicit mask.
  if (process == explicit_set) return AffinityAction::kLeave;
  // Already limited to that many processors, whichever they are.
  if (explicit_mask == 0 && process_cores == cpu_count) return AffinityAction::kLeave;
  // An explicit mask naming processors absent from the system falls back to
  // a random choice.
  if (explicit_mask != 0 && system.Contains(explicit_set)) return AffinityAction::kSetExplicitMask;
  // Reached with no mask and more than cpu_count processors, or with any mask that has no exact
  // match and names a processor outside `system`, such as 0x300 on 8 processors.
  return AffinityAction::kChooseCores;
}

std::optional<ProcessorSet> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                           const ProcessorSet& process, const ProcessorSet& system,
                                           IRandomGenerator& generator) {
  // With `choosable` equal to `system`, the wider overload takes its first branch, which is the
  // plain table.
  return DecideAffinity(cpu_count, explicit_mask, process, system, system, generator);
}

ProcessorSet ChoosableProcessors(CoreClass core_class, const ProcessorClasses& classes,
                                 const ProcessorSet& system) {
  // The class sets are intersected with `system`; if no processor of the class is left, the choice
  // falls back to the whole system.
  if (core_class == CoreClass::kAny || !classes.Known()) return system;
  const ProcessorSet of_class =
      (core_class == CoreClass::kEfficiency ? classes.Efficiency : classes.Performance) & system;
  return of_class.Empty() ? system : of_class;
}

int ChosenCount(std::int32_t cpu_count, const ProcessorSet& choosable) {
  const int available = CountBits(choosable);
  // For example, a cpu_count of 4 with 2 choosable efficiency cores gives 2.
  return cpu_count < available ? cpu_count : available;
}

AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                const ProcessorSet& process, const ProcessorSet& system,
                                const ProcessorSet& choosable) {
  // An explicit mask keeps the plain table, but DecideAffinity still draws any random fallback
  // from `choosable`.
  if (choosable == system || explicit_mask != 0) {
    return ClassifyAffinity(cpu_count, explicit_mask, process, system);
  }
  const int allowed = ChosenCount(cpu_count, choosable);
  const int process_cores = CountBits(process);
  // Fewer than allowed: the table never widens.
  if (process_cores < allowed) return AffinityAction::kLeave;
  // Already that many, all of the class.
  if (process_cores == allowed && choosable.Contains(process)) return AffinityAction::kLeave;
  return AffinityAction::kChooseCores;
}

std::optional<ProcessorSet> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                           const ProcessorSet& process, const ProcessorSet& system,
                                           const ProcessorSet& choosable,
                                           IRandomGenerator& generator) {
  switch (ClassifyAffinity(cpu_count, explicit_mask, process, system, choosable)) {
    case AffinityAction::kLeave:
      break;
    case AffinityAction::kSetExplicitMask:
      return ProcessorSet(explicit_mask);
    case AffinityAction::kChooseCores:
      return ChooseCores(choosable, ChosenCount(cpu_count, choosable), generator);
  }
  return std::nullopt;
}

}  // namespace tarrowin
