// The engine's side of a start listener: the notices delivered and not yet
// taken by the worker, whether some were lost, and the event that wakes the
// worker. The listener's thread adds under a lock of its own, never the
// rules lock; the worker takes everything at once, so that a burst of
// starts costs one wake-up and one taking of the rules lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/event.h"
#include "engine/process_starts.h"

namespace tarrowin {

// What the worker takes at once.
struct NoticeBatch {
  std::vector<ProcessNotice> Notices;  // in the order they came
  // Listening began or ended, or notices were lost: whatever was kept on
  // the strength of notices may be stale.
  bool Stale = false;
  // Notices were lost, or listening ended by itself: processes may have
  // started unheard, and a pass is due at once.
  bool Lost = false;
  // Whether, from now on, every new process of an id arrives as a notice
  // while none is lost (IProcessStarts::TellsEveryNewId of a listener that
  // listens).
  bool TracksIds = false;
};

class CStartNotices final : public IProcessNoticeSink {
 public:
  // Notices held beyond this are dropped and counted as lost, so that a
  // worker that does not take them (the stop cycle) holds bounded memory.
  static constexpr std::size_t kMaxHeld = 1 << 16;

  // `period` is the engine's check period: in the stop cycle notices are
  // held but do not wake the worker.
  explicit CStartNotices(const std::atomic<std::int32_t>& period) : period_(period) {}

  // A listener begins (Open) or ends (Close): whatever was kept on the
  // strength of earlier notices is stale. Neither wakes the worker, which
  // takes the held notices before it uses anything kept.
  void Open(bool tracks_ids);
  void Close();

  // From the listener's thread. A kStarted notice wakes the worker unless
  // the cycle is stop; a kCreated one waits for the next wake-up, since it
  // only makes a kept path stale, and every use of kept paths takes the
  // held notices first.
  void Notice(const ProcessNotice& notice) override;
  void Lost() override;
  void Ended() override;

  // Set when the worker has something to take.
  CEvent& Signal() { return signal_; }

  // Moves everything held into `batch` (whose old notices are dropped) and
  // clears the signal.
  void Take(NoticeBatch& batch);

 private:
  void MarkLost();  // with the lock held

  const std::atomic<std::int32_t>& period_;
  CEvent signal_{true};
  std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<ProcessNotice> held_;
  bool stale_ = false;
  bool lost_ = false;
  bool tracks_ids_ = false;
};

}  // namespace tarrowin
