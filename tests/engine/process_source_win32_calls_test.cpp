// The Win32 process source over scripted calls. A process whose id passed
// to a later process is neither read nor opened for the first. On a machine
// with more than 64 processors each process is judged within its own
// processor group, a mask meant for this program's group never lands on
// another group, and a process whose threads span groups is left alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "engine/affinity_rules.h"
#include "engine/mersenne_twister.h"
#include "engine/process_source_win32.h"
#include "engine/processor_groups.h"
#include "tests/engine/fake_process_calls_win32.h"
#include "tests/engine/process_by_id.h"
#include "tests/engine/processor_set_print.h"

namespace tarrowin {
namespace {

using testing::FakeWin32Process;
using testing::FakeWin32System;

constexpr DWORD kId = 4242;

using testing::OpenAffinityOf;

TEST(IdentityTest, ALaterProcessOfTheIdIsNeitherReadNorOpened) {
  // The process listed was created at 5; its id now names one created at 9.
  FakeWin32System system;
  system.processes[kId] = {.created = 9, .path = L"C:\\Apps\\later.exe"};
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), 0);
  ProcessIdentity listed{kId, 5};
  char16_t path[64] = {u'#'};
  EXPECT_EQ(source->ReadPath(listed, path, std::size(path)), 0u);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(source->OpenAffinity(listed), 0);
  EXPECT_TRUE(system.masks_set.empty());
  EXPECT_TRUE(system.AllClosed());

  // The process of that creation time is read and opened; so is whichever
  // has the id, where no creation time is known, which it then tells.
  ProcessIdentity later{kId, 9};
  EXPECT_EQ(source->ReadPath(later, path, std::size(path)), 17u);
  EXPECT_EQ(std::u16string(path), u"C:\\Apps\\later.exe");
  ASSERT_EQ(source->OpenAffinity(later), 1);
  source->CloseAffinity();
  ProcessIdentity unknown{kId, 0};
  EXPECT_EQ(source->ReadPath(unknown, path, std::size(path)), 17u);
  EXPECT_EQ(unknown.StartTime, 9u);
  EXPECT_TRUE(system.AllClosed());
}

TEST(UnreadablePathTest, AProcessThatRefusesIsNotOpenedAgainForAWhile) {
  FakeWin32System system;
  system.processes[kId] = {.created = 5, .open_denied = true};
  system.processes[kId + 1] = {.created = 6, .path = L"C:\\Apps\\other.exe"};
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), 0);
  char16_t path[64];
  const auto read = [&](ProcessIdentity process) {
    return source->ReadPath(process, path, std::size(path));
  };
  // The limited right, then the module-read right: both refused.
  EXPECT_EQ(read({kId, 5}), 0u);
  EXPECT_EQ(system.opened.size(), 2u);
  // Passes in the next half minute leave it alone; other processes are read.
  system.now += 20000;
  ASSERT_EQ(source->TakeSnapshot(), 1);
  source->CloseSnapshot();
  EXPECT_EQ(read({kId, 5}), 0u);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(system.opened.size(), 2u);
  EXPECT_EQ(read({kId + 1, 6}), 17u);
  EXPECT_EQ(system.opened.size(), 3u);
  // A later process given the id is read at once.
  system.processes[kId] = {.created = 9, .path = L"C:\\Apps\\later.exe"};
  EXPECT_EQ(read({kId, 9}), 17u);
  EXPECT_EQ(system.opened.size(), 4u);
  // After a while the first is tried again.
  system.processes[kId] = {.created = 5, .open_denied = true};
  system.now += 10000;
  ASSERT_EQ(source->TakeSnapshot(), 1);
  source->CloseSnapshot();
  EXPECT_EQ(read({kId, 5}), 0u);
  EXPECT_EQ(system.opened.size(), 6u);
  EXPECT_TRUE(system.AllClosed());
}

TEST(UnreadablePathTest, ACutModulePathIsRefused) {
  // Too long for the buffer: the query says so, and the module name would
  // cut it to "C:\Apps\tool.exe", which a rule for tool.exe takes.
  FakeWin32System system;
  system.processes[kId] = {.created = 5, .path = L"C:\\Apps\\tool.exe-old\\other.exe"};
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), 0);
  char16_t path[17] = {u'#'};
  ProcessIdentity process{kId, 5};
  EXPECT_EQ(source->ReadPath(process, path, std::size(path)), 0u);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(system.opened.size(), 2u);
  EXPECT_TRUE(system.AllClosed());
}

struct GroupCase {
  const char* name;
  USHORT own_group;
  FakeWin32Process process;
  MaskRead read;
  int slot;  // where the masks are read, when they are
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class GroupReadTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupReadTest, ReadsTheMasksOfTheProcesssGroup) {
  const GroupCase& c = GetParam();
  FakeWin32System system;
  system.processes[kId] = c.process;
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), c.own_group);
  ASSERT_EQ(OpenAffinityOf(*source, kId), 1);
  ProcessMasks masks;
  ProcessorSet in_force;
  EXPECT_EQ(source->ReadMasks(&masks), c.read);
  if (c.read == MaskRead::kRead) {
    EXPECT_EQ(masks.Process, InGroupSlot(c.process.mask, c.slot));
    EXPECT_EQ(masks.System, InGroupSlot(c.process.system, c.slot));
  } else {
    // Nothing is ever set for a process whose masks were not read.
    EXPECT_EQ(source->SetMask(0x1, &in_force), 0);
    EXPECT_TRUE(system.masks_set.empty());
  }
  source->CloseAffinity();
  EXPECT_TRUE(system.AllClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupReadTest,
    ::testing::Values(
        GroupCase{"OwnGroup", 0, {.groups = {0}, .mask = 0xF0, .system = 0xFF}, MaskRead::kRead, 0},
        GroupCase{
            "SecondGroup", 0, {.groups = {1}, .mask = 0xF0, .system = 0xFF}, MaskRead::kRead, 1},
        GroupCase{"ProgramInTheSecondGroup", 1, {.groups = {1}}, MaskRead::kRead, 0},
        GroupCase{"FirstGroupOfAProgramInTheSecond", 1, {.groups = {0}}, MaskRead::kRead, 1},
        GroupCase{"ThirdGroupOfAProgramInTheSecond", 1, {.groups = {2}}, MaskRead::kRead, 2},
        GroupCase{"SpansTwoGroups", 0, {.groups = {0, 1}}, MaskRead::kSpansGroups, 0},
        GroupCase{
            "SpansMoreGroupsThanAsked", 0, {.groups = {0, 1, 2, 3, 4}}, MaskRead::kSpansGroups, 0},
        // What the mask call reports for a process with threads outside its
        // group, whatever the group call said.
        GroupCase{
            "MasksOfZero", 0, {.groups = {0}, .mask = 0, .system = 0}, MaskRead::kSpansGroups, 0},
        // A system that cannot tell the group: judged as today, in this
        // program's group.
        GroupCase{"GroupCallMissing",
                  0,
                  {.groups = {1}, .group_error = ERROR_CALL_NOT_IMPLEMENTED},
                  MaskRead::kRead,
                  0},
        // Beyond what a processor set numbers.
        GroupCase{"GroupBeyondTheSet", 0, {.groups = {kGroupSlots}}, MaskRead::kUnreadable, 0}),
    [](const auto& info) { return info.param.name; });

TEST(GroupSetTest, AnExplicitMaskNeverLandsOnAnotherGroup) {
  // A rule of two processors with the explicit mask 0x3, which names
  // processors 0 and 1 of this program's group, meets a process in group 1.
  FakeWin32System system;
  system.processes[kId] = {.groups = {1}, .mask = 0xFF, .system = 0xFF};
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), 0);
  ASSERT_EQ(OpenAffinityOf(*source, kId), 1);
  ProcessMasks masks;
  ProcessorSet in_force;
  ASSERT_EQ(source->ReadMasks(&masks), MaskRead::kRead);
  EXPECT_EQ(source->SetMask(0x3, &in_force), 0);
  EXPECT_TRUE(system.masks_set.empty());
  // The decision falls back to two processors of the process's own group,
  // which are set as a mask of that group.
  CMersenneTwister generator(7), reference(7);
  const auto decided = DecideAffinity(2, 0x3, masks.Process, masks.System, generator);
  ASSERT_TRUE(decided);
  const std::uint64_t expected = ChooseCores(0xFF, 2, reference).Word(0);
  EXPECT_EQ(decided->Word(1), expected);
  EXPECT_EQ(source->SetMask(*decided, &in_force), 1);
  EXPECT_EQ(in_force, *decided);
  source->CloseAffinity();
  EXPECT_EQ(system.masks_set, (std::vector<std::pair<DWORD, DWORD_PTR>>{{kId, expected}}));
  EXPECT_EQ(system.processes[kId].mask, expected);
  EXPECT_TRUE(system.AllClosed());
}

TEST(GroupSetTest, ProcessesOfThisProgramsGroupGetTheExplicitMask) {
  FakeWin32System system;
  system.processes[kId] = {.groups = {2}, .mask = 0xFF, .system = 0xFF};
  const auto source = MakeWin32ProcessSource(FakeWin32System::Calls(), 2);
  ASSERT_EQ(OpenAffinityOf(*source, kId), 1);
  ProcessMasks masks;
  ProcessorSet in_force;
  ASSERT_EQ(source->ReadMasks(&masks), MaskRead::kRead);
  CMersenneTwister generator(7);
  const auto decided = DecideAffinity(2, 0x3, masks.Process, masks.System, generator);
  ASSERT_EQ(decided, std::optional<ProcessorSet>(0x3));
  EXPECT_EQ(source->SetMask(*decided, &in_force), 1);
  source->CloseAffinity();
  EXPECT_EQ(system.masks_set, (std::vector<std::pair<DWORD, DWORD_PTR>>{{kId, 0x3}}));
}

}  // namespace
}  // namespace tarrowin
