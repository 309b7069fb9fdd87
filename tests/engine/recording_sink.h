// A notice sink for tests of the start listeners: it records what a
// listener delivers, from the listener's thread, and lets the test wait
// for a notice it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/process_starts.h"
#include "tests/engine/test_sync.h"

namespace tarrowin::testing {

class RecordingSink final : public IProcessNoticeSink {
 public:
  void Notice(const ProcessNotice& notice) override {
    {
      std::lock_guard lock(mutex_);
      notices_.push_back(notice);
    }
    changed_.notify_all();
  }
  void Lost() override {
    {
      std::lock_guard lock(mutex_);
      ++lost_;
    }
    changed_.notify_all();
  }
  void Ended() override {
    {
      std::lock_guard lock(mutex_);
      ++ended_;
    }
    changed_.notify_all();
  }

  // Whether a notice of `kind` for `id` arrives within `limit`.
  bool WaitFor(ProcessId id, NoticeKind kind, std::chrono::milliseconds limit = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return Has(id, kind); });
  }
  bool WaitForEnd(std::chrono::milliseconds limit = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_ > 0; });
  }

  std::vector<ProcessNotice> notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  int lost() {
    std::lock_guard lock(mutex_);
    return lost_;
  }
  int ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  bool Has(ProcessId id, NoticeKind kind) const {
    for (const ProcessNotice& notice : notices_) {
      if (notice.Id == id && notice.Kind == kind) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProcessNotice> notices_;
  int lost_ = 0;
  int ended_ = 0;
};

}  // namespace tarrowin::testing
