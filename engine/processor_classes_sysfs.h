// Processor classes as a Linux kernel shows them in sysfs. On Intel hybrid
// processors the kernel has one performance-monitoring unit per core type,
// each listing its processors; elsewhere (ARM big.LITTLE and its successors)
// each processor has a relative capacity. Portable: the tree is read as
// plain files under a root given by the caller, so tests give any topology.
#pragma once

#include <filesystem>

#include "engine/processor_classes.h"

namespace tarrowin {

// From the tree at `root` ("/sys" on a running system): the processors of
// devices/cpu_core/cpus are the performance cores and those of
// devices/cpu_atom/cpus the efficiency cores where both lists are there and
// name processors; else the processors of the highest
// devices/system/cpu/cpuN/cpu_capacity are the performance cores and the
// others the efficiency cores, where every processor has one; else none.
ProcessorClasses ReadSysfsProcessorClasses(const std::filesystem::path& root);

}  // namespace tarrowin
