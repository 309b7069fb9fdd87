// New processes on Windows: the program's own trace session, named after
// its executable's full path.
#include <windows.h>

#include <string>

#include "engine/process_starts.h"
#include "engine/trace_session_win32.h"

namespace tarrowin {
namespace {

std::u16string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return std::u16string(path.begin(), path.begin() + length);
    if (path.size() >= 32768) return {};  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::unique_ptr<IProcessStarts> MakeSystemProcessStarts() {
  return std::make_unique<CTraceSession>(SystemTraceCalls(), ProgramPath());
}

}  // namespace tarrowin
