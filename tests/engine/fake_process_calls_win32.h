// A scripted Win32 system for the process source: processes by id, with
// their creation times, paths, processor groups and masks, behind the calls
// the source makes; a record of every process opened and every mask set.
// Handles are real (unnamed events), so that the source's owners close
// them, and the test can see that every one was closed.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/process_calls_win32.h"

namespace tarrowin::testing {

struct FakeWin32Process {
  std::uint64_t created = 1;  // creation time, in 100-nanosecond units
  std::wstring path = L"C:\\Apps\\app.exe";
  std::vector<USHORT> groups = {0};
  DWORD_PTR mask = 0xFF, system = 0xFF;
  bool open_denied = false;
  DWORD group_error = 0;  // GetProcessGroupAffinity fails with it
};

class FakeWin32System {
 public:
  std::map<DWORD, FakeWin32Process> processes;
  std::vector<std::pair<DWORD, DWORD>> opened;         // (id, access) of every open
  std::vector<std::pair<DWORD, DWORD_PTR>> masks_set;  // (id, mask)
  ULONGLONG now = 1000;                                // GetTickCount64

  FakeWin32System() { current_ = this; }
  ~FakeWin32System() { current_ = nullptr; }
  FakeWin32System(const FakeWin32System&) = delete;
  FakeWin32System& operator=(const FakeWin32System&) = delete;

  static const ProcessCalls& Calls() {
    static constexpr ProcessCalls kCalls{Open,          Times,   Query,   Module,
                                         GroupAffinity, GetMask, SetMask, Tick};
    return kCalls;
  }

  // Every handle given out has been closed again.
  bool AllClosed() const {
    for (const auto& [handle, id] : handles_) {
      DWORD flags = 0;
      if (GetHandleInformation(handle, &flags)) return false;
    }
    return true;
  }

 private:
  // The process a handle was opened for; null when it has gone since.
  static FakeWin32Process* Of(HANDLE handle) {
    const auto id = current_->handles_.find(handle);
    if (id == current_->handles_.end()) return nullptr;
    const auto process = current_->processes.find(id->second);
    return process == current_->processes.end() ? nullptr : &process->second;
  }

  static HANDLE WINAPI Open(DWORD access, BOOL, DWORD id) {
    current_->opened.emplace_back(id, access);
    const auto process = current_->processes.find(id);
    if (process == current_->processes.end() || process->second.open_denied) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    current_->handles_[handle] = id;  // a closed handle's value comes back
    return handle;
  }
  static BOOL WINAPI Times(HANDLE handle, LPFILETIME created, LPFILETIME exited, LPFILETIME kernel,
                           LPFILETIME user) {
    const FakeWin32Process* process = Of(handle);
    if (process == nullptr) return FALSE;
    created->dwLowDateTime = static_cast<DWORD>(process->created);
    created->dwHighDateTime = static_cast<DWORD>(process->created >> 32);
    *exited = *kernel = *user = FILETIME{};
    return TRUE;
  }
  static BOOL WINAPI Query(HANDLE handle, DWORD, LPWSTR path, PDWORD size) {
    const FakeWin32Process* process = Of(handle);
    if (process == nullptr) return FALSE;
    if (process->path.size() >= *size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    process->path.copy(path, process->path.size());
    path[process->path.size()] = 0;
    *size = static_cast<DWORD>(process->path.size());
    return TRUE;
  }
  static DWORD WINAPI Module(HANDLE handle, HMODULE, LPWSTR path, DWORD size) {
    const FakeWin32Process* process = Of(handle);
    if (process == nullptr || size == 0) return 0;
    // Cut to the buffer, without a terminator when it is full.
    const auto length = static_cast<DWORD>(std::min<std::size_t>(process->path.size(), size));
    process->path.copy(path, length);
    if (length < size) path[length] = 0;
    return length;
  }
  static BOOL WINAPI GroupAffinity(HANDLE handle, PUSHORT count, PUSHORT groups) {
    const FakeWin32Process* process = Of(handle);
    if (process == nullptr) return FALSE;
    if (process->group_error != 0) {
      SetLastError(process->group_error);
      return FALSE;
    }
    if (process->groups.size() > *count) {
      *count = static_cast<USHORT>(process->groups.size());
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::copy(process->groups.begin(), process->groups.end(), groups);
    *count = static_cast<USHORT>(process->groups.size());
    return TRUE;
  }
  // A process whose threads span groups reads as masks of 0.
  static BOOL WINAPI GetMask(HANDLE handle, PDWORD_PTR mask, PDWORD_PTR system) {
    const FakeWin32Process* process = Of(handle);
    if (process == nullptr) return FALSE;
    const bool spans = process->groups.size() > 1;
    *mask = spans ? 0 : process->mask;
    *system = spans ? 0 : process->system;
    return TRUE;
  }
  static BOOL WINAPI SetMask(HANDLE handle, DWORD_PTR mask) {
    FakeWin32Process* process = Of(handle);
    if (process == nullptr) return FALSE;
    current_->masks_set.emplace_back(current_->handles_.at(handle), mask);
    if (process->groups.size() > 1 || (mask & ~process->system) != 0 || mask == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    process->mask = mask;
    return TRUE;
  }

  static ULONGLONG WINAPI Tick() { return current_->now; }

  static inline FakeWin32System* current_ = nullptr;
  std::map<HANDLE, DWORD> handles_;
};

}  // namespace tarrowin::testing
