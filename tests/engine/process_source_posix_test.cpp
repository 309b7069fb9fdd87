// The engine on Linux's real processes: a child process started under a
// unique name is narrowed by one pass, in every thread, and left alone by
// the next; threads that keep appearing or that widen themselves again
// end up inside the mask; paths that are not UTF-8 or do not fit the path
// buffer are never read, so never cut into another program's name; one
// source lists the processes of the moment on every snapshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/affinity_rules.h"
#include "engine/cpu_limit_thread.h"
#include "engine/process_source.h"
#include "tests/engine/child_process_posix.h"
#include "tests/engine/process_by_id.h"
#include "tests/engine/processor_set_print.h"
#include "tests/engine/test_sync.h"

namespace tarrowin {
namespace {

using testing::OpenAffinityOf;
using testing::ReadPathOf;

namespace fs = std::filesystem;
using testing::AffinityOf;
using testing::ChildOptions;
using testing::ChildProcess;
using testing::ThreadsOf;
using testing::ThreadsOutside;

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

fs::path Helper(const char* name) { return testing::ThisProgramFolder() / "helpers" / name; }

TEST(PosixProcessSourceTest, ListsThisProcessWithItsPathAndMasks) {
  const auto source = MakeSystemProcessSource();
  ASSERT_EQ(source->TakeSnapshot(), 1);
  bool found = false;
  ProcessId id = 0;
  while (source->NextProcess(&id)) found = found || id == static_cast<ProcessId>(getpid());
  source->CloseSnapshot();
  EXPECT_TRUE(found);

  char16_t path[CCPULimitThread::kPathCapacity];
  const std::size_t length = ReadPathOf(*source, getpid(), path, std::size(path));
  EXPECT_EQ(std::u16string(path, length), Utf16(fs::read_symlink("/proc/self/exe").string()));

  ASSERT_EQ(OpenAffinityOf(*source, static_cast<ProcessId>(getpid())), 1);
  ProcessMasks masks;
  ASSERT_EQ(source->ReadMasks(&masks), MaskRead::kRead);
  source->CloseAffinity();
  // This process's threads may all use what this thread may use, which is
  // also what the engine gives.
  EXPECT_EQ(masks.Process, AffinityOf(0));
  EXPECT_EQ(masks.System, AffinityOf(0));
}

// One source lists again and again, as the engine's passes do: each
// snapshot lists the processes running when it is walked.
TEST(PosixProcessSourceTest, EverySnapshotListsTheProcessesOfItsOwnTime) {
  const auto source = MakeSystemProcessSource();
  const auto lists = [&](pid_t pid) {
    EXPECT_EQ(source->TakeSnapshot(), 1);
    bool found = false;
    ProcessId id = 0;
    while (source->NextProcess(&id)) found = found || id == static_cast<ProcessId>(pid);
    source->CloseSnapshot();
    EXPECT_EQ(source->NextProcess(&id), 0) << "no snapshot open";
    return found;
  };
  pid_t pid = 0;
  {
    ChildProcess child({.helper = Helper("engine_affinity_child")});
    ASSERT_TRUE(child.WaitUntilReady());
    pid = child.pid();
    EXPECT_TRUE(lists(pid));
    EXPECT_TRUE(lists(pid));
  }
  EXPECT_FALSE(lists(pid));
  {
    ChildProcess child({.helper = Helper("engine_affinity_child")});
    ASSERT_TRUE(child.WaitUntilReady());
    EXPECT_TRUE(lists(child.pid()));
  }
}

// What a process may be given is its cpuset, which holds every processor
// its threads may use: a thread of the engine narrowed by hand (as taskset
// would narrow it) does not narrow what the engine gives.
TEST(PosixProcessSourceTest, SystemMaskIsTheProcesssCpusetNotThisThreadsAffinity) {
  const std::uint32_t allowed = AffinityOf(0);
  if (CountBits(allowed) < 2) GTEST_SKIP() << "needs two processors to leave one out";
  const std::uint32_t narrowed = allowed & ~(1u << (31 - std::countl_zero(allowed)));
  ProcessorSet seen;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu) {
      if ((narrowed >> cpu) & 1u) CPU_SET(cpu, &set);
    }
    if (sched_setaffinity(0, sizeof(set), &set) != 0) return;
    const auto source = MakeSystemProcessSource();
    ProcessMasks masks;
    if (source->TakeSnapshot() && OpenAffinityOf(*source, static_cast<ProcessId>(getpid())) &&
        source->ReadMasks(&masks) == MaskRead::kRead) {
      // The process's mask is the union of its threads: still all of them.
      EXPECT_EQ(masks.Process, allowed);
      seen = masks.System;
    }
    source->CloseAffinity();
    source->CloseSnapshot();
  }).join();
  EXPECT_TRUE(seen.Contains(allowed)) << ::testing::PrintToString(seen);
}

TEST(PosixProcessSourceTest, ProcessesThatCannotBeReadAreRefused) {
  const auto source = MakeSystemProcessSource();
  char16_t path[16];
  // Process 2 is the kernel's thread starter: it has no executable.
  EXPECT_EQ(ReadPathOf(*source, 2, path, std::size(path)), 0u);
  EXPECT_EQ(ReadPathOf(*source, 0x7FFFFFF0, path, std::size(path)), 0u);
  EXPECT_EQ(OpenAffinityOf(*source, 0x7FFFFFF0), 0);
}

// The id of a process that has ended passes to a new one: the source never
// opens the new process for the one whose path it read. The new process is
// started under the old id through the kernel's last-pid setting.
TEST(PosixProcessSourceTest, AnIdThatPassedToAnotherProcessIsNotOpenedForTheFirst) {
  auto first =
      std::make_optional<ChildProcess>(ChildOptions{.helper = Helper("engine_affinity_child")});
  ASSERT_TRUE(first->WaitUntilReady());
  const pid_t pid = first->pid();
  const auto source = MakeSystemProcessSource();
  ProcessIdentity judged{static_cast<ProcessId>(pid), 0};
  char16_t path[CCPULimitThread::kPathCapacity];
  ASSERT_EQ(source->ReadPath(judged, path, std::size(path)), first->path().string().size());
  ProcessIdentity told = judged;  // the start time, as an opening tells it
  ASSERT_EQ(MakeSystemProcessSource()->OpenAffinity(told), 1);
  EXPECT_NE(told.StartTime, 0u);
  first.reset();  // ended and reaped: its id is free
  // A start time counts the clock's ticks, so a process started in the
  // first one's tick cannot be told from it. Ids come round again only
  // after the whole id space, far more than a tick; here the kernel is made
  // to give the id at once, so wait the tick out first.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * 1000 / sysconf(_SC_CLK_TCK) + 1));

  std::optional<ChildProcess> second;
  for (int attempt = 0; attempt < 50 && !(second && second->pid() == pid); ++attempt) {
    second.reset();
    second.emplace(ChildOptions{.helper = Helper("engine_affinity_child"), .wanted_pid = pid});
  }
  if (!second || second->pid() != pid)
    GTEST_SKIP() << "cannot start a process under the id " << pid;
  ASSERT_TRUE(second->WaitUntilReady());

  // Right after the path was read, and later with the start time it told.
  EXPECT_EQ(OpenAffinityOf(*source, judged.Id), 0);
  const auto later = MakeSystemProcessSource();
  ProcessIdentity again = told;
  EXPECT_EQ(later->OpenAffinity(again), 0);
  EXPECT_EQ(later->ReadPath(again, path, std::size(path)), 0u);
  // Whichever process has the id now is the second.
  ProcessIdentity now{judged.Id, 0};
  EXPECT_EQ(later->ReadPath(now, path, std::size(path)), second->path().string().size());
  ASSERT_EQ(later->OpenAffinity(now), 1);
  later->CloseAffinity();
  EXPECT_NE(now.StartTime, told.StartTime);
}

// --- Processes kept within a cpuset ---

// A cpuset control group made by the test, in the cgroup v1 cpuset
// hierarchy or in cgroup v2, holding the processors of `cpus`; removed on
// destruction (after the processes in it have ended). `why` says what this
// machine did not allow, when it did not.
class CpusetGroup {
 public:
  explicit CpusetGroup(const std::string& cpus) {
    const std::string name = "tarrowin-test-" + std::to_string(getpid());
    std::string mems = "0";
    if (fs::exists("/sys/fs/cgroup/cpuset/cpuset.cpus")) {
      dir_ = fs::path("/sys/fs/cgroup/cpuset") / name;
      mems = Trimmed(ReadText("/sys/fs/cgroup/cpuset/cpuset.mems"));
    } else if (ReadText("/sys/fs/cgroup/cgroup.controllers").find("cpuset") != std::string::npos) {
      const std::string enabled = ReadText("/sys/fs/cgroup/cgroup.subtree_control");
      if (enabled.find("cpuset") == std::string::npos &&
          !Write("/sys/fs/cgroup/cgroup.subtree_control", "+cpuset")) {
        why_ = "cannot enable the cpuset controller";
        return;
      }
      dir_ = fs::path("/sys/fs/cgroup") / name;
    } else {
      why_ = "no cpuset hierarchy";
      return;
    }
    std::error_code error;
    if (!fs::create_directory(dir_, error)) {
      why_ = "cannot make a control group";
      dir_.clear();
      return;
    }
    // cgroup v1 wants the memory nodes set before any process joins.
    if (fs::exists(dir_ / "cpuset.mems") && Trimmed(ReadText(dir_ / "cpuset.mems")).empty()) {
      Write(dir_ / "cpuset.mems", mems);
    }
    if (!Write(dir_ / "cpuset.cpus", cpus)) why_ = "cannot set the group's processors";
  }
  ~CpusetGroup() {
    if (dir_.empty()) return;
    // The processes have ended, but the kernel may take a moment to let go.
    testing::PollUntil([&] { return rmdir(dir_.c_str()) == 0 || errno == ENOENT; });
  }
  CpusetGroup(const CpusetGroup&) = delete;
  CpusetGroup& operator=(const CpusetGroup&) = delete;

  const std::string& why() const { return why_; }
  bool Add(pid_t pid) const { return Write(dir_ / "cgroup.procs", std::to_string(pid)); }

 private:
  static std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  static bool Write(const fs::path& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
  }

  fs::path dir_;
  std::string why_;
};

// A child in a cpuset of one processor, the highest this test may use:
// the source judges it among that processor alone, reports what is in
// force when asked for more, and an explicit mask outside the cpuset is
// never tried.
TEST(PosixCpusetTest, AProcessIsJudgedWithinItsCpuset) {
  const std::uint32_t allowed = AffinityOf(0);
  if (CountBits(allowed) < 2) GTEST_SKIP() << "needs two processors to leave one out";
  const int highest = 31 - std::countl_zero(allowed);
  const std::uint32_t lowest = allowed & (0u - allowed);
  const CpusetGroup group(std::to_string(highest));
  if (!group.why().empty()) GTEST_SKIP() << group.why();
  ChildProcess child({.helper = Helper("engine_affinity_child")});
  ASSERT_TRUE(child.WaitUntilReady());
  ASSERT_TRUE(group.Add(child.pid()));
  ASSERT_TRUE(testing::PollUntil([&] { return AffinityOf(child.pid()) == 1u << highest; }));

  const auto source = MakeSystemProcessSource();
  ASSERT_EQ(source->TakeSnapshot(), 1);
  ASSERT_EQ(OpenAffinityOf(*source, child.pid()), 1);
  ProcessMasks masks;
  ASSERT_EQ(source->ReadMasks(&masks), MaskRead::kRead);
  EXPECT_EQ(masks.Process, 1u << highest);
  EXPECT_EQ(masks.System, 1u << highest);
  ProcessorSet in_force;
  EXPECT_EQ(source->SetMask(allowed, &in_force), 1);
  EXPECT_EQ(in_force, 1u << highest);
  source->CloseAffinity();
  source->CloseSnapshot();

  // A rule of one processor with the lowest as its explicit mask: the
  // process already has no more than one, and nothing is tried.
  CCPULimitThread engine;
  engine.SetRules(std::vector<LimitRule>{{Utf16(child.name()), 1, lowest}});
  int changes = 0;
  engine.SetChangeHandler([&](const AffinityChange&) { ++changes; });
  engine.EnforcePass();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(AffinityOf(child.pid()), 1u << highest);
}

// The processors a child may use, with the lowest and the highest of them;
// none when it may not use all of at least two processors of this test.
struct ChildProcessors {
  std::uint32_t all;
  std::uint32_t lowest;
  std::uint32_t highest;
};

std::optional<ChildProcessors> ProcessorsOf(const ChildProcess& child) {
  const std::uint32_t all = AffinityOf(child.pid());
  if (CountBits(all) < 2 || all != AffinityOf(0)) return std::nullopt;
  return ChildProcessors{all, all & (0u - all), 1u << (31 - std::countl_zero(all))};
}

constexpr const char* kNeedsTwoProcessors = "the child may not use all of at least two processors";

struct RuleCase {
  const char* name;
  bool full_path;
  bool explicit_core;  // else one processor chosen at random
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class PosixEnforcementTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PosixEnforcementTest, OnePassNarrowsEveryThreadAndTheNextLeavesThem) {
  const RuleCase& c = GetParam();
  ChildProcess child({.helper = Helper("engine_affinity_child")});
  ASSERT_TRUE(child.WaitUntilReady());
  const auto processors = ProcessorsOf(child);
  if (!processors) GTEST_SKIP() << kNeedsTwoProcessors;
  const std::uint32_t before = processors->all;
  const std::uint32_t highest = processors->highest;

  CCPULimitThread engine;
  const std::string name = c.full_path ? child.path().string() : child.name();
  engine.SetRules(std::vector<LimitRule>{{Utf16(name), 1, c.explicit_core ? highest : 0}});
  engine.EnforcePass();

  const std::uint32_t after = AffinityOf(child.pid());
  EXPECT_EQ(CountBits(after), 1);
  EXPECT_EQ(after & ~before, 0u);
  if (c.explicit_core) {
    EXPECT_EQ(after, highest);
  }
  for (pid_t thread : ThreadsOf(child.pid())) EXPECT_EQ(AffinityOf(thread), after) << thread;

  engine.EnforcePass();
  for (pid_t thread : ThreadsOf(child.pid())) EXPECT_EQ(AffinityOf(thread), after) << thread;
}

INSTANTIATE_TEST_SUITE_P(Rules, PosixEnforcementTest,
                         ::testing::Values(RuleCase{"BareNameRandomCore", false, false},
                                           RuleCase{"FullPathExplicitCore", true, true}),
                         [](const auto& info) { return info.param.name; });

TEST(PosixPatternTest, FolderPatternInOtherCaseNarrowsTheChild) {
  ChildProcess child({.helper = Helper("engine_affinity_child")});
  ASSERT_TRUE(child.WaitUntilReady());
  const auto processors = ProcessorsOf(child);
  if (!processors) GTEST_SKIP() << kNeedsTwoProcessors;
  std::string pattern = child.path().parent_path().string() + "/*";
  for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CCPULimitThread engine;
  engine.SetRules(std::vector<LimitRule>{{Utf16(pattern), 1, 0}});
  engine.EnforcePass();
  EXPECT_EQ(CountBits(AffinityOf(child.pid())), 1);
}

// --- Threads that the first narrowing does not reach ---

class PosixThreadsTest : public ::testing::Test {
 protected:
  // The engine with one rule for `child` and the processor it narrows to;
  // false when the child may not use at least two processors.
  bool Prepare(const ChildProcess& child) {
    const auto processors = ProcessorsOf(child);
    if (!processors) return false;
    target_ = processors->highest;
    engine_.SetRules(std::vector<LimitRule>{{Utf16(child.name()), 1, target_}});
    return true;
  }

  // Passes until no thread of `pid` is outside the target (each pass sees a
  // process with a thread outside as widened), within the patience.
  bool PassUntilInside(pid_t pid) {
    return testing::PollUntil([&] {
      engine_.EnforcePass();
      return ThreadsOutside(pid, target_) == 0;
    });
  }

  CCPULimitThread engine_;
  std::uint32_t target_ = 0;
};

TEST_F(PosixThreadsTest, ThreadsStartedInALoopEndInsideTheMask) {
  // Eight chains of threads, each starting its successor and ending every
  // 200 microseconds: threads appear while the pass narrows the process.
  ChildProcess child({.helper = Helper("engine_thread_child"), .args = {"8", "200"}});
  ASSERT_TRUE(child.WaitUntilReady(4));
  if (!Prepare(child)) GTEST_SKIP() << kNeedsTwoProcessors;
  EXPECT_TRUE(PassUntilInside(child.pid()));
  // New threads inherit the mask: with no further pass, none leaves it.
  for (int look = 0; look < 50; ++look) {
    ASSERT_EQ(ThreadsOutside(child.pid(), target_), 0) << look;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(PosixThreadsTest, AThreadThatWidensItselfIsNarrowedByTheNextPass) {
  ChildProcess child({.helper = Helper("engine_thread_child"), .args = {"0"}});
  ASSERT_TRUE(child.WaitUntilReady(2));
  if (!Prepare(child)) GTEST_SKIP() << kNeedsTwoProcessors;
  engine_.EnforcePass();
  ASSERT_EQ(ThreadsOutside(child.pid(), target_), 0);
  // The thread that reads commands, not the main one, widens itself again.
  ASSERT_TRUE(child.Send("w"));
  ASSERT_TRUE(testing::PollUntil([&] { return ThreadsOutside(child.pid(), target_) == 1; }));
  engine_.EnforcePass();
  EXPECT_EQ(ThreadsOutside(child.pid(), target_), 0);
}

// --- Paths that are never read ---

struct PathCase {
  const char* name;
  ChildOptions options;
  bool readable;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PosixPathTest : public ::testing::TestWithParam<PathCase> {};

// A rule names the child's file name without its last byte, which is where
// a path cut at a bad byte or at the end of the buffer would end; another
// names the whole file name as far as it can be written.
TEST_P(PosixPathTest, PathIsReadWholeOrNotAtAll) {
  const PathCase& c = GetParam();
  ChildOptions options = c.options;
  options.helper = Helper("engine_affinity_child");
  ChildProcess child(options);
  ASSERT_TRUE(child.WaitUntilReady());
  const auto processors = ProcessorsOf(child);
  if (!processors) GTEST_SKIP() << kNeedsTwoProcessors;
  const std::uint32_t before = processors->all;
  const std::uint32_t highest = processors->highest;
  const std::uint32_t lowest = processors->lowest;

  const auto source = MakeSystemProcessSource();
  char16_t path[CCPULimitThread::kPathCapacity];
  const std::size_t length = ReadPathOf(*source, child.pid(), path, std::size(path));
  const std::string whole = child.path().string();
  if (c.readable) {
    EXPECT_EQ(std::u16string(path, length), Utf16(whole));
  } else {
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(path[0], 0);
  }

  const std::string name = child.name();
  CCPULimitThread engine;
  engine.SetRules(std::vector<LimitRule>{{Utf16(name.substr(0, name.size() - 1)), 1, lowest},
                                         {Utf16(name), 1, highest}});
  engine.EnforcePass();
  EXPECT_EQ(AffinityOf(child.pid()), c.readable ? highest : before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PosixPathTest,
    ::testing::Values(PathCase{"NotUtf8", {.suffix = "\xFF"}, false},
                      PathCase{"CutUtf8Sequence", {.suffix = "\xE3\x81"}, false},
                      PathCase{"SurrogateInUtf8", {.suffix = "\xED\xA0\x80"}, false},
                      PathCase{"FillsTheBuffer",
                               {.suffix = "x", .path_length = CCPULimitThread::kPathCapacity - 1},
                               true},
                      PathCase{"OneByteTooLong",
                               {.suffix = "x", .path_length = CCPULimitThread::kPathCapacity},
                               false},
                      PathCase{"FarTooLong", {.suffix = "x", .path_length = 4000}, false}),
    [](const auto& info) { return info.param.name; });

// --- Programs whose file was deleted while they run ---

struct DeletedCase {
  const char* name;
  const char* suffix;
  bool deleted;
};

void PrintTo(const DeletedCase& c, std::ostream* out) { *out << c.name; }

class PosixDeletedProgramTest : public ::testing::TestWithParam<DeletedCase> {};

// A rule for the program's name narrows it to the highest processor; rules
// for that name with " (deleted)" added or taken away, which match only a
// path read wrongly, would then move it to the lowest.
TEST_P(PosixDeletedProgramTest, KeepsItsPathUnlessItsNameSaysSo) {
  const DeletedCase& c = GetParam();
  ChildProcess child({.helper = Helper("engine_affinity_child"), .suffix = c.suffix});
  ASSERT_TRUE(child.WaitUntilReady());
  const auto processors = ProcessorsOf(child);
  if (!processors) GTEST_SKIP() << kNeedsTwoProcessors;
  const std::uint32_t highest = processors->highest;
  const std::uint32_t lowest = processors->lowest;
  if (c.deleted) {
    ASSERT_TRUE(fs::remove(child.path()));
  }

  char16_t path[CCPULimitThread::kPathCapacity];
  const auto source = MakeSystemProcessSource();
  const std::size_t length = ReadPathOf(*source, child.pid(), path, std::size(path));
  EXPECT_EQ(std::u16string(path, length), Utf16(child.path().string()));

  const std::string name = child.name();
  std::string other = name + " (deleted)";
  if (name.ends_with(" (deleted)")) other = name.substr(0, name.size() - 10);
  CCPULimitThread engine;
  engine.SetRules(std::vector<LimitRule>{{Utf16(name), 1, highest},
                                         {Utf16(name + " (deleted)"), 1, lowest},
                                         {Utf16(other), 1, lowest}});
  engine.EnforcePass();
  EXPECT_EQ(AffinityOf(child.pid()), highest);
}

INSTANTIATE_TEST_SUITE_P(Programs, PosixDeletedProgramTest,
                         ::testing::Values(DeletedCase{"Deleted", "", true},
                                           DeletedCase{"NamedDeleted", " (deleted)", false},
                                           DeletedCase{"NamedDeletedAndDeleted", " (deleted)",
                                                       true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarrowin
