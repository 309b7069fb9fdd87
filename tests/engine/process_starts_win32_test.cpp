// The program's trace session on the running system. Under Wine the
// session starts but cannot be read, so Start reports why and leaves
// nothing behind; on Windows, elevated, it tells of a child's start. Either
// way Start and Stop return at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "engine/process_starts.h"
#include "tests/engine/child_process_win32.h"
#include "tests/engine/recording_sink.h"

namespace tarrowin {
namespace {

using testing::RecordingSink;

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring whole(path, length);
  return whole.substr(0, whole.find_last_of(L'\\'));
}

std::wstring TempProgram() {
  wchar_t temp[MAX_PATH];
  if (GetTempPathW(MAX_PATH, temp) == 0) return L"twstart.exe";
  return std::wstring(temp) + L"twstart_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(GetTickCount()) + L".exe";
}

TEST(SystemProcessStartsTest, StartsOrSaysWhyAndStopsAtOnce) {
  RecordingSink sink;
  const auto starts = MakeSystemProcessStarts();
  EXPECT_EQ(starts->Name(), u"event trace");
  for (int round = 0; round < 2; ++round) {  // nothing left behind blocks a second start
    const auto begin = std::chrono::steady_clock::now();
    std::u16string why;
    const bool started = starts->Start(sink, why);
    if (started) {
      testing::HelperProcess child(ThisFolder() + L"\\helpers\\engine_affinity_child.exe",
                                   TempProgram());
      ASSERT_NE(child.process(), nullptr);
      EXPECT_TRUE(sink.WaitFor(child.id(), NoticeKind::kStarted));
    } else {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why.find_first_of(u";()"), std::u16string::npos);
    }
    starts->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  }
  EXPECT_EQ(sink.ended(), 0);
}

}  // namespace
}  // namespace tarrowin
