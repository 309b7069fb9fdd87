// The Linux process connector on real processes: as root it tells of a
// child's fork and exec and nothing after Stop; without CAP_NET_ADMIN, or
// outside the initial namespaces, Start says why at once and listens to
// nothing, so that the engine keeps to its passes.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/process_starts.h"
#include "tests/engine/child_process_posix.h"
#include "tests/engine/recording_sink.h"

namespace tarrowin {
namespace {

using testing::ChildProcess;
using testing::RecordingSink;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::filesystem::path Helper() {
  return testing::ThisProgramFolder() / "helpers" / "engine_affinity_child";
}

class ProcessConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string why;
    if (!starts_->Start(sink_, why)) GTEST_SKIP() << "no process connector here: " << Utf8(why);
  }

  RecordingSink sink_;
  std::unique_ptr<IProcessStarts> starts_ = MakeSystemProcessStarts();
};

TEST_F(ProcessConnectorTest, TellsOfANewProcessAndItsProgram) {
  EXPECT_EQ(starts_->Name(), u"process connector");
  EXPECT_TRUE(starts_->TellsEveryNewId());
  ChildProcess child({.helper = Helper()});
  ASSERT_TRUE(child.WaitUntilReady());
  const auto id = static_cast<ProcessId>(child.pid());
  EXPECT_TRUE(sink_.WaitFor(id, NoticeKind::kCreated));
  EXPECT_TRUE(sink_.WaitFor(id, NoticeKind::kStarted));
  // The child's second thread is not a process.
  for (const pid_t thread : testing::ThreadsOf(child.pid())) {
    if (thread == child.pid()) continue;
    for (const ProcessNotice& notice : sink_.notices()) EXPECT_NE(notice.Id, ProcessId(thread));
  }
  EXPECT_EQ(sink_.lost(), 0);
  EXPECT_EQ(sink_.ended(), 0);
}

TEST_F(ProcessConnectorTest, TellsNothingAfterStopAndListensAgainAfterStart) {
  starts_->Stop();
  {
    ChildProcess unheard({.helper = Helper()});
    ASSERT_TRUE(unheard.WaitUntilReady());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const ProcessNotice& notice : sink_.notices()) {
      EXPECT_NE(notice.Id, ProcessId(unheard.pid()));
    }
  }
  std::u16string why;
  ASSERT_TRUE(starts_->Start(sink_, why)) << Utf8(why);
  ChildProcess heard({.helper = Helper()});
  ASSERT_TRUE(heard.WaitUntilReady());
  EXPECT_TRUE(sink_.WaitFor(ProcessId(heard.pid()), NoticeKind::kStarted));
}

// Start in a child process that first gives up what `drop` takes away;
// the child reports Start's result and reason on a pipe.
struct Attempt {
  bool ran = false;
  bool started = false;
  std::string why;
};

template <typename Drop>
Attempt StartAfter(Drop drop) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    if (!drop()) _exit(3);
    RecordingSink sink;
    std::u16string why;
    const auto starts = MakeSystemProcessStarts();
    const bool started = starts->Start(sink, why);
    starts->Stop();
    const std::string report = (started ? "1" : "0") + Utf8(why);
    _exit(write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0
                                                                                              : 4);
  }
  close(ends[1]);
  Attempt attempt;
  std::string report;
  char buffer[256];
  ssize_t length;
  while ((length = read(ends[0], buffer, sizeof(buffer))) > 0) report.append(buffer, length);
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return attempt;
  attempt.ran = true;
  attempt.started = report[0] == '1';
  attempt.why = report.substr(1);
  return attempt;
}

TEST(ProcessConnectorFallbackTest, WithoutCapNetAdminStartSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as the user nobody, which needs root";
  const auto begin = std::chrono::steady_clock::now();
  const Attempt attempt = StartAfter(
      [] { return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0; });
  ASSERT_TRUE(attempt.ran);
  EXPECT_FALSE(attempt.started);
  EXPECT_EQ(attempt.why, "the process connector needs CAP_NET_ADMIN");
  // No hang: a start-up that cannot listen goes on at once.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST(ProcessConnectorFallbackTest, InANetworkNamespaceOfItsOwnStartSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "making a network namespace needs root";
  const Attempt attempt = StartAfter([] { return unshare(CLONE_NEWNET) == 0; });
  if (!attempt.ran) GTEST_SKIP() << "cannot make a network namespace here";
  EXPECT_FALSE(attempt.started);
  EXPECT_EQ(attempt.why, "the process connector is not in this network namespace");
}

TEST(ProcessConnectorFallbackTest, OutsideTheInitialNamespacesStartSaysWhy) {
  const Attempt attempt = StartAfter([] { return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0; });
  if (!attempt.ran) GTEST_SKIP() << "cannot make a user and network namespace here";
  EXPECT_FALSE(attempt.started);
  EXPECT_FALSE(attempt.why.empty());
  EXPECT_EQ(attempt.why.find_first_of(";()"), std::string::npos) << attempt.why;
}

}  // namespace
}  // namespace tarrowin
