// The writer of change lines: lines are written in order by a thread of
// their own; handing one on never waits for a reader, a reader who stalls
// is left behind at the end, and a stream that fails is told once.
#include "tools/cli/cli_line_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/engine/test_sync.h"

namespace tarrowin {
namespace {

using namespace std::chrono_literals;

// Keeps the lines; a write may stall until released, or fail.
class ScriptedConsole final : public ICliConsole {
 public:
  void Out(std::u16string_view line) override {
    writing_.Raise();
    if (stall_) release_.Wait();
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    if (fail_) ok_ = false;
  }
  void Error(std::u16string_view) override {}
  bool OutputOk() override {
    const std::lock_guard lock(mutex_);
    return ok_;
  }

  std::vector<std::u16string> Lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

  bool stall_ = false, fail_ = false;
  testing::Flag writing_, release_;

 private:
  std::mutex mutex_;
  std::vector<std::u16string> lines_;
  bool ok_ = true;
};

TEST(LineWriterTest, WritesEveryLineInOrder) {
  ScriptedConsole console;
  int failures = 0;
  CLineWriter writer(console, [&] { ++failures; });
  for (const char16_t* line : {u"one", u"two", u"three"}) writer.Add(line);
  EXPECT_TRUE(writer.Finish(30s));
  EXPECT_EQ(console.Lines(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(failures, 0);
}

TEST(LineWriterTest, AReaderWhoStallsHoldsUpNeitherAddNorFinish) {
  // Static: the stalled write outlives the test's writer.
  static ScriptedConsole console;
  console.stall_ = true;
  CLineWriter writer(console, [] {});
  writer.Add(u"first");
  ASSERT_TRUE(console.writing_.Wait());
  // Queued while the first waits; beyond the queue's room lines are dropped.
  for (std::size_t i = 0; i < CLineWriter::kMaxWaiting + 5; ++i) writer.Add(u"more");
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.Finish(50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  // Once the reader comes back, the lines queued are still written.
  console.release_.Raise();
  EXPECT_TRUE(
      testing::PollUntil([&] { return console.Lines().size() == CLineWriter::kMaxWaiting + 1; }));
}

TEST(LineWriterTest, DroppedLinesMakeTheOutputIncomplete) {
  ScriptedConsole console;
  console.stall_ = true;
  CLineWriter writer(console, [] {});
  writer.Add(u"first");
  ASSERT_TRUE(console.writing_.Wait());
  for (std::size_t i = 0; i <= CLineWriter::kMaxWaiting; ++i) writer.Add(u"more");
  console.release_.Raise();
  EXPECT_FALSE(writer.Finish(30s));
  EXPECT_EQ(console.Lines().size(), CLineWriter::kMaxWaiting + 1);
}

TEST(LineWriterTest, AFailedStreamIsToldOnceAndTakesNothingMore) {
  ScriptedConsole console;
  console.fail_ = true;
  std::atomic<int> failures = 0;
  CLineWriter writer(console, [&] { ++failures; });
  writer.Add(u"one");
  ASSERT_TRUE(testing::PollUntil([&] { return failures.load() == 1; }));
  writer.Add(u"two");
  EXPECT_FALSE(writer.Finish(30s));
  EXPECT_EQ(console.Lines(), (std::vector<std::u16string>{u"one"}));
  EXPECT_EQ(failures.load(), 1);
}

}  // namespace
}  // namespace tarrowin
