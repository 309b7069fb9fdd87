// Notices held for the worker.
#include "engine/start_notices.h"

namespace tarrowin {

void CStartNotices::Open(bool tracks_ids) {
  std::lock_guard lock(mutex_);
  held_.clear();
  stale_ = true;
  tracks_ids_ = tracks_ids;
}

void CStartNotices::Close() {
  std::lock_guard lock(mutex_);
  held_.clear();
  stale_ = true;
  tracks_ids_ = false;
}

void CStartNotices::Notice(const ProcessNotice& notice) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (held_.size() >= kMaxHeld) {
      MarkLost();
      wake = true;
    } else {
      held_.push_back(notice);
      // A negative period is the stop cycle, in which nothing is checked.
      wake = notice.Kind == NoticeKind::kStarted && period_.load(std::memory_order_relaxed) >= 0;
    }
  }
  if (wake) signal_.Set();
}

void CStartNotices::Lost() {
  {
    std::lock_guard lock(mutex_);
    MarkLost();
  }
  signal_.Set();
}

void CStartNotices::Ended() {
  {
    std::lock_guard lock(mutex_);
    MarkLost();
    tracks_ids_ = false;
  }
  signal_.Set();
}

void CStartNotices::MarkLost() {
  held_.clear();
  stale_ = true;
  lost_ = true;
}

void CStartNotices::Take(NoticeBatch& batch) {
  // Cleared before the notices are taken: one that comes in between is
  // taken now and leaves a spare wake-up, never a missed one.
  signal_.TakeSignal();
  batch.Notices.clear();
  std::lock_guard lock(mutex_);
  // The emptied vector goes back to the listener's side: no allocation
  // while notices keep coming in bursts of like size.
  batch.Notices.swap(held_);
  batch.Stale = stale_;
  batch.Lost = lost_;
  batch.TracksIds = tracks_ids_;
  stale_ = false;
  lost_ = false;
}

}  // namespace tarrowin
