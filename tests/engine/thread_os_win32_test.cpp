// Thread behaviour that needs Win32: suspension, thread priorities, and
// events that are Win32 events.
#include <gtest/gtest.h>
#include <windows.h>

#include "engine/event.h"
#include "engine/thread.h"
#include "tests/engine/idle_thread.h"

namespace tarrowin {
namespace {

using testing::IdleThread;

DWORD SuspendCount(HANDLE thread) {
  // SuspendThread reports the count before its own increment.
  const DWORD count = SuspendThread(thread);
  ResumeThread(thread);
  return count;
}

TEST(CThreadWin32Test, SuspendAndResumeAlternate) {
  IdleThread thread;
  ASSERT_EQ(thread.Start(), 1);
  const HANDLE handle = static_cast<HANDLE>(thread.GetHandle());
  EXPECT_EQ(thread.Resume(), 0);
  EXPECT_EQ(thread.Suspend(), 1);
  EXPECT_EQ(thread.Suspend(), 0);
  EXPECT_EQ(SuspendCount(handle), 1u);
  EXPECT_EQ(thread.Resume(), 1);
  EXPECT_EQ(thread.Resume(), 0);
  EXPECT_EQ(SuspendCount(handle), 0u);
}

TEST(CThreadWin32Test, StopResumesASuspendedThreadAndJoinsIt) {
  IdleThread thread;
  ASSERT_EQ(thread.Start(), 1);
  ASSERT_EQ(thread.Suspend(), 1);
  EXPECT_EQ(thread.Stop(), 1);
  EXPECT_EQ(thread.GetHandle(), nullptr);
}

TEST(CThreadWin32Test, PriorityStoredBeforeStartIsApplied) {
  IdleThread thread;
  thread.SetPriority(100);
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread.GetHandle())),
            THREAD_PRIORITY_TIME_CRITICAL);
  thread.SetPriority(-1);
  EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread.GetHandle())),
            THREAD_PRIORITY_BELOW_NORMAL);
}

// GetHandle is the Win32 event itself: Win32 calls on it and the event's
// own operations see each other.
TEST(CEventWin32Test, GetHandleIsTheWin32Event) {
  for (const bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    CEvent event(manual);
    const HANDLE handle = static_cast<HANDLE>(event.GetHandle());
    EXPECT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    event.Set();
    EXPECT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // An auto-reset event has released its one wait; a manual one stays set.
    EXPECT_EQ(event.Wait(0), manual ? 1 : 0);
    event.Reset();
    ASSERT_TRUE(SetEvent(handle));
    EXPECT_EQ(event.Wait(0), 1);
    EXPECT_EQ(WaitForSingleObject(handle, 0),
              static_cast<DWORD>(manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
    ASSERT_TRUE(ResetEvent(handle));
    EXPECT_EQ(event.Wait(0), 0);
  }
}

}  // namespace
}  // namespace tarrowin
