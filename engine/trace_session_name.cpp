// Trace session names from program paths.
#include "engine/trace_session_name.h"

#include <cstdint>

#include "engine/affinity_rules.h"

namespace tarrowin {
namespace {

// FNV-1a over the path's UTF-16 units, low byte first: the same path gives
// the same name on every build.
std::uint64_t PathHash(std::u16string_view path) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char16_t unit : path) {
    for (const unsigned byte : {unsigned{unit} & 0xFFu, unsigned{unit} >> 8}) {
      hash ^= byte;
      hash *= 0x100000001B3u;
    }
  }
  return hash;
}

}  // namespace

std::u16string TraceSessionName(std::u16string_view program_path) {
  static constexpr std::u16string_view kPrefix = u"Tarrowin ";
  static constexpr std::size_t kHashDigits = 16;
  // Room for the prefix, a space and the digits.
  static constexpr std::size_t kMaxFileName =
      kMaxTraceSessionName - kPrefix.size() - 1 - kHashDigits;
  std::u16string name(kPrefix);
  name += FileNamePart(program_path).substr(0, kMaxFileName);
  name += u' ';
  const std::uint64_t hash = PathHash(program_path);
  for (std::size_t digit = kHashDigits; digit-- > 0;) {
    name += u"0123456789ABCDEF"[(hash >> (4 * digit)) & 0xF];
  }
  return name;
}

}  // namespace tarrowin
