// A process's executable path: QueryFullProcessImageNameW on a handle with
// the limited query right, else GetModuleFileNameExW on one with the query
// and memory-read rights.
#include "engine/process_path_win32.h"

#include "engine/win32_handle.h"

namespace tarrowin {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// PROCESS_QUERY_LIMITED_INFORMATION: granted where the full query right is
// not (protected and elevated processes).
constexpr DWORD kLimitedQueryAccess = 0x1000;
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ: enough to read the main
// module's path.
constexpr DWORD kModuleReadAccess = 0x410;

// The image name in Win32 form; 0 when it cannot be read, also when it does
// not fit (the module name then cuts it).
std::size_t QueryImageName(const ProcessCalls& calls, ProcessIdentity& identity, wchar_t* out,
                           std::size_t capacity) {
  const UniqueHandle process = OpenIdentifiedProcess(calls, kLimitedQueryAccess, identity);
  if (!process) return 0;
  DWORD size = static_cast<DWORD>(capacity);
  if (!calls.queryFullProcessImageName(process.get(), 0, out, &size)) return 0;
  return size < capacity ? size : 0;
}

std::size_t ModuleFileName(const ProcessCalls& calls, ProcessIdentity& identity, wchar_t* out,
                           std::size_t capacity) {
  const UniqueHandle process = OpenIdentifiedProcess(calls, kModuleReadAccess, identity);
  if (!process) return 0;
  const DWORD length =
      calls.getModuleFileNameEx(process.get(), nullptr, out, static_cast<DWORD>(capacity));
  // A path that fills the buffer may have been cut (with or without its
  // terminator): refused, since a cut path could match a rule meant for
  // another program.
  return length < capacity - 1 ? length : 0;
}

// When the process of a handle was created, in 100-nanosecond units; 0
// when that cannot be read.
std::uint64_t CreationTime(const ProcessCalls& calls, HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!calls.getProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace

UniqueHandle OpenIdentifiedProcess(const ProcessCalls& calls, DWORD access,
                                   ProcessIdentity& process) {
  UniqueHandle handle(calls.openProcess(access, FALSE, process.Id));
  if (!handle) return handle;
  const std::uint64_t created = CreationTime(calls, handle.get());
  if (process.StartTime == 0) {
    process.StartTime = created;
  } else if (created != process.StartTime) {
    handle.reset();
  }
  return handle;
}

std::size_t ReadProcessPath(const ProcessCalls& calls, ProcessIdentity& process, char16_t* path,
                            std::size_t capacity) {
  if (capacity == 0) return 0;
  // Above what a DWORD counts, the rest of the buffer is never used.
  if (capacity > MAXDWORD) capacity = MAXDWORD;
  auto* out = reinterpret_cast<wchar_t*>(path);
  std::size_t length = QueryImageName(calls, process, out, capacity);
  if (length == 0) length = ModuleFileName(calls, process, out, capacity);
  path[length] = 0;
  return length;
}

}  // namespace tarrowin
