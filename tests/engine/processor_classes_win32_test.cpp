// The Windows reader of processor classes with fakes of
// GetSystemCpuSetInformation, and with the system's own call.
#include "engine/processor_classes_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/cpu_set_records.h"

namespace tarrowin {
namespace {

// What the fakes serve: the recorded bytes of a machine, and a count of
// calls.
std::vector<unsigned char> g_records;
int g_calls = 0;
DWORD g_error = ERROR_INSUFFICIENT_BUFFER;

std::vector<unsigned char> Record(int index, int efficiency_class) {
  std::vector<unsigned char> record(kCpuSetRecordSize, 0);
  record[kCpuSetSizeOffset] = kCpuSetRecordSize;
  record[kCpuSetIndexOffset] = static_cast<unsigned char>(index);
  record[kCpuSetClassOffset] = static_cast<unsigned char>(efficiency_class);
  return record;
}

void Record(const std::vector<int>& classes) {
  g_records.clear();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const auto record = Record(static_cast<int>(i), classes[i]);
    g_records.insert(g_records.end(), record.begin(), record.end());
  }
  g_calls = 0;
  g_error = ERROR_INSUFFICIENT_BUFFER;
}

// Behaves as the system's call: too small a buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the length needed.
BOOL WINAPI RecordedCall(void* information, ULONG length, ULONG* returned, HANDLE, ULONG) {
  ++g_calls;
  *returned = static_cast<ULONG>(g_records.size());
  if (length < g_records.size()) {
    SetLastError(g_error);
    return FALSE;
  }
  std::memcpy(information, g_records.data(), g_records.size());
  return TRUE;
}

BOOL WINAPI FailingCall(void*, ULONG, ULONG* returned, HANDLE, ULONG) {
  ++g_calls;
  *returned = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// Asks for more every time, as if processors were added between calls.
BOOL WINAPI GrowingCall(void*, ULONG length, ULONG* returned, HANDLE, ULONG) {
  ++g_calls;
  *returned = length + 64;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return FALSE;
}

TEST(CpuSetClassesTest, HybridMachineFromTheCall) {
  // Eight performance threads (class 1) and eight efficiency cores.
  Record({1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ReadCpuSetClasses(RecordedCall), (ProcessorClasses{0x00FF, 0xFF00}));
  EXPECT_EQ(g_calls, 2);
}

TEST(CpuSetClassesTest, ThreeClassMachineFromTheCall) {
  Record({0, 0, 1, 1, 1, 1, 2, 2});
  EXPECT_EQ(ReadCpuSetClasses(RecordedCall), (ProcessorClasses{0xC0, 0x3F}));
}

TEST(CpuSetClassesTest, NoClassesWhereTheCallGivesNone) {
  // Windows before 10 has no such call.
  EXPECT_EQ(ReadCpuSetClasses(nullptr), ProcessorClasses{});
  // One class for every processor.
  Record({0, 0, 0, 0});
  EXPECT_EQ(ReadCpuSetClasses(RecordedCall), ProcessorClasses{});
  // The call fails, or fails for another reason than the buffer.
  g_calls = 0;
  EXPECT_EQ(ReadCpuSetClasses(FailingCall), ProcessorClasses{});
  EXPECT_EQ(g_calls, 1);
  Record({1, 0});
  g_error = ERROR_ACCESS_DENIED;
  EXPECT_EQ(ReadCpuSetClasses(RecordedCall), ProcessorClasses{});
  // No records at all: the first call succeeds.
  Record({});
  EXPECT_EQ(ReadCpuSetClasses(RecordedCall), ProcessorClasses{});
  EXPECT_EQ(g_calls, 1);
  // A list that keeps growing is given up after a few tries.
  g_calls = 0;
  EXPECT_EQ(ReadCpuSetClasses(GrowingCall), ProcessorClasses{});
  EXPECT_LE(g_calls, 5);
}

TEST(CpuSetClassesTest, TheSystemsCall) {
  // Windows 10 and later (and Wine) have the call; Wine reports one class
  // for every processor, so there are no classes here.
  const CpuSetInformationCall call = SystemCpuSetInformationCall();
  ASSERT_NE(call, nullptr);
  ULONG needed = 0;
  EXPECT_FALSE(call(nullptr, 0, &needed, nullptr, 0));
  EXPECT_GE(needed, kCpuSetRecordSize);
  const ProcessorClasses classes = ReadSystemProcessorClasses();
  if (classes.Known()) {
    EXPECT_EQ(classes.Performance & classes.Efficiency, 0u);
  } else {
    EXPECT_EQ(classes, ProcessorClasses{});
  }
}

}  // namespace
}  // namespace tarrowin
