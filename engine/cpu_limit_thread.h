// The limit engine: a worker thread that, every CheckPeriod milliseconds,
// scans the running processes and narrows the processor affinity of those
// that its rules name. Where the system tells of processes as they start,
// the worker also applies the rules to each new process at once, between
// its passes. The user interface owns it and talks to it only through the
// members below; the engine never reports back to it. Other callers (the
// command-line tool) may ask to hear of every mask it changes.
//
// Use from the user-interface thread:
//   CCPULimitThread engine;      // no thread yet; stop mode, no rules
//   engine.Start();              // the worker waits without a time limit
//   engine.SetRules(master);     // after every change of the master list
//   engine.SetCheckPeriod(CCPULimitThread::kNormalPeriod);  // or kLongPeriod,
//                                                           // kStopPeriod
//   ...                          // destruction stops and joins the worker
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/critical_section.h"
#include "engine/known_processes.h"
#include "engine/limit_rule.h"
#include "engine/mersenne_twister.h"
#include "engine/process_source.h"
#include "engine/process_starts.h"
#include "engine/processor_classes.h"
#include "engine/processor_set.h"
#include "engine/start_notices.h"
#include "engine/thread.h"

namespace tarrowin {

// One affinity mask that a pass changed.
struct AffinityChange {
  ProcessId Process = 0;
  std::u16string_view Path;  // the path the rule matched; valid during the call
  ProcessorSet OldMask;
  ProcessorSet NewMask;  // in force: within a cpuset, maybe fewer than were set
};

// Told of each change on the thread that runs the pass, once the pass has
// released the rules: the worker waits for it, so it is to return at once
// (hand the change on rather than write it where a reader may stall). It
// must not call SetChangeHandler.
using AffinityChangeHandler = std::function<void(const AffinityChange&)>;

// How the engine learns of processes that start.
struct StartListening {
  // The system tells it of each start; else its passes alone find them.
  bool Active = false;
  // Active: how the system tells ("process connector"); else why it does
  // not, in a few words without a semicolon.
  std::u16string Description;
};

class CCPULimitThread : public CThread {
 public:
  // The check periods of the three cycles, in milliseconds.
  static constexpr std::int32_t kNormalPeriod = 500;
  static constexpr std::int32_t kLongPeriod = 2000;
  static constexpr std::int32_t kStopPeriod = -1;  // wait without a time limit
  // Path buffer of one pass, in UTF-16 units; longer paths are cut.
  static constexpr std::size_t kPathCapacity = 2048;
  // Passes after which what was kept on the strength of notices is read
  // again all the same: the kernel drops a notice without a word when it
  // is short of memory, and a program that ran unheard would otherwise
  // keep an earlier program's path (a minute of the normal cycle).
  static constexpr int kNoticedPathPasses = 120;

  // Watches the system's processes and listens for their starts, with the
  // generator seeded from the tick count and the system's processor
  // classes. Does not start the thread.
  CCPULimitThread();
  // Watches `source`, listening to `starts` if given, with the generator
  // seeded with `seed`, on a machine without processor classes until
  // SetProcessorClasses: for tests and benchmarks.
  CCPULimitThread(std::unique_ptr<IProcessSource> source, std::uint32_t seed,
                  std::unique_ptr<IProcessStarts> starts = nullptr);
  // Stops the worker (a pass in progress is finished first) and joins it.
  ~CCPULimitThread() override;

  // Starts the worker, then listens for process starts where the system
  // tells of them (Listening says whether it does).
  int Start() override;
  // Stops the worker, then the listening.
  int Stop() override;
  // How the engine learns of new processes since the last Start.
  const StartListening& Listening() const { return listening_; }

  // Replaces the engine's rules with a copy of `rules`, in their order. Waits
  // while a pass runs; the next pass uses the new list. Does not wake the
  // worker.
  void SetRules(std::span<const LimitRule> rules);

  // The processor classes that rules with a class draw their cores from,
  // for every later pass. Waits while a pass runs.
  void SetProcessorClasses(const ProcessorClasses& classes);
  ProcessorClasses Classes();

  // Every later pass tells `handler` of each mask it sets successfully, in
  // the order it sets them, after it has released the rules; an empty
  // handler ends the reports. Waits while changes are being told.
  void SetChangeHandler(AffinityChangeHandler handler);

  // What the check-cycle menu does: stores `period` unless it is already
  // the current one, and wakes the worker for any period but kStopPeriod,
  // so that a pass runs at once. Returns 1 if the period changed.
  int SetCheckPeriod(std::int32_t period);

  // Milliseconds between two passes, -1 for no limit; read by the worker
  // before each wait. Written by the user interface alone (directly, or
  // through SetCheckPeriod); a new value takes effect from the next wait
  // unless the worker is woken.
  std::atomic<std::int32_t> CheckPeriod{kStopPeriod};

  // One scan-and-narrow pass over all processes, on the calling thread.
  // The worker runs it; tests and benchmarks call it directly. A process's
  // path is read by the first pass that sees it and kept while later passes
  // list it with the same start time (or, where the source cannot tell
  // start times, while the listener tells of every new process of an id
  // and has lost nothing), and the rules that name it are found once for
  // each rule list; the masks are read, and those rules applied, on every
  // pass.
  void EnforcePass();

  // The worker's body: wait, then pass and wait until the stop request.
  // While it waits in the normal or long cycle, processes that start have
  // the rules applied at once, without moving the next pass.
  std::int32_t ThreadProc() override;

 private:
  // Start time of a process whose source cannot tell it, while the listener
  // tells of every new process of its id: kept until a notice for the id.
  static constexpr std::uint64_t kNoticedStart = ~std::uint64_t{0};

  void Listen();
  // Waits CheckPeriod, read now, for the next pass, applying the rules to
  // processes that start meanwhile; returns when a pass is due or the stop
  // is requested.
  void WaitForPass();
  // Applies the rules to the processes that the held notices tell of (in
  // the stop cycle, to none). True when a pass is due at once instead:
  // notices were lost.
  bool ApplyNotices();
  // Drops what the held notices make stale; true when notices were lost,
  // which makes a pass due. With the rules locked.
  bool Absorb(const NoticeBatch& batch);
  void ApplyToStarted(const ProcessNotice& notice);
  ProcessIdentity IdentityOf(ProcessId id, std::uint64_t start_time) const;
  void ScanAndNarrow();
  void ApplyRules(ProcessId id, KnownProcess& process);
  // Tells the handler of the changes made since it was last told, with the
  // rules released.
  void TellChanges();

  // A change made with the rules locked, to be told once they are released.
  struct MadeChange {
    ProcessId Process;
    std::u16string Path;
    ProcessorSet OldMask, NewMask;
  };

  std::unique_ptr<IProcessSource> source_;
  std::vector<LimitRule> rules_;             // guarded by RulesLock
  std::uint64_t rules_version_ = 1;          // guarded by RulesLock; counts SetRules
  ProcessorClasses classes_;                 // guarded by RulesLock
  std::vector<MadeChange> made_;             // guarded by RulesLock
  std::atomic<bool> changes_wanted_{false};  // a handler is set: changes are kept
  // Guards the handler alone; never taken with RulesLock held, so that a
  // handler that is slow holds up the worker but never the rules.
  CCriticalSection HandlerLock;
  AffinityChangeHandler change_handler_;  // guarded by HandlerLock
  CCriticalSection RulesLock;
  CMersenneTwister generator_;  // used by the worker alone
  CKnownProcesses known_;       // used by passes alone, under RulesLock
  bool tracks_ids_ = false;     // under RulesLock: NoticeBatch::TracksIds
  int passes_on_notices_ = 0;   // under RulesLock: since kept paths were read
  CStartNotices notices_{CheckPeriod};
  NoticeBatch batch_;                   // under RulesLock
  std::vector<ProcessNotice> started_;  // under RulesLock
  // After notices_: stopped, and so done with it, before it goes.
  std::unique_ptr<IProcessStarts> starts_;
  StartListening listening_;  // used by the thread that starts and stops
};

}  // namespace tarrowin
