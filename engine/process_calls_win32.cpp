// The running system's process calls.
#include "engine/process_calls_win32.h"

// windows.h (through the header) first: psapi.h relies on its types.
#include <psapi.h>

namespace tarrowin {

const ProcessCalls& SystemProcessCalls() {
  static constexpr ProcessCalls kCalls{OpenProcess,
                                       GetProcessTimes,
                                       QueryFullProcessImageNameW,
                                       GetModuleFileNameExW,
                                       GetProcessGroupAffinity,
                                       GetProcessAffinityMask,
                                       SetProcessAffinityMask,
                                       GetTickCount64};
  return kCalls;
}

USHORT ThisThreadsGroup() {
  GROUP_AFFINITY affinity{};
  return GetThreadGroupAffinity(GetCurrentThread(), &affinity) ? affinity.Group : 0;
}

}  // namespace tarrowin
