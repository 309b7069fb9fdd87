// A scripted process source for engine tests: a list of processes with
// paths, start times and masks, switches that make each step fail, and a record of what
// a pass opened, read and set. It also checks that a pass uses it in order
// (one snapshot, one affinity access at a time, everything closed).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/name_compare.h"
#include "engine/process_source.h"
#include "engine/processor_set.h"
#include "tests/engine/processor_set_print.h"

namespace tarrowin::testing {

struct FakeProcess {
  ProcessId id = 0;
  std::u16string path;
  ProcessorSet mask{};
  bool path_readable = true;
  bool affinity_allowed = true;
  bool masks_readable = true;
  bool mask_settable = true;     // else SetMask fails and changes nothing
  std::uint64_t start_time = 1;  // 0: unknown
  bool spans_groups = false;     // ReadMasks says so
  // The processors of its cpuset; empty: none. ReadMasks gives them as the
  // system's unless the cpuset cannot be read.
  ProcessorSet cpuset{};
  bool cpuset_readable = true;
};

struct MaskChange {
  ProcessId id;
  ProcessorSet mask{};
  bool operator==(const MaskChange&) const = default;
};

class FakeProcessSource : public IProcessSource {
 public:
  std::vector<FakeProcess> processes;
  ProcessorSet system_mask = 0xFF;
  bool snapshot_fails = false;
  // False: StartTime answers 0 and ReadPath does not tell them either, as
  // a source does that tells start times only when it opens a process;
  // reading and opening still check a known one.
  bool lists_start_times = true;
  // Run on the pass's thread: at the start of every pass (before the rules
  // are locked), and at every path read and affinity opening (while they
  // are locked), before the process is looked up.
  std::function<void()> on_snapshot;
  std::function<void()> on_read_path;
  std::function<void()> on_open_affinity;

  // The record: every SetMask, and every process opened for its affinity.
  std::vector<MaskChange> changes;
  std::vector<ProcessId> affinity_opens;
  int path_reads = 0;
  int name_folds = 0;  // texts folded to match name patterns
  // Out-of-order use seen: a second snapshot or affinity access while one is
  // open, masks read or set without an open access, a walk without snapshot.
  int misuse = 0;
  // Passes begun and ended; the only fields that other threads may read
  // while a pass runs.
  std::atomic<int> passes_started{0};
  std::atomic<int> passes_ended{0};

  bool snapshot_open() const { return snapshot_open_; }
  bool affinity_open() const { return affinity_ != nullptr; }

  FakeProcess* Find(ProcessId id) {
    for (FakeProcess& p : processes) {
      if (p.id == id) return &p;
    }
    return nullptr;
  }
  ProcessorSet MaskOf(ProcessId id) { return Find(id)->mask; }

  int TakeSnapshot() override {
    if (snapshot_open_) ++misuse;
    if (snapshot_fails) return 0;
    passes_started.fetch_add(1);
    if (on_snapshot) on_snapshot();
    snapshot_open_ = true;
    next_ = 0;
    return 1;
  }

  int NextProcess(ProcessId* id) override {
    if (!snapshot_open_) {
      ++misuse;
      return 0;
    }
    if (next_ >= processes.size()) return 0;
    *id = processes[next_++].id;
    return 1;
  }

  std::uint64_t StartTime() override {
    if (!snapshot_open_ || next_ == 0) {
      ++misuse;
      return 0;
    }
    return lists_start_times ? processes[next_ - 1].start_time : 0;
  }

  void CloseSnapshot() override {
    if (!snapshot_open_) ++misuse;
    snapshot_open_ = false;
    passes_ended.fetch_add(1);
  }

  // A process of the id that started at another time than a known one is
  // a later process: it is neither read nor opened.
  std::size_t ReadPath(ProcessIdentity& process, char16_t* path, std::size_t capacity) override {
    ++path_reads;
    if (on_read_path) on_read_path();
    const FakeProcess* p = Find(process.Id);
    if (p == nullptr || !p->path_readable || capacity == 0 || !Names(process, *p)) return 0;
    const std::size_t length = std::min(p->path.size(), capacity - 1);
    p->path.copy(path, length);
    path[length] = 0;
    if (lists_start_times) process.StartTime = p->start_time;
    return length;
  }

  int OpenAffinity(ProcessIdentity& process) override {
    if (affinity_ != nullptr) ++misuse;
    affinity_opens.push_back(process.Id);
    if (on_open_affinity) on_open_affinity();
    FakeProcess* p = Find(process.Id);
    if (p == nullptr || !p->affinity_allowed || !Names(process, *p)) return 0;
    process.StartTime = p->start_time;
    affinity_ = p;
    return 1;
  }

  MaskRead ReadMasks(ProcessMasks* masks) override {
    if (affinity_ == nullptr) {
      ++misuse;
      return MaskRead::kUnreadable;
    }
    if (affinity_->spans_groups) return MaskRead::kSpansGroups;
    if (!affinity_->masks_readable) return MaskRead::kUnreadable;
    masks->Process = affinity_->mask;
    const bool in_cpuset = !affinity_->cpuset.Empty() && affinity_->cpuset_readable;
    masks->System = in_cpuset ? affinity_->cpuset : system_mask;
    return MaskRead::kRead;
  }

  // Every attempt is recorded, also one that fails. Within a cpuset the
  // process gets what the kernel leaves of the mask, and nothing when that
  // is no processor.
  int SetMask(const ProcessorSet& mask, ProcessorSet* in_force) override {
    if (affinity_ == nullptr) {
      ++misuse;
      return 0;
    }
    changes.push_back({affinity_->id, mask});
    const ProcessorSet kept = affinity_->cpuset.Empty() ? mask : mask & affinity_->cpuset;
    if (!affinity_->mask_settable || kept.Empty()) return 0;
    affinity_->mask = kept;
    *in_force = kept;
    return 1;
  }

  void CloseAffinity() override { affinity_ = nullptr; }

  bool SameName(const char16_t* a, const char16_t* b) override { return EqualNoCase(a, b); }
  void FoldNameCase(std::u16string& text) override {
    ++name_folds;
    for (char16_t& c : text) c = FoldCase(c);
  }

 private:
  static bool Names(const ProcessIdentity& process, const FakeProcess& p) {
    return process.StartTime == 0 || process.StartTime == p.start_time;
  }

  bool snapshot_open_ = false;
  std::size_t next_ = 0;
  FakeProcess* affinity_ = nullptr;
};

}  // namespace tarrowin::testing
