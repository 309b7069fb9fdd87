// The engine's state, its worker loop and the enforcement pass.
#include "engine/cpu_limit_thread.h"

#include <algorithm>
#include <chrono>

#include "engine/affinity_rules.h"
#include "engine/os_thread.h"
#include "engine/rule_match.h"

namespace tarrowin {
namespace {

// Closes the source's snapshot when a pass leaves early.
class SnapshotScope {
 public:
  explicit SnapshotScope(IProcessSource& source) : source_(&source) {}
  ~SnapshotScope() { Close(); }
  SnapshotScope(const SnapshotScope&) = delete;
  SnapshotScope& operator=(const SnapshotScope&) = delete;
  void Close() {
    if (source_ != nullptr) source_->CloseSnapshot();
    source_ = nullptr;
  }

 private:
  IProcessSource* source_;
};

class AffinityScope {
 public:
  explicit AffinityScope(IProcessSource& source) : source_(source) {}
  ~AffinityScope() { source_.CloseAffinity(); }
  AffinityScope(const AffinityScope&) = delete;
  AffinityScope& operator=(const AffinityScope&) = delete;

 private:
  IProcessSource& source_;
};

}  // namespace

CCPULimitThread::CCPULimitThread()
    : CCPULimitThread(MakeSystemProcessSource(), os::TickCount(), MakeSystemProcessStarts()) {
  classes_ = ReadSystemProcessorClasses();
}

CCPULimitThread::CCPULimitThread(std::unique_ptr<IProcessSource> source, std::uint32_t seed,
                                 std::unique_ptr<IProcessStarts> starts)
    : source_(std::move(source)), starts_(std::move(starts)) {
  generator_.Seed32(seed);
}

CCPULimitThread::~CCPULimitThread() {
  // The worker and the listener use the members below; they must end
  // before they go.
  Stop();
}

int CCPULimitThread::Start() {
  // CThread::Start ends an earlier worker, and through Stop its listening.
  const int started = CThread::Start();
  if (started != 0) Listen();
  return started;
}

int CCPULimitThread::Stop() {
  const int stopped = CThread::Stop();
  if (stopped != 0 && starts_) {
    starts_->Stop();
    notices_.Close();
  }
  return stopped;
}

void CCPULimitThread::Listen() {
  if (!starts_) {
    listening_ = {false, u"nothing tells of them"};
    return;
  }
  notices_.Open(starts_->TellsEveryNewId());
  std::u16string why;
  if (starts_->Start(notices_, why)) {
    listening_ = {true, std::u16string(starts_->Name())};
  } else {
    notices_.Close();
    listening_ = {false, why};
  }
}

void CCPULimitThread::SetRules(std::span<const LimitRule> rules) {
  // Copied outside the lock so that a pass waits only for the exchange; the
  // old list is freed after the lock is released.
  std::vector<LimitRule> copy(rules.begin(), rules.end());
  CLockGuard guard(RulesLock);
  rules_.swap(copy);
  ++rules_version_;  // the rules that name each process are found again
}

void CCPULimitThread::SetProcessorClasses(const ProcessorClasses& classes) {
  CLockGuard guard(RulesLock);
  classes_ = classes;
}

ProcessorClasses CCPULimitThread::Classes() {
  CLockGuard guard(RulesLock);
  return classes_;
}

void CCPULimitThread::SetChangeHandler(AffinityChangeHandler handler) {
  const bool wanted = static_cast<bool>(handler);
  CLockGuard guard(HandlerLock);
  change_handler_.swap(handler);
  changes_wanted_.store(wanted, std::memory_order_relaxed);
}

int CCPULimitThread::SetCheckPeriod(std::int32_t period) {
  if (CheckPeriod.load(std::memory_order_relaxed) == period) return 0;
  CheckPeriod.store(period, std::memory_order_relaxed);
  if (period != kStopPeriod) Wake();
  return 1;
}

std::int32_t CCPULimitThread::ThreadProc() {
  WaitForPass();
  while (IsRunning()) {
    EnforcePass();
    WaitForPass();
  }
  return 0;
}

void CCPULimitThread::WaitForPass() {
  // The wake-up event orders the period with the wait that it ends.
  const std::int32_t period = CheckPeriod.load(std::memory_order_relaxed);
  const auto begin = std::chrono::steady_clock::now();
  std::int32_t left = period;
  while (WaitPeriodFor(left, notices_.Signal()) == WaitEnd::kSignalled) {
    const bool pass_due = ApplyNotices();
    TellChanges();
    if (pass_due) return;
    // The pass keeps its time: only what is left of the period is waited.
    if (period >= 0) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - begin)
                              .count();
      left = waited >= period ? 0 : period - static_cast<std::int32_t>(waited);
    }
  }
}

bool CCPULimitThread::ApplyNotices() {
  CLockGuard guard(RulesLock);
  notices_.Take(batch_);
  const bool lost = Absorb(batch_);
  // A negative period is the stop cycle, in which nothing is checked.
  const bool checking = CheckPeriod.load(std::memory_order_relaxed) >= 0;
  if (lost || !checking) return lost && checking;
  // A burst is applied at once; a process told of twice is read once, as
  // the latest notice of its id tells.
  started_.clear();
  for (const ProcessNotice& notice : batch_.Notices) {
    if (notice.Kind == NoticeKind::kStarted) started_.push_back(notice);
  }
  std::stable_sort(started_.begin(), started_.end(),
                   [](const ProcessNotice& a, const ProcessNotice& b) { return a.Id < b.Id; });
  for (std::size_t i = 0; i < started_.size(); ++i) {
    if (i + 1 < started_.size() && started_[i + 1].Id == started_[i].Id) continue;
    ApplyToStarted(started_[i]);
  }
  return false;
}

bool CCPULimitThread::Absorb(const NoticeBatch& batch) {
  tracks_ids_ = batch.TracksIds;
  if (batch.Stale) known_.Clear();
  for (const ProcessNotice& notice : batch.Notices) {
    known_.Forget(IdentityOf(notice.Id, notice.StartTime));
  }
  return batch.Lost;
}

// The path is read once and kept, so that the next pass finds it.
void CCPULimitThread::ApplyToStarted(const ProcessNotice& notice) {
  char16_t buffer[kPathCapacity];
  ProcessIdentity read{notice.Id, notice.StartTime};
  // Ended already, or not readable yet: the next pass looks again.
  if (source_->ReadPath(read, buffer, kPathCapacity) == 0) return;
  buffer[kPathCapacity - 1] = 0;
  KnownProcess& process = known_.Keep(IdentityOf(notice.Id, notice.StartTime), buffer);
  process.StartTime = read.StartTime;
  ApplyRules(notice.Id, process);
}

ProcessIdentity CCPULimitThread::IdentityOf(ProcessId id, std::uint64_t start_time) const {
  if (start_time == 0 && tracks_ids_) start_time = kNoticedStart;
  return {id, start_time};
}

void CCPULimitThread::EnforcePass() {
  ScanAndNarrow();
  TellChanges();
}

void CCPULimitThread::ScanAndNarrow() {
  IProcessSource& source = *source_;
  if (!source.TakeSnapshot()) return;
  SnapshotScope snapshot(source);
  CLockGuard guard(RulesLock);
  // This pass looks at every process: the held notices only make what is
  // kept stale first.
  notices_.Take(batch_);
  Absorb(batch_);
  if (batch_.Stale || !tracks_ids_) passes_on_notices_ = 0;
  if (tracks_ids_ && ++passes_on_notices_ > kNoticedPathPasses) {
    known_.Clear();
    passes_on_notices_ = 1;
  }
  known_.BeginPass();
  char16_t buffer[kPathCapacity];
  ProcessId id = 0;
  while (source.NextProcess(&id)) {
    const std::uint64_t listed_start = source.StartTime();
    const ProcessIdentity identity = IdentityOf(id, listed_start);
    KnownProcess* process = known_.Find(identity);
    if (process == nullptr) {
      ProcessIdentity read{id, listed_start};
      if (source.ReadPath(read, buffer, kPathCapacity) == 0) {
        // Not kept when it fails, since a process that is still starting
        // may have its path by the next pass - unless a notice will tell of
        // its next program: then a process whose path cannot be read (a
        // kernel thread, another user's process) is not read again.
        if (identity.StartTime == kNoticedStart) known_.Keep(identity, {});
        continue;
      }
      buffer[kPathCapacity - 1] = 0;  // whatever the source did, the text ends
      process = &known_.Keep(identity, buffer);
      process->StartTime = read.StartTime;
    }
    if (process->Path.empty()) continue;
    ApplyRules(id, *process);
  }
  known_.EndPass();
  snapshot.Close();  // before the rules are released
}

// Every enabled rule that names the process is applied, in list order; each
// sees the mask that the one before it set. Which rules name it depends only
// on its path and the list, so it is found once for each list. The process
// opened is the one whose path was read: a later process given its id is
// not opened in its place.
void CCPULimitThread::ApplyRules(ProcessId id, KnownProcess& process) {
  IProcessSource& source = *source_;
  const char16_t* path = process.Path.c_str();
  if (process.RulesVersion != rules_version_) {
    process.Rules.clear();
    const char16_t* file_name = FileNamePart(path);
    for (std::size_t index = 0; index < rules_.size(); ++index) {
      if (RuleAppliesTo(rules_[index], path, file_name, source)) process.Rules.push_back(index);
    }
    process.RulesVersion = rules_version_;
  }
  for (const std::size_t index : process.Rules) {
    const LimitRule& rule = rules_[index];
    ProcessIdentity opened{id, process.StartTime};
    if (!source.OpenAffinity(opened)) continue;
    process.StartTime = opened.StartTime;
    AffinityScope affinity(source);
    ProcessMasks masks;
    // Masks that cannot be read give no basis for a decision.
    if (source.ReadMasks(&masks) != MaskRead::kRead) continue;
    const ProcessorSet choosable = ChoosableProcessors(rule.CPUClass, classes_, masks.System);
    const auto mask = DecideAffinity(rule.CPUCount, rule.CPUMask, masks.Process, masks.System,
                                     choosable, generator_);
    ProcessorSet in_force;
    if (mask && source.SetMask(*mask, &in_force) &&
        changes_wanted_.load(std::memory_order_relaxed)) {
      made_.push_back({id, process.Path, masks.Process, in_force});
    }
  }
}

// A handler set or cleared meanwhile decides: the changes kept are told to
// the handler set now, if any.
void CCPULimitThread::TellChanges() {
  std::vector<MadeChange> changes;
  {
    CLockGuard guard(RulesLock);
    if (made_.empty()) return;
    changes.swap(made_);
  }
  CLockGuard guard(HandlerLock);
  if (!change_handler_) return;
  for (const MadeChange& change : changes) {
    change_handler_({change.Process, change.Path, change.OldMask, change.NewMask});
  }
}

}  // namespace tarrowin
