// Reads the kernel's CPU list format ("0-3,8,10-11\n", as in
// /sys/devices/system/cpu/online, cpuset.cpus.effective) into a processor
// set.
#pragma once

#include <optional>
#include <string_view>

#include "engine/processor_set.h"

namespace tarrowin {

// The processors that `text` lists, or nothing when the text is not a
// well-formed list or names a processor beyond ProcessorSet's capacity (a
// set that cannot be held whole).
std::optional<ProcessorSet> ParseCpuList(std::string_view text);

}  // namespace tarrowin
