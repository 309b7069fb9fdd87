// The Win32 calls through which ReplaceFilePath puts a new file in the place
// of an old one. Tests swap them for fakes that fail in each way the system
// documents, and check what stays on disk; the program never changes them.
#pragma once

#include <windows.h>

namespace tarrowin {

struct ReplaceFileCalls {
  // ReplaceFileW
  BOOL(WINAPI* replace)
  (LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
   LPVOID reserved);
  // MoveFileExW
  BOOL(WINAPI* move)(LPCWSTR from, LPCWSTR to, DWORD flags);
  // Sleep, between attempts
  void(WINAPI* pause)(DWORD milliseconds);
};

// The system's calls.
ReplaceFileCalls SystemReplaceFileCalls();

// Makes ReplaceFilePath go through `calls`; returns the calls it replaces.
// Not thread-safe: for tests, before and after the calls they watch.
ReplaceFileCalls SetReplaceFileCalls(const ReplaceFileCalls& calls);

}  // namespace tarrowin
