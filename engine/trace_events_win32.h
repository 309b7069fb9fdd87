// What the records of the program's trace session tell: a process start of
// the kernel's process provider (Microsoft-Windows-Kernel-Process, event 1,
// ProcessStart), or the loss of events in the real-time session. Decoded
// from the payload layout the provider publishes for each event version,
// checked against the payload's length.
#pragma once

#include <windows.h>
// windows.h first: evntcons.h relies on its types.
#include <evntcons.h>

#include "engine/process_starts.h"

namespace tarrowin {

// The kernel's process provider, {22FB2CD6-0E7B-422B-A0C7-2FAD1FD0E716}.
extern const GUID kKernelProcessProvider;
// Its keyword for process starts and stops (WINEVENT_KEYWORD_PROCESS).
inline constexpr ULONGLONG kKernelProcessKeyword = 0x10;
// The events a real-time session sends when it loses some (class
// RT_LostEvent), {6A399AE0-4BC6-4DE9-870B-3657F8947E7E}.
extern const GUID kLostEventProvider;

enum class TraceEventKind { kOther, kStarted, kLost };

struct TraceEvent {
  TraceEventKind Kind = TraceEventKind::kOther;
  // kStarted: the new process, with its creation time (the process
  // source's start time) where the event's version is known, else 0.
  ProcessNotice Notice;
};

TraceEvent DecodeTraceEvent(const EVENT_RECORD& record);

}  // namespace tarrowin
