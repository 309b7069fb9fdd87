// What an enforcement pass needs from the operating system: a snapshot of
// the running processes, each one's executable path, and access to its
// processor affinity. process_source_win32.cpp and process_source_posix.cpp
// implement it for the running system; tests give a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/processor_set.h"

namespace tarrowin {

using ProcessId = std::uint32_t;

// A process: its id, and when it started in the units of
// IProcessSource::StartTime, 0 when unknown. The system gives the id of an
// ended process to a later one; the start time tells the two apart.
struct ProcessIdentity {
  ProcessId Id = 0;
  std::uint64_t StartTime = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// The affinity of a process as a pass judges it.
struct ProcessMasks {
  ProcessorSet Process;  // the processors the process may use now
  // The processors the system has to give it: on Linux those of its
  // cpuset, where it is kept in one.
  ProcessorSet System;
};

// What reading a process's masks found.
enum class MaskRead {
  kRead,
  kUnreadable,  // denied, or the process has ended
  // Its threads run in several processor groups (Windows with more than 64
  // processors): no one mask says what it may use, and none can be set.
  kSpansGroups,
};

// Operations that return int give 1 for success, 0 for failure. One
// snapshot and one affinity access are open at a time; a pass closes both
// before it ends.
class IProcessSource {
 public:
  virtual ~IProcessSource() = default;

  // Takes a snapshot of the running processes; 0 when it cannot be taken.
  virtual int TakeSnapshot() = 0;
  // The next process of the snapshot; 0 after the last one.
  virtual int NextProcess(ProcessId* id) = 0;
  // When the process that NextProcess gave last started, in the source's own
  // units: with the id, it tells that process from a later one that is
  // given the same id. A pass keeps a process's path for as long as it sees
  // the same id and start time, so a source answers 0 (unknown) where it
  // cannot tell cheaply, or where a process can run another program under
  // the same id and start time; the pass then reads that path every time.
  virtual std::uint64_t StartTime() = 0;
  virtual void CloseSnapshot() = 0;

  // Writes the full executable path of the process `process` names into
  // `path`, cut to `capacity` - 1 units and terminated, and returns its
  // length: 0 when the process cannot be opened or its path cannot be read,
  // and when its id now names a process that started at another time than
  // a known process.StartTime. On success, where the source can tell it
  // cheaply, process.StartTime is when the process read started. The source
  // may hold the process until the next ReadPath or CloseSnapshot.
  virtual std::size_t ReadPath(ProcessIdentity& process, char16_t* path, std::size_t capacity) = 0;

  // Opens the process `process` names for reading and setting its
  // affinity; 0 when that is denied, when the process has ended, and when
  // its id now names a process that started at another time than a known
  // process.StartTime. Right after ReadPath of the same id, the process
  // opened is the one whose path was read, where the source can hold it.
  // On success process.StartTime is when the opened process started, where
  // the source can tell, so that a later opening can tell it from a later
  // process of its id. ReadMasks and SetMask work on the open process until
  // CloseAffinity.
  virtual int OpenAffinity(ProcessIdentity& process) = 0;
  // The processors the process may use and those the system has to give
  // it, whole: as many as the platform gives (64 in each processor group in
  // a 64-bit Windows program, 32 in a 32-bit one, every processor on Linux).
  // `masks` is written only when they are read.
  virtual MaskRead ReadMasks(ProcessMasks* masks) = 0;
  // 1 when the process now runs within `mask`, with `*in_force` the
  // processors it may use now: `mask`, or fewer where the system keeps the
  // process within a cpuset. A pass does not act on a failure (the next
  // pass tries again); it only leaves it unreported.
  virtual int SetMask(const ProcessorSet& mask, ProcessorSet* in_force) = 0;
  virtual void CloseAffinity() = 0;

  // Whether two names (paths or file names) are equal, ignoring letter case
  // the way the platform does.
  virtual bool SameName(const char16_t* a, const char16_t* b) = 0;
  // Folds the letter case of `text` in place, unit by unit, the way SameName
  // ignores it: name patterns are matched on folded texts.
  virtual void FoldNameCase(std::u16string& text) = 0;
};

// The running system's processes.
std::unique_ptr<IProcessSource> MakeSystemProcessSource();

}  // namespace tarrowin
