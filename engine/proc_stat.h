// Reads the start time out of a Linux /proc/PID/stat line. The second field
// is the program's name in parentheses, which may itself hold spaces and
// parentheses: the fields after it are counted from the last ")".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarrowin {

// Field 22, when the process started, in clock ticks after boot; nothing
// when the line is not a stat line.
std::optional<std::uint64_t> ParseStartTime(std::string_view stat);

}  // namespace tarrowin
