// Reading a process's executable path on Win32, with the calls it makes
// passed in, so that tests can make each of them fail. Included only by the
// Win32 twins.
#pragma once

#include <windows.h>

#include <cstddef>

#include "engine/process_calls_win32.h"
#include "engine/process_source.h"
#include "engine/win32_handle.h"

namespace tarrowin {

// Opens the process `process` names with `access` (which includes a query
// right), if its id still names that process: with a known start time, the
// process opened must have been created then (GetProcessTimes), or it is a
// later one given the same id and is closed again. A null handle otherwise.
// Where the start time was unknown, it becomes the one read.
UniqueHandle OpenIdentifiedProcess(const ProcessCalls& calls, DWORD access,
                                   ProcessIdentity& process);

// Writes the full executable path (Win32 form) of the process `process`
// names into `path`, terminated, and returns its length; 0 when it cannot
// be read, or when the id now names another process (as
// OpenIdentifiedProcess tells). Asks with the limited query right first,
// which protected and elevated processes grant and which reads a 64-bit
// process's path from a 32-bit program; then with the query and memory-read
// rights and the main module's name. A path that does not fit `capacity`
// with its terminator is not read. Keeps nothing open.
std::size_t ReadProcessPath(const ProcessCalls& calls, ProcessIdentity& process, char16_t* path,
                            std::size_t capacity);

}  // namespace tarrowin
