// Processor time of one enforcement pass over Linux's real processes, with
// one rule that names none of them: the steady state of a pass. "polling":
// no listener, so every pass reads every process's link, as every pass did
// before start notices; "notices": the process connector listens, so a pass
// keeps the paths it has read until a notice for their id. Idle processes
// (sleep) are started up to the given count. BM_SystemPass runs passes
// back to back; BM_SystemPassEveryPeriod runs one pass every normal-cycle
// period, as the worker does, and counts the processor time of the passes
// alone (the thread's, not the wall clock's), with the caches as cold as a
// pass finds them in use. Run as root (the connector needs CAP_NET_ADMIN):
//   build/bench/engine/bench/engine_system_pass_bench
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/cpu_limit_thread.h"

extern char** environ;

namespace tarrowin {
namespace {

int RunningProcesses() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = readdir(proc)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) ++count;
  }
  closedir(proc);
  return count;
}

// Idle processes up to `target` running in all; ended on destruction.
class IdleProcesses {
 public:
  explicit IdleProcesses(int target) {
    char sleep[] = "sleep";
    char hour[] = "3600";
    char* argv[] = {sleep, hour, nullptr};
    for (int count = RunningProcesses(); count < target; ++count) {
      pid_t pid = -1;
      if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~IdleProcesses() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  IdleProcesses(const IdleProcesses&) = delete;
  IdleProcesses& operator=(const IdleProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// The engine with one rule that names no process, its worker listening in
// the stop cycle (with notices) so that only the caller runs passes; null
// (and the benchmark skipped) when notices are wanted and cannot be had.
std::unique_ptr<CCPULimitThread> StartEngine(benchmark::State& state, bool notices) {
  auto engine = std::make_unique<CCPULimitThread>(MakeSystemProcessSource(), 1,
                                                  notices ? MakeSystemProcessStarts() : nullptr);
  engine->SetRules(std::vector<LimitRule>{{u"tw-bench-none", 1, 0x1}});
  engine->Start();
  if (notices && !engine->Listening().Active) {
    const std::u16string& why = engine->Listening().Description;
    state.SkipWithError(("no process connector: " + std::string(why.begin(), why.end())).c_str());
    return nullptr;
  }
  engine->EnforcePass();  // reads every path once
  return engine;
}

void BM_SystemPass(benchmark::State& state) {
  const bool notices = state.range(1) != 0;
  const IdleProcesses idle(static_cast<int>(state.range(0)));
  const auto engine = StartEngine(state, notices);
  if (!engine) return;
  for (auto _ : state) engine->EnforcePass();
  state.counters["processes"] = RunningProcesses();
  state.SetLabel(notices ? "notices" : "polling");
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The reported time is processor time per pass; the iterations are passes.
void BM_SystemPassEveryPeriod(benchmark::State& state) {
  const bool notices = state.range(1) != 0;
  const IdleProcesses idle(static_cast<int>(state.range(0)));
  const auto engine = StartEngine(state, notices);
  if (!engine) return;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(CCPULimitThread::kNormalPeriod));
    const double begin = ThreadSeconds();
    engine->EnforcePass();
    state.SetIterationTime(ThreadSeconds() - begin);
  }
  state.counters["processes"] = RunningProcesses();
  state.SetLabel(notices ? "notices" : "polling");
}

BENCHMARK(BM_SystemPass)
    ->ArgNames({"processes", "notices"})
    ->ArgsProduct({{200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// 40 passes: 20 seconds of the normal cycle.
BENCHMARK(BM_SystemPassEveryPeriod)
    ->ArgNames({"processes", "notices"})
    ->ArgsProduct({{200}, {0, 1}})
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarrowin

BENCHMARK_MAIN();
