// New processes on Windows: a real-time trace session of the kernel's
// process provider, of the program's own name, consumed on a thread of its
// own. The system calls it makes are passed in, so that tests can script
// each one (this Wine starts sessions but cannot consume them).
//
// Life cycle, since a session outlives a crashed process and the system has
// few of them: started only when the program runs elevated; a session of
// the same name left behind by an earlier run of the same program is
// stopped and started again, unless a running copy holds the session's
// lock (a mutex of the same name, released by the system with its holder);
// stopped by Stop and by the destructor. Stop never waits long for the
// consumer: one that does not return is left to end alone, and hears
// nothing more. Any failure leaves no session and no thread behind.
#pragma once

#include <windows.h>
// windows.h first: evntrace.h relies on its types.
#include <evntrace.h>

#include <memory>
#include <string>

#include "engine/process_starts.h"
#include "engine/win32_handle.h"

namespace tarrowin {

// The system calls of a trace session, as the Win32 API declares them.
struct TraceCalls {
  BOOL (*isElevated)();
  decltype(&StartTraceW) startTrace;
  decltype(&ControlTraceW) controlTrace;
  decltype(&EnableTraceEx2) enableTrace;
  decltype(&OpenTraceW) openTrace;
  decltype(&ProcessTrace) processTrace;
  decltype(&CloseTrace) closeTrace;
};

// The running system's calls.
const TraceCalls& SystemTraceCalls();

// Session properties: events reach the consumer after at most this many
// milliseconds (or sooner, when a buffer fills).
inline constexpr ULONG kTraceFlushMilliseconds = 5;
// How long Stop waits for the consumer to end before it leaves it.
inline constexpr DWORD kConsumerPatienceMilliseconds = 100;

class CTraceSession final : public IProcessStarts {
 public:
  // A session named after `program_path` (TraceSessionName), with `calls`,
  // which must outlive every consumer thread.
  CTraceSession(const TraceCalls& calls, std::u16string program_path);
  ~CTraceSession() override;

  bool Start(IProcessNoticeSink& sink, std::u16string& why) override;
  void Stop() override;
  std::u16string_view Name() const override { return u"event trace"; }
  // Start notices carry the creation time that the process list gives.
  bool TellsEveryNewId() const override { return false; }

  // The session's name, also its lock's name after "Global\".
  const std::wstring& SessionName() const { return name_; }

  struct Consumer;  // what the consumer thread shares with the session

 private:
  // StartTrace with the session's properties; its result.
  ULONG StartSession();
  // Stops the session of this name, here one left behind by an earlier run.
  void StopSessionByName();

  const TraceCalls& calls_;
  std::wstring name_;
  UniqueMutex lock_;
  TRACEHANDLE session_ = 0;
  std::shared_ptr<Consumer> consumer_;
  UniqueHandle thread_;
};

}  // namespace tarrowin
