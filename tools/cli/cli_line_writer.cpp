// The writer of change lines and its thread.
#include "tools/cli/cli_line_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tarrowin {

struct CLineWriter::State {
  explicit State(ICliConsole& out, std::function<void()> failure)
      : console(out), on_failure(std::move(failure)) {}

  // The thread's loop: one line at a time, written without the lock.
  void Write() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !lines.empty() || closing; });
      if (lines.empty()) return;
      std::u16string line = std::move(lines.front());
      lines.pop_front();
      writing = true;
      lock.unlock();
      console.Out(line);
      const bool written = console.OutputOk();
      lock.lock();
      writing = false;
      if (!written && !failed) {
        failed = true;
        lines.clear();  // a stream that failed takes nothing more
        if (on_failure) on_failure();
      }
      changed.notify_all();
    }
  }

  ICliConsole& console;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::u16string> lines;  // the rest: guarded by mutex
  std::function<void()> on_failure;
  bool writing = false;
  bool closing = false;
  bool failed = false;
  bool dropped = false;
  std::thread thread;
};

CLineWriter::CLineWriter(ICliConsole& console, std::function<void()> on_failure)
    : state_(std::make_shared<State>(console, std::move(on_failure))) {
  // The thread holds the state too: it may outlive this writer.
  state_->thread = std::thread([state = state_] { state->Write(); });
}

CLineWriter::~CLineWriter() {
  if (!finished_) Finish(std::chrono::milliseconds(0));
}

void CLineWriter::Add(std::u16string line) {
  const std::lock_guard lock(state_->mutex);
  if (state_->failed || state_->closing) return;
  if (state_->lines.size() >= kMaxWaiting) {
    state_->dropped = true;
    return;
  }
  state_->lines.push_back(std::move(line));
  state_->changed.notify_all();
}

bool CLineWriter::Finish(std::chrono::milliseconds patience) {
  finished_ = true;
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  state.closing = true;
  state.on_failure = nullptr;  // whoever it calls may be gone soon
  state.changed.notify_all();
  const bool drained =
      state.changed.wait_for(lock, patience, [&] { return state.lines.empty() && !state.writing; });
  const bool whole = drained && !state.failed && !state.dropped;
  lock.unlock();
  if (drained) {
    state.thread.join();
  } else {
    // Stuck in a write that no reader takes: the end of the process ends it.
    state.thread.detach();
  }
  return whole;
}

}  // namespace tarrowin
