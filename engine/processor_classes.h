// The processor classes of a hybrid machine: its performance cores (the
// processors of the fastest class the system reports) and its efficiency
// cores (all the others). The running system's classes come from a seam of
// their own: processor_classes_win32.cpp asks GetSystemCpuSetInformation,
// processor_classes_posix.cpp reads sysfs (processor_classes_sysfs.h).
#pragma once

#include <cstdint>
#include <span>

#include "engine/processor_set.h"

namespace tarrowin {

struct ProcessorClasses {
  ProcessorSet Performance;  // the processors of the highest class
  ProcessorSet Efficiency;   // the processors of every other class
  // A machine whose processors are all of one class has no classes.
  bool Known() const { return !Performance.Empty() && !Efficiency.Empty(); }
  bool operator==(const ProcessorClasses&) const = default;
};

// One processor and its class as the system ranks it: the higher the rank,
// the faster the processor.
struct ProcessorRank {
  int Processor = 0;
  std::uint32_t Rank = 0;
};

// The classes that `ranks` make: the processors of the highest rank are the
// performance cores, the others the efficiency cores; no classes when every
// processor has the same rank. Processors beyond ProcessorSet's capacity
// are left out.
ProcessorClasses ClassesFromRanks(std::span<const ProcessorRank> ranks);

// The running system's classes; none where it has none, or where they
// cannot be read.
ProcessorClasses ReadSystemProcessorClasses();

}  // namespace tarrowin
