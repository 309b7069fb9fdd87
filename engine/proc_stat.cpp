// The start time of a /proc/PID/stat line.
#include "engine/proc_stat.h"

namespace tarrowin {
namespace {

// Fields between the name (field 2) and the start time (field 22).
constexpr int kFieldsBeforeStartTime = 19;

}  // namespace

// Fields are counted from the last ")", so a name holding spaces or ")" cannot shift them. After
// the 19 skips, pos sits on the space before field 22.
std::optional<std::uint64_t> ParseStartTime(std::string_view stat) {
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::size_t pos = name_end + 1;
  for (int field = 0; field < kFieldsBeforeStartTime; ++field) {
    if (pos >= stat.size() || stat[pos] != ' ') return std::nullopt;
    pos = stat.find(' ', pos + 1);
    if (pos == std::string_view::npos) return std::nullopt;
  }
  if (pos >= stat.size() || stat[pos] != ' ') return std::nullopt;
  ++pos;
  std::uint64_t value = 0;
  const std::size_t digits = pos;
  for (; pos < stat.size() && stat[pos] >= '0' && stat[pos] <= '9'; ++pos) {
    const auto digit = static_cast<std::uint64_t>(stat[pos] - '0');
    // Refuses a value that would pass UINT64_MAX: value * 10 + digit fits only while value <=
    // (UINT64_MAX - digit) / 10.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // No digits at all, or digits run into another character (as in "12x"), means the line is not a
  // stat line.
  if (pos == digits || (pos < stat.size() && stat[pos] != ' ' && stat[pos] != '\n')) {
    return std::nullopt;
  }
  return value;
}

}  // namespace tarrowin
