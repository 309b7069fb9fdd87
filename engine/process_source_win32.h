// The Win32 process source over calls that tests may script. Included only
// by the Win32 twins and their tests.
#pragma once

#include <windows.h>

#include <memory>

#include "engine/process_calls_win32.h"
#include "engine/process_source.h"

namespace tarrowin {

// The processes of the system that `calls` reach, judged for a program
// whose rules name the processors of group `own_group`. `calls` must
// outlive the source.
std::unique_ptr<IProcessSource> MakeWin32ProcessSource(const ProcessCalls& calls, USHORT own_group);

}  // namespace tarrowin
