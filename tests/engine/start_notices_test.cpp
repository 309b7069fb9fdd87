// The notices held for the worker: what wakes it (a start outside the stop
// cycle, a loss, the end of listening) and what waits for the next wake-up
// (an id taken over by a fork), how a batch is taken whole, and how held
// notices stay bounded when the worker does not take them.
#include "engine/start_notices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace tarrowin {
namespace {

class StartNoticesTest : public ::testing::Test {
 protected:
  // Whether the worker would wake: the signal, taken.
  bool Woken() { return notices_.Signal().TakeSignal() != 0; }

  std::atomic<std::int32_t> period_{500};
  CStartNotices notices_{period_};
  NoticeBatch batch_;
};

TEST_F(StartNoticesTest, StartsWakeTheWorkerOutsideTheStopCycleOnly) {
  notices_.Open(true);
  EXPECT_FALSE(Woken());
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Stale);  // a listener that begins: nothing kept before holds
  EXPECT_FALSE(batch_.Lost);  // but no pass is due for it
  EXPECT_TRUE(batch_.TracksIds);

  notices_.Notice({7, 0, NoticeKind::kCreated});
  EXPECT_FALSE(Woken());
  notices_.Notice({7, 0, NoticeKind::kStarted});
  EXPECT_TRUE(Woken());
  period_ = -1;
  notices_.Notice({8, 0, NoticeKind::kStarted});
  EXPECT_FALSE(Woken());

  notices_.Take(batch_);
  EXPECT_FALSE(batch_.Stale);
  EXPECT_FALSE(batch_.Lost);
  ASSERT_EQ(batch_.Notices.size(), 3u);  // all held, in order, whatever woke
  EXPECT_EQ(batch_.Notices[0].Kind, NoticeKind::kCreated);
  EXPECT_EQ(batch_.Notices[1].Id, 7u);
  EXPECT_EQ(batch_.Notices[2].Id, 8u);
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Notices.empty());
}

TEST_F(StartNoticesTest, LossAndEndWakeAndDropWhatIsHeld) {
  notices_.Open(true);
  notices_.Take(batch_);
  notices_.Notice({1, 0, NoticeKind::kStarted});
  notices_.Lost();
  EXPECT_TRUE(Woken());
  notices_.Notice({2, 0, NoticeKind::kStarted});
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Stale);
  EXPECT_TRUE(batch_.Lost);
  ASSERT_EQ(batch_.Notices.size(), 1u);  // the one after the loss
  EXPECT_EQ(batch_.Notices[0].Id, 2u);
  EXPECT_TRUE(batch_.TracksIds);

  notices_.Ended();
  EXPECT_TRUE(Woken());
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Stale);
  EXPECT_TRUE(batch_.Lost);
  EXPECT_FALSE(batch_.TracksIds);
}

TEST_F(StartNoticesTest, CloseEndsTracking) {
  notices_.Open(true);
  notices_.Take(batch_);
  notices_.Close();
  EXPECT_FALSE(Woken());
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Stale);
  EXPECT_FALSE(batch_.Lost);
  EXPECT_FALSE(batch_.TracksIds);
}

TEST_F(StartNoticesTest, NoticesBeyondTheBoundCountAsLost) {
  period_ = -1;  // the stop cycle: nobody takes them
  notices_.Open(true);
  notices_.Take(batch_);
  for (std::size_t i = 0; i < CStartNotices::kMaxHeld; ++i) {
    notices_.Notice({static_cast<ProcessId>(i), 0, NoticeKind::kStarted});
  }
  EXPECT_FALSE(Woken());
  notices_.Notice({1, 0, NoticeKind::kStarted});
  EXPECT_TRUE(Woken());
  notices_.Take(batch_);
  EXPECT_TRUE(batch_.Lost);
  EXPECT_TRUE(batch_.Notices.empty());
}

}  // namespace
}  // namespace tarrowin
