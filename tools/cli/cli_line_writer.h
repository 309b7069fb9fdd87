// Change lines that the worker hands on, written to standard output by a
// thread of their own: a reader who stalls (a full pipe, a paused terminal)
// holds up neither the worker nor the requests that reload or stop it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tools/cli/cli_console.h"

namespace tarrowin {

class CLineWriter {
 public:
  // Lines that wait for a reader at most; later ones are dropped.
  static constexpr std::size_t kMaxWaiting = 4096;

  // `on_failure` is called once, on the writer's thread, when a line
  // cannot be written; never after Finish has begun. `console` must outlive
  // the process: a writer stuck in a write is left behind by Finish.
  CLineWriter(ICliConsole& console, std::function<void()> on_failure);
  // Finish without patience, unless it has been called.
  ~CLineWriter();
  CLineWriter(const CLineWriter&) = delete;
  CLineWriter& operator=(const CLineWriter&) = delete;

  // Queues `line`; never waits for the output.
  void Add(std::u16string line);

  // Waits up to `patience` for the lines queued to be written. True when
  // every line was written; false when one could not be, was dropped, or
  // still waits for a reader (the writer is then left to the end of the
  // process).
  bool Finish(std::chrono::milliseconds patience);

 private:
  struct State;  // shared with the writer's thread, which may outlive this
  std::shared_ptr<State> state_;
  bool finished_ = false;
};

}  // namespace tarrowin
