// The system's processes: one NtQuerySystemInformation call lists their
// ids and creation times together, and the process calls read paths and
// affinities with exactly the access rights that each step needs. Every
// handle has one owner and is closed in the pass that opened it. On a
// machine with more than 64 processors each process is judged within its
// processor group (processor_groups.h); one whose threads span groups has no
// one mask and is left alone.
#include "engine/process_source_win32.h"

// windows.h (through the header) first: winternl.h relies on its types.
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/process_path_win32.h"
#include "engine/processor_groups.h"
#include "engine/unreadable_paths.h"
#include "engine/win32_handle.h"

namespace tarrowin {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// PROCESS_SET_INFORMATION | PROCESS_QUERY_INFORMATION: read and set the
// affinity.
constexpr DWORD kAffinityAccess = 0x600;

// The list grows when processes start between the call that measures it
// and the one that fills it: a few tries, each with room to spare.
constexpr int kListTries = 8;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
// A list beyond this is not a process list.
constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;

// The leading fields of a process record, which every record holds.
constexpr std::size_t kRecordBytes =
    offsetof(SYSTEM_PROCESS_INFORMATION, UniqueProcessId) + sizeof(HANDLE);

// Bits of an affinity mask: 64 in the 64-bit program, 32 in the 32-bit one,
// whose system folds the processors above.
constexpr int kMaskBits = static_cast<int>(sizeof(DWORD_PTR) * 8);

// Processor groups a process is asked for at most; more, and it spans
// groups anyway.
constexpr USHORT kGroupsAsked = 4;

template <typename T>
T FieldAt(const unsigned char* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof(value));
  return value;
}

class CWin32ProcessSource final : public IProcessSource {
 public:
  CWin32ProcessSource(const ProcessCalls& calls, USHORT own_group)
      : calls_(calls), own_group_(own_group) {}

  int TakeSnapshot() override {
    unreadable_.Prune(calls_.getTickCount64());
    listed_ = 0;
    next_ = 0;
    walking_ = false;
    for (int attempt = 0; attempt < kListTries; ++attempt) {
      ULONG needed = 0;
      const NTSTATUS status =
          NtQuerySystemInformation(SystemProcessInformation, list_.data(), ListBytes(), &needed);
      if (NT_SUCCESS(status)) {
        listed_ = needed < ListBytes() ? needed : ListBytes();
        walking_ = true;
        return 1;
      }
      if (status != kInfoLengthMismatch || !Grow(needed)) return 0;
    }
    return 0;
  }

  // Records are read only within the bytes that the call wrote: a record
  // that does not fit there ends the list.
  int NextProcess(ProcessId* id) override {
    if (!walking_ || next_ > listed_ || listed_ - next_ < kRecordBytes) {
      walking_ = false;
      return 0;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(list_.data()) + next_;
    const auto link = FieldAt<ULONG>(record, offsetof(SYSTEM_PROCESS_INFORMATION, NextEntryOffset));
    const auto process =
        FieldAt<HANDLE>(record, offsetof(SYSTEM_PROCESS_INFORMATION, UniqueProcessId));
    const auto created =
        FieldAt<LARGE_INTEGER>(record, offsetof(SYSTEM_PROCESS_INFORMATION, CreateTime));
    *id = static_cast<ProcessId>(reinterpret_cast<ULONG_PTR>(process));
    start_time_ = created.QuadPart > 0 ? static_cast<std::uint64_t>(created.QuadPart) : 0;
    if (link == 0) {
      walking_ = false;  // the last record
    } else {
      next_ += link;
    }
    return 1;
  }

  // The creation time in 100-nanosecond units, unique for a process id at
  // any moment: a Windows process keeps its program for all its life.
  std::uint64_t StartTime() override { return start_time_; }

  // The list is kept for the next pass to fill again; no handle is open.
  void CloseSnapshot() override { walking_ = false; }

  // A process whose path could not be read is not opened again for a while.
  std::size_t ReadPath(ProcessIdentity& process, char16_t* path, std::size_t capacity) override {
    const ULONGLONG now = calls_.getTickCount64();
    if (unreadable_.Holds(process, now)) {
      if (capacity != 0) path[0] = 0;
      return 0;
    }
    const std::size_t length = ReadProcessPath(calls_, process, path, capacity);
    if (length == 0) unreadable_.Keep(process, now);
    return length;
  }

  // The creation time of the opened handle is checked against the identity
  // judged, before any mask is read or set.
  int OpenAffinity(ProcessIdentity& process) override {
    affinity_ = OpenIdentifiedProcess(calls_, kAffinityAccess, process);
    group_slot_ = -1;
    return affinity_ ? 1 : 0;
  }

  // The masks of the process's own group, numbered as processor_groups.h
  // says; a process whose threads span groups reads as masks of 0.
  MaskRead ReadMasks(ProcessMasks* masks) override {
    if (!affinity_) return MaskRead::kUnreadable;
    USHORT group = own_group_;
    if (!GroupOf(&group)) return MaskRead::kSpansGroups;
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!calls_.getProcessAffinityMask(affinity_.get(), &process, &system)) {
      return MaskRead::kUnreadable;
    }
    if (process == 0 || system == 0) return MaskRead::kSpansGroups;
    const int slot = GroupSlot(group, own_group_);
    if (slot >= kGroupSlots) return MaskRead::kUnreadable;
    group_slot_ = slot;
    masks->Process = InGroupSlot(process, slot);
    masks->System = InGroupSlot(system, slot);
    return MaskRead::kRead;
  }

  // Within the group the masks were read in: a set that reaches beyond it
  // is never cut into a mask of that group.
  // Windows sets the mask asked for, or fails.
  int SetMask(const ProcessorSet& mask, ProcessorSet* in_force) override {
    if (!affinity_ || group_slot_ < 0) return 0;
    const auto word = GroupMaskOf(mask, group_slot_, kMaskBits);
    if (!word || *word == 0) return 0;
    if (!calls_.setProcessAffinityMask(affinity_.get(), static_cast<DWORD_PTR>(*word))) return 0;
    *in_force = mask;
    return 1;
  }

  void CloseAffinity() override { affinity_.reset(); }

  bool SameName(const char16_t* a, const char16_t* b) override {
    return lstrcmpiW(reinterpret_cast<const wchar_t*>(a), reinterpret_cast<const wchar_t*>(b)) == 0;
  }

  // By the user's language, as lstrcmpiW compares; the length never changes.
  void FoldNameCase(std::u16string& text) override {
    if (text.empty()) return;
    CharLowerBuffW(reinterpret_cast<wchar_t*>(text.data()), static_cast<DWORD>(text.size()));
  }

 private:
  // The one processor group the open process's threads run in; false when
  // they run in several. Where the system cannot tell, the process counts
  // as one of this program's group, as on a machine with one group.
  bool GroupOf(USHORT* group) {
    USHORT groups[kGroupsAsked] = {};
    USHORT count = kGroupsAsked;
    if (!calls_.getProcessGroupAffinity(affinity_.get(), &count, groups)) {
      return GetLastError() != ERROR_INSUFFICIENT_BUFFER;
    }
    if (count > 1) return false;
    if (count == 1) *group = groups[0];
    return true;
  }

  ULONG ListBytes() const { return static_cast<ULONG>(list_.size() * sizeof(list_[0])); }

  // Room for `needed` bytes and a quarter more; false beyond any real list.
  bool Grow(ULONG needed) {
    std::size_t bytes = needed > ListBytes() ? needed : 2 * std::size_t{ListBytes()};
    bytes += bytes / 4 + 4096;
    if (bytes > kMaxListBytes) return false;
    list_.assign(bytes / sizeof(list_[0]) + 1, 0);
    return true;
  }

  // 8-byte words: the records' alignment.
  std::vector<std::uint64_t> list_;
  std::size_t listed_ = 0;  // bytes of list_ that the last call wrote
  std::size_t next_ = 0;    // offset of the next record
  bool walking_ = false;
  std::uint64_t start_time_ = 0;
  const ProcessCalls& calls_;
  USHORT own_group_;
  UniqueHandle affinity_;
  CUnreadablePaths unreadable_;
  int group_slot_ = -1;  // of the open process, once its masks are read
};

}  // namespace

std::unique_ptr<IProcessSource> MakeWin32ProcessSource(const ProcessCalls& calls,
                                                       USHORT own_group) {
  return std::make_unique<CWin32ProcessSource>(calls, own_group);
}

std::unique_ptr<IProcessSource> MakeSystemProcessSource() {
  return MakeWin32ProcessSource(SystemProcessCalls(), ThisThreadsGroup());
}

}  // namespace tarrowin
