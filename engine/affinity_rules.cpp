// Bit counts, file-name parts, random core choice and the decision table.
#include "engine/affinity_rules.h"

#include <array>
#include <bit>
#include <utility>

namespace tarrowin {

int CountBits(std::uint32_t mask) { return std::popcount(mask); }

const char16_t* FileNamePart(const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') name = p + 1;
  }
  return name;
}

std::u16string_view FileNamePart(std::u16string_view path) {
  const std::size_t last = path.find_last_of(u"\\/");
  return last == std::u16string_view::npos ? path : path.substr(last + 1);
}

std::uint32_t ChooseCores(std::uint32_t system_mask, int count, IRandomGenerator& generator) {
  std::array<std::uint8_t, 32> cores;
  std::uint32_t n = 0;
  for (std::uint8_t bit = 0; bit < 32; ++bit) {
    if ((system_mask >> bit) & 1u) cores[n++] = bit;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = i + generator.Uniform32(n - i);
    std::swap(cores[i], cores[j]);
  }
  std::uint32_t chosen = 0;
  for (std::uint32_t i = 0; i < n && static_cast<std::int64_t>(i) < count; ++i) {
    chosen |= 1u << cores[i];
  }
  return chosen;
}

AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                std::uint32_t process_mask, std::uint32_t system_mask) {
  const int process_cores = CountBits(process_mask);
  // The system has no more processors than the rule allows.
  if (CountBits(system_mask) <= cpu_count) return AffinityAction::kLeave;
  // The process already uses fewer processors than allowed.
  if (process_cores < cpu_count) return AffinityAction::kLeave;
  // Already exactly the explicit mask.
  if (process_mask == explicit_mask) return AffinityAction::kLeave;
  // Already limited to that many processors, whichever they are.
  if (explicit_mask == 0 && process_cores == cpu_count) return AffinityAction::kLeave;
  // An explicit mask naming processors absent from the system falls back to
  // a random choice.
  if (explicit_mask != 0 && (explicit_mask & system_mask) == explicit_mask) {
    return AffinityAction::kSetExplicitMask;
  }
  return AffinityAction::kChooseCores;
}

std::optional<std::uint32_t> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                            std::uint32_t process_mask, std::uint32_t system_mask,
                                            IRandomGenerator& generator) {
  return DecideAffinity(cpu_count, explicit_mask, process_mask, system_mask, system_mask,
                        generator);
}

std::uint32_t ChoosableProcessors(CoreClass core_class, const ProcessorClasses& classes,
                                  std::uint32_t system_mask) {
  if (core_class == CoreClass::kAny || !classes.Known()) return system_mask;
  const std::uint32_t of_class =
      (core_class == CoreClass::kEfficiency ? classes.Efficiency : classes.Performance) &
      system_mask;
  return of_class != 0 ? of_class : system_mask;
}

int ChosenCount(std::int32_t cpu_count, std::uint32_t choosable) {
  const int available = CountBits(choosable);
  return cpu_count < available ? cpu_count : available;
}

AffinityAction ClassifyAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                std::uint32_t process_mask, std::uint32_t system_mask,
                                std::uint32_t choosable) {
  if (choosable == system_mask || explicit_mask != 0) {
    return ClassifyAffinity(cpu_count, explicit_mask, process_mask, system_mask);
  }
  const int allowed = ChosenCount(cpu_count, choosable);
  const int process_cores = CountBits(process_mask);
  // Fewer than allowed: the table never widens.
  if (process_cores < allowed) return AffinityAction::kLeave;
  // Already that many, all of the class.
  if (process_cores == allowed && (process_mask & ~choosable) == 0) return AffinityAction::kLeave;
  return AffinityAction::kChooseCores;
}

std::optional<std::uint32_t> DecideAffinity(std::int32_t cpu_count, std::uint32_t explicit_mask,
                                            std::uint32_t process_mask, std::uint32_t system_mask,
                                            std::uint32_t choosable, IRandomGenerator& generator) {
  switch (ClassifyAffinity(cpu_count, explicit_mask, process_mask, system_mask, choosable)) {
    case AffinityAction::kLeave:
      break;
    case AffinityAction::kSetExplicitMask:
      return explicit_mask;
    case AffinityAction::kChooseCores:
      return ChooseCores(choosable, ChosenCount(cpu_count, choosable), generator);
  }
  return std::nullopt;
}

}  // namespace tarrowin
