// A scripted start listener for engine tests: Start succeeds, or fails with
// the reason it is given; once started, the test delivers notices through
// sink() as a listener's own thread would.
#pragma once

#include <atomic>
#include <string>

#include "engine/process_starts.h"

namespace tarrowin::testing {

class FakeProcessStarts final : public IProcessStarts {
 public:
  // Set before the engine starts.
  bool refuse = false;
  std::u16string why = u"no notices here";
  bool tells_every_new_id = true;

  std::atomic<int> starts{0};
  std::atomic<int> stops{0};

  // The engine's sink while listening; null otherwise.
  IProcessNoticeSink* sink() const { return sink_.load(); }

  bool Start(IProcessNoticeSink& sink, std::u16string& reason) override {
    starts.fetch_add(1);
    if (refuse) {
      reason = why;
      return false;
    }
    sink_.store(&sink);
    return true;
  }
  void Stop() override {
    stops.fetch_add(1);
    sink_.store(nullptr);
  }
  std::u16string_view Name() const override { return u"scripted notices"; }
  bool TellsEveryNewId() const override { return tells_every_new_id; }

 private:
  std::atomic<IProcessNoticeSink*> sink_{nullptr};
};

}  // namespace tarrowin::testing
