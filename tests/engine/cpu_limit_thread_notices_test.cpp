// The engine's worker with a scripted start listener: a start notice in the
// normal or long cycle applies the rules to that process alone at once,
// reading its path once; a burst costs one read per process and no pass;
// the periodic passes keep their time; the stop cycle checks nothing; lost
// notices run a pass at once; without a listener the engine polls as
// before; and paths are kept between passes while notices tell of every
// new process of an id, and read again when that no longer holds.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/cpu_limit_thread.h"
#include "tests/engine/fake_process_source.h"
#include "tests/engine/fake_process_starts.h"
#include "tests/engine/test_sync.h"

namespace tarrowin {
namespace {

using testing::FakeProcessSource;
using testing::FakeProcessStarts;
using testing::Flag;
using testing::MaskChange;
using testing::PollUntil;

// Long enough that no test sees it run out: a pass that follows can only
// come from a wake-up or a loss.
constexpr std::int32_t kHourPeriod = 3600 * 1000;

class NoticeWorkerTest : public ::testing::Test {
 protected:
  NoticeWorkerTest() {
    auto source = std::make_unique<FakeProcessSource>();
    source_ = source.get();
    // Start times unknown, as on Linux.
    source_->processes = {{.id = 1, .path = u"C:\\x.exe", .mask = 0xFF, .start_time = 0},
                          {.id = 2, .path = u"C:\\y.exe", .mask = 0xFF, .start_time = 0}};
    auto starts = std::make_unique<FakeProcessStarts>();
    starts_ = starts.get();
    engine_ = std::make_unique<CCPULimitThread>(std::move(source), 1, std::move(starts));
    engine_->SetRules(std::vector<LimitRule>{{u"x.exe", 1, 0x1}, {u"z.exe", 1, 0x2}});
    engine_->SetChangeHandler([this](const AffinityChange& change) {
      {
        std::lock_guard lock(mutex_);
        changes_.push_back({change.Process, change.NewMask});
      }
      changed_.notify_all();
      if (block_next_change_.exchange(false)) {
        in_handler_.Raise();
        release_.Wait();
      }
    });
  }

  void Notice(ProcessId id, NoticeKind kind = NoticeKind::kStarted, std::uint64_t start = 0) {
    starts_->sink()->Notice({id, start, kind});
  }
  int Ended() const { return source_->passes_ended.load(); }
  std::vector<MaskChange> Changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  bool WaitForChanges(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kPatience, [&] { return changes_.size() >= count; });
  }
  // Starts the worker in the hour cycle and waits for its first pass.
  void StartCycling() {
    ASSERT_EQ(engine_->Start(), 1);
    engine_->SetCheckPeriod(kHourPeriod);
    ASSERT_TRUE(PollUntil([&] { return Ended() == 1; }));
  }

  // Declared before the engine, so that they outlive its worker.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MaskChange> changes_;
  std::atomic<bool> block_next_change_{false};
  Flag in_handler_, release_;
  FakeProcessSource* source_;
  FakeProcessStarts* starts_;
  std::unique_ptr<CCPULimitThread> engine_;
};

TEST_F(NoticeWorkerTest, AStartAppliesTheRulesToThatProcessAloneReadingItsPathOnce) {
  StartCycling();
  EXPECT_TRUE(engine_->Listening().Active);
  EXPECT_EQ(engine_->Listening().Description, u"scripted notices");
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}}));
  const int reads = source_->path_reads;
  source_->processes.push_back({.id = 3, .path = u"D:\\z.exe", .mask = 0xFF, .start_time = 0});
  source_->processes.push_back({.id = 4, .path = u"D:\\x.exe", .mask = 0xFF, .start_time = 0});

  // Held up in its report of process 4, the worker gets the notices of 3
  // in one batch: a fork, then two programs one after the other.
  block_next_change_ = true;
  Notice(4);
  ASSERT_TRUE(in_handler_.Wait());
  Notice(3, NoticeKind::kCreated);
  Notice(3);
  Notice(3);
  release_.Raise();
  ASSERT_TRUE(WaitForChanges(3));
  engine_->Stop();

  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}, {4, 0x1}, {3, 0x2}}));
  EXPECT_EQ(source_->passes_started.load(), 1);  // no pass: the new processes alone
  EXPECT_EQ(source_->path_reads, reads + 2);
  EXPECT_EQ(source_->affinity_opens, (std::vector<ProcessId>{1, 4, 3}));
  EXPECT_EQ(source_->misuse, 0);
}

TEST_F(NoticeWorkerTest, ABurstCostsOneReadPerProcessAndNoPass) {
  constexpr ProcessId kBurst = 300;
  StartCycling();
  for (ProcessId id = 10; id < 10 + kBurst; ++id) {
    source_->processes.push_back({.id = id, .path = u"E:\\z.exe", .mask = 0xFF, .start_time = 0});
  }
  const int reads = source_->path_reads;
  block_next_change_ = true;
  Notice(10);
  ASSERT_TRUE(in_handler_.Wait());
  for (ProcessId id = 11; id < 10 + kBurst; ++id) Notice(id);
  release_.Raise();
  ASSERT_TRUE(WaitForChanges(1 + kBurst));
  engine_->Stop();
  EXPECT_EQ(Changes().size(), 1 + kBurst);
  EXPECT_EQ(source_->passes_started.load(), 1);
  EXPECT_EQ(source_->path_reads, reads + static_cast<int>(kBurst));
}

TEST_F(NoticeWorkerTest, NoticesDoNotPutOffThePeriodicPasses) {
  ASSERT_EQ(engine_->Start(), 1);
  engine_->SetCheckPeriod(400);
  ASSERT_TRUE(PollUntil([&] { return Ended() == 1; }));
  // A notice every 30 ms for 1.5 s: were each to start the period anew, no
  // pass would follow the first.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    Notice(99);  // not listed: nothing to read
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_GE(Ended(), 3);
}

TEST_F(NoticeWorkerTest, TheStopCycleChecksNothing) {
  ASSERT_EQ(engine_->Start(), 1);  // the stop cycle
  source_->processes.push_back({.id = 3, .path = u"D:\\z.exe", .mask = 0xFF, .start_time = 0});
  Notice(3);
  starts_->sink()->Lost();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Changes().empty());
  EXPECT_EQ(source_->passes_started.load(), 0);
  EXPECT_EQ(source_->path_reads, 0);
  // The next cycle's first pass looks at every process, the new one too.
  engine_->SetCheckPeriod(kHourPeriod);
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}, {3, 0x2}}));
}

TEST_F(NoticeWorkerTest, LostNoticesRunAPassAtOnceOutsideTheStopCycle) {
  StartCycling();
  starts_->sink()->Lost();
  EXPECT_TRUE(PollUntil([&] { return Ended() == 2; }));
  starts_->sink()->Ended();  // no more notices: the passes go on alone
  EXPECT_TRUE(PollUntil([&] { return Ended() == 3; }));
  engine_->SetCheckPeriod(CCPULimitThread::kStopPeriod);
  engine_->Wake();  // a last pass, then the stop cycle
  ASSERT_TRUE(PollUntil([&] { return Ended() == 4; }));
  starts_->sink()->Lost();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Ended(), 4);
}

TEST_F(NoticeWorkerTest, WithoutNoticesTheEnginePollsAsBefore) {
  starts_->refuse = true;
  StartCycling();
  EXPECT_FALSE(engine_->Listening().Active);
  EXPECT_EQ(engine_->Listening().Description, u"no notices here");
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}}));
  // Every pass reads every path, as without notices it must.
  engine_->Wake();
  ASSERT_TRUE(PollUntil([&] { return Ended() == 2; }));
  EXPECT_EQ(source_->path_reads, 4);

  CCPULimitThread alone(std::make_unique<FakeProcessSource>(), 1);
  ASSERT_EQ(alone.Start(), 1);
  EXPECT_FALSE(alone.Listening().Active);
  EXPECT_FALSE(alone.Listening().Description.empty());
}

TEST_F(NoticeWorkerTest, ListeningEndsWithTheWorkerAndBeginsAgainWithIt) {
  ASSERT_EQ(engine_->Start(), 1);
  EXPECT_EQ(starts_->starts.load(), 1);
  EXPECT_NE(starts_->sink(), nullptr);
  EXPECT_EQ(engine_->Stop(), 1);
  EXPECT_EQ(starts_->sink(), nullptr);
  ASSERT_EQ(engine_->Start(), 1);
  EXPECT_EQ(starts_->starts.load(), 2);
  EXPECT_NE(starts_->sink(), nullptr);
}

// Passes on the test's thread while the worker waits in the stop cycle.
TEST_F(NoticeWorkerTest, PathsAreKeptWhileNoticesTellOfEveryNewIdOfAProcess) {
  source_->processes.push_back(
      {.id = 4, .path = u"[kernel thread]", .path_readable = false, .start_time = 0});
  ASSERT_EQ(engine_->Start(), 1);
  const auto reads_of = [&](auto step) {
    const int before = source_->path_reads;
    step();
    engine_->EnforcePass();
    return source_->path_reads - before;
  };
  EXPECT_EQ(reads_of([] {}), 3);
  EXPECT_EQ(reads_of([] {}), 0);  // also the unreadable one is not read again
  EXPECT_EQ(reads_of([&] { Notice(1, NoticeKind::kCreated); }), 1);
  EXPECT_EQ(reads_of([&] { Notice(4); }), 1);
  EXPECT_EQ(reads_of([&] { starts_->sink()->Lost(); }), 3);
  EXPECT_EQ(reads_of([] {}), 0);
  EXPECT_EQ(reads_of([&] { starts_->sink()->Ended(); }), 3);
  EXPECT_EQ(reads_of([] {}), 3);  // no notices any more: every pass reads
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}}));
}

// As on Linux: start times are not listed but told when a path is read. A
// kept path is applied to the process it was read for, never to a later
// process of its id whose notice has not been taken yet.
TEST_F(NoticeWorkerTest, AKeptPathIsNeverAppliedToALaterProcessOfItsId) {
  source_->lists_start_times = false;
  for (testing::FakeProcess& process : source_->processes) process.start_time = 50;
  ASSERT_EQ(engine_->Start(), 1);
  engine_->EnforcePass();
  *source_->Find(1) = {.id = 1, .path = u"C:\\w.exe", .mask = 0xFF, .start_time = 60};
  engine_->EnforcePass();
  EXPECT_EQ(source_->path_reads, 2);  // the path of process 1 was kept
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}}));
  EXPECT_EQ(source_->MaskOf(1), 0xFFu);
}

// The kernel drops a notice without a word when it is short of memory:
// what was kept on the strength of notices is read again now and then.
TEST_F(NoticeWorkerTest, PathsKeptOnNoticesAreReadAgainAfterAWhile) {
  ASSERT_EQ(engine_->Start(), 1);
  engine_->EnforcePass();
  const int first = source_->path_reads;
  EXPECT_EQ(first, 2);
  for (int pass = 1; pass < CCPULimitThread::kNoticedPathPasses; ++pass) {
    engine_->EnforcePass();
  }
  EXPECT_EQ(source_->path_reads, first);
  engine_->EnforcePass();
  EXPECT_EQ(source_->path_reads, first + 2);
  engine_->EnforcePass();
  EXPECT_EQ(source_->path_reads, first + 2);
}

TEST_F(NoticeWorkerTest, WithoutNoticesOfEveryNewIdPathsOfUnknownStartAreReadEachPass) {
  starts_->tells_every_new_id = false;
  ASSERT_EQ(engine_->Start(), 1);
  engine_->EnforcePass();
  engine_->EnforcePass();
  EXPECT_EQ(source_->path_reads, 4);
}

// Start times that the notices carry, as on Windows: the path read for the
// notice serves the next pass.
TEST_F(NoticeWorkerTest, APathReadForANoticeServesTheNextPass) {
  starts_->tells_every_new_id = false;
  for (testing::FakeProcess& process : source_->processes) process.start_time = 50;
  StartCycling();
  source_->processes.push_back({.id = 3, .path = u"D:\\z.exe", .mask = 0xFF, .start_time = 77});
  Notice(3, NoticeKind::kStarted, 77);
  ASSERT_TRUE(WaitForChanges(2));
  engine_->Wake();
  ASSERT_TRUE(PollUntil([&] { return Ended() == 2; }));
  engine_->Stop();
  EXPECT_EQ(source_->path_reads, 3);
  EXPECT_EQ(Changes(), (std::vector<MaskChange>{{1, 0x1}, {3, 0x2}}));
}

}  // namespace
}  // namespace tarrowin
