// The process-wide record through which the windows and dialogs reach the
// application object, the engine, the master rule list and the processor
// figures. Set by the start-up sequence; null before it and after shutdown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/cpu_limit_thread.h"
#include "engine/processor_classes.h"

namespace tarrowin {

class CApplication;

struct AppContext {
  CApplication* App = nullptr;
  CCPULimitThread* Engine = nullptr;  // owned by the start-up sequence
  // The user interface's rules; row i of the rule list shows rule i. Every
  // change is followed by SetRules with the whole list.
  std::vector<LimitRule>* MasterRules = nullptr;
  HWND ListDialog = nullptr;
  // The processors the engine may give, all of them (NormalizeRule clamps
  // to this count), and the first 32 of them, which the mask dialog shows.
  int SystemCPUCount = 0;
  std::uint32_t SystemMask = 0;
  // The machine's performance and efficiency cores; none on most machines.
  ProcessorClasses Classes;
};

AppContext* CurrentAppContext();
void SetCurrentAppContext(AppContext* context);

}  // namespace tarrowin
