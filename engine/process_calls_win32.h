// The Win32 calls through which the process source reads paths and
// affinities, passed in so that tests can script each of them: a process
// whose id passed to another one, a process in another processor group, a
// path that cannot be read. Included only by the Win32 twins.
#pragma once

#include <windows.h>

namespace tarrowin {

struct ProcessCalls {
  HANDLE(WINAPI* openProcess)(DWORD access, BOOL inherit, DWORD id);
  BOOL(WINAPI* getProcessTimes)
  (HANDLE process, LPFILETIME created, LPFILETIME exited, LPFILETIME kernel, LPFILETIME user);
  BOOL(WINAPI* queryFullProcessImageName)(HANDLE process, DWORD flags, LPWSTR path, PDWORD size);
  DWORD(WINAPI* getModuleFileNameEx)(HANDLE process, HMODULE module, LPWSTR path, DWORD size);
  BOOL(WINAPI* getProcessGroupAffinity)(HANDLE process, PUSHORT count, PUSHORT groups);
  BOOL(WINAPI* getProcessAffinityMask)
  (HANDLE process, PDWORD_PTR process_mask, PDWORD_PTR system_mask);
  BOOL(WINAPI* setProcessAffinityMask)(HANDLE process, DWORD_PTR mask);
  // Milliseconds of a steady clock: how long a failure is kept.
  ULONGLONG(WINAPI* getTickCount64)();
};

// The running system's calls.
const ProcessCalls& SystemProcessCalls();

// The processor group of the calling thread: the group whose processors a
// rule's explicit mask names, as the program measured them at start.
USHORT ThisThreadsGroup();

}  // namespace tarrowin
