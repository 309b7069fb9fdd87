// The running Windows system's processor classes: the efficiency class of
// each processor's CPU set.
#include "engine/processor_classes_win32.h"

#include <cstdint>
#include <span>
#include <vector>

#include "engine/cpu_set_records.h"
#include "engine/process_calls_win32.h"
#include "engine/processor_groups.h"

namespace tarrowin {
namespace {

// Far more records than any machine has (a record per logical processor).
constexpr ULONG kMaxRecordBytes = 1u << 20;
// The list grows only when processors are added between the two calls.
constexpr int kTries = 4;

}  // namespace

CpuSetInformationCall SystemCpuSetInformationCall() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  // The one portable way from a procedure address to a typed pointer.
  return reinterpret_cast<CpuSetInformationCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetSystemCpuSetInformation")));
}

ProcessorClasses ReadCpuSetClasses(CpuSetInformationCall call, USHORT own_group) {
  if (call == nullptr) return {};
  ULONG needed = 0;
  if (call(nullptr, 0, &needed, nullptr, 0)) return {};  // no records at all
  // 8-byte words: the records' alignment.
  std::vector<std::uint64_t> buffer;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0 || needed > kMaxRecordBytes) {
      return {};
    }
    buffer.assign(needed / sizeof(buffer[0]) + 1, 0);
    const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(buffer[0]));
    ULONG written = 0;
    if (call(buffer.data(), bytes, &written, nullptr, 0)) {
      const std::span<const unsigned char> records(
          reinterpret_cast<const unsigned char*>(buffer.data()), written < bytes ? written : bytes);
      const ProcessorClasses by_group = ClassesFromRanks(RanksFromCpuSetRecords(records));
      return {InSlotOrder(by_group.Performance, own_group),
              InSlotOrder(by_group.Efficiency, own_group)};
    }
    needed = written;
  }
  return {};
}

ProcessorClasses ReadSystemProcessorClasses() {
  return ReadCpuSetClasses(SystemCpuSetInformationCall(), ThisThreadsGroup());
}

}  // namespace tarrowin
