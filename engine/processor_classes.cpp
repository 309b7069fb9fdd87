// Processor classes from the ranks a system reports.
#include "engine/processor_classes.h"

#include <algorithm>

namespace tarrowin {

ProcessorClasses ClassesFromRanks(std::span<const ProcessorRank> ranks) {
  if (ranks.empty()) return {};
  const auto fastest = std::max_element(ranks.begin(), ranks.end(),
                                        [](const ProcessorRank& a, const ProcessorRank& b) {
                                          return a.Rank < b.Rank;
                                        })
                           ->Rank;
  ProcessorClasses classes;
  for (const ProcessorRank& rank : ranks) {
    (rank.Rank == fastest ? classes.Performance : classes.Efficiency).Add(rank.Processor);
  }
  // A processor reported twice with different ranks is counted as the
  // faster one.
  classes.Efficiency &= ~classes.Performance;
  return classes.Known() ? classes : ProcessorClasses{};
}

}  // namespace tarrowin
