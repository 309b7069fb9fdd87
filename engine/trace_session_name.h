// The name of the program's own trace session, derived from its executable's
// path as the single-instance mutex is: the program, tarrowin-cli.exe and a
// second installation each have their own, and a later run of the same
// program finds the session that an earlier one left behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarrowin {

// "Tarrowin <file name> <16 hex digits>": the file name so that a person
// recognises the session in the system's list, the digits a hash of the
// whole path, which tells programs of the same name apart. At most
// kMaxTraceSessionName units, whatever the path.
std::u16string TraceSessionName(std::u16string_view program_path);

inline constexpr std::size_t kMaxTraceSessionName = 128;

}  // namespace tarrowin
