// The Windows reader of processor classes with fakes of
// GetSystemCpuSetInformation, and with the system's own call.
#include "engine/processor_classes_win32.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "engine/affinity_rules.h"
#include "engine/cpu_set_records.h"
#include "engine/mersenne_twister.h"
#include "engine/process_source_win32.h"
#include "engine/processor_groups.h"
#include "tests/engine/fake_process_calls_win32.h"
#include "tests/engine/processor_set_print.h"

namespace tarrowin {
namespace {

// What the fakes serve: the recorded bytes of a machine, and a count of
// calls.
std::vector<unsigned char> g_records;
int g_calls = 0;
DWORD g_error = ERROR_INSUFFICIENT_BUFFER;

std::vector<unsigned char> Record(int index, int efficiency_class, int group = 0) {
  std::vector<unsigned char> record(kCpuSetRecordSize, 0);
  record[kCpuSetSizeOffset] = kCpuSetRecordSize;
  record[kCpuSetGroupOffset] = static_cast<unsigned char>(group);
  record[kCpuSetIndexOffset] = static_cast<unsigned char>(index);
  record[kCpuSetClassOffset] = static_cast<unsigned char>(efficiency_class);
  return record;
}

// The classes of each group's processors, group by group.
void RecordGroups(const std::vector<std::vector<int>>& groups) {
  g_records.clear();
  for (std::size_t group = 0; group < groups.size(); ++group) {
    for (std::size_t i = 0; i < groups[group].size(); ++i) {
      const auto record = Record(static_cast<int>(i), groups[group][i], static_cast<int>(group));
      g_records.insert(g_records.end(), record.begin(), record.end());
    }
  }
  g_calls = 0;
  g_error = ERROR_INSUFFICIENT_BUFFER;
}

void Record(const std::vector<int>& classes) { RecordGroups({classes}); }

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

// Two groups of eight: group 0 has performance cores 0-3 and efficiency
// cores 4-7, group 1 efficiency cores 0-1 and performance cores 2-7.
const std::vector<std::vector<int>> kTwoGroups = {{1, 1, 1, 1, 0, 0, 0, 0},
                                                  {0, 0, 1, 1, 1, 1, 1, 1}};

TEST(CpuSetClassesTest, NumberedAsTheProcessSourceNumbersGroups) {
  RecordGroups(kTwoGroups);
  const ProcessorClasses from_group0 = ReadCpuSetClasses(RecordedCall, 0);
  EXPECT_EQ(from_group0.Performance, ProcessorSet(0x0F) | InGroupSlot(0xFC, 1));
  EXPECT_EQ(from_group0.Efficiency, ProcessorSet(0xF0) | InGroupSlot(0x03, 1));
  // This program's group comes first.
  const ProcessorClasses from_group1 = ReadCpuSetClasses(RecordedCall, 1);
  EXPECT_EQ(from_group1.Performance, ProcessorSet(0xFC) | InGroupSlot(0x0F, 1));
  EXPECT_EQ(from_group1.Efficiency, ProcessorSet(0x03) | InGroupSlot(0xF0, 1));
}

TEST(CpuSetClassesTest, AProcessOfAnotherGroupGetsTheCoresOfItsClassInItsGroup) {
  // The program runs in group 1; the process, in group 0, may use all of
  // its group. A rule of two efficiency cores gives it two of processors
  // 4-7 of group 0, never the indices of group 1's efficiency cores.
  RecordGroups(kTwoGroups);
  const ProcessorClasses classes = ReadCpuSetClasses(RecordedCall, 1);
  testing::FakeWin32System system;
  system.processes[7] = {.groups = {0}, .mask = 0xFF, .system = 0xFF};
  const auto source = MakeWin32ProcessSource(testing::FakeWin32System::Calls(), 1);
  ProcessIdentity process{7, 0};
  ASSERT_EQ(source->OpenAffinity(process), 1);
  ProcessMasks masks;
  ASSERT_EQ(source->ReadMasks(&masks), MaskRead::kRead);
  const ProcessorSet choosable = ChoosableProcessors(CoreClass::kEfficiency, classes, masks.System);
  EXPECT_EQ(choosable, InGroupSlot(0xF0, 1));
  CMersenneTwister generator(3);
  const auto decided = DecideAffinity(2, 0, masks.Process, masks.System, choosable, generator);
  ASSERT_TRUE(decided);
  ProcessorSet in_force;
  EXPECT_EQ(source->SetMask(*decided, &in_force), 1);
  source->CloseAffinity();
  ASSERT_EQ(system.masks_set.size(), 1u);
  EXPECT_EQ(system.masks_set[0].second & ~DWORD_PTR{0xF0}, 0u);
  EXPECT_EQ(std::popcount(static_cast<std::uint64_t>(system.masks_set[0].second)), 2);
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
