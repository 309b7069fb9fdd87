// How soon `tarrowin-cli run` narrows processes that have just started, and
// what its passes cost, on Linux's real processes. Each benchmark starts the
// program (release build) with one rule that names a helper copied under a
// name of its own, then:
//   StartLatency  starts N helpers one after another, each watching its own
//                 affinity for its life: how many were narrowed within their
//                 life, and the 50th, 90th and 99th percentile time from
//                 their first instruction to the narrowed mask ("inf" when
//                 more than that share was never narrowed);
//   Burst         starts N helpers as fast as possible: the same figures,
//                 and the program's processor time meanwhile;
//   SteadyPass    keeps about N processes running and starts none: the
//                 program's processor time per pass (and per second) of
//                 the normal cycle, with the processes that others started
//                 on the machine meanwhile (forks_per_s), which a listener
//                 hears of. engine_system_pass_bench measures the pass alone.
// Run as root (the process connector needs CAP_NET_ADMIN):
//   build/bench/tools/cli/bench/cli_start_bench
// TARROWIN_BENCH_CLI=PATH measures another build of tarrowin-cli.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::int32_t kNormalPeriodMs = 500;

fs::path ThisFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

fs::path CliPath() {
  if (const char* path = std::getenv("TARROWIN_BENCH_CLI")) return path;
  return (ThisFolder() / TARROWIN_CLI_RELATIVE).lexically_normal();
}

std::uint64_t OwnMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  std::uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
  }
  return mask;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(std::vector<std::string> words, int in_fd, int out_fd, int err_fd) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[] = {in_fd, out_fd, err_fd};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The processor time of all threads of `pid` so far, in nanoseconds.
std::int64_t CpuNs(pid_t pid) {
  std::int64_t total = 0;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::istringstream fields(ReadFile(task.path() / "schedstat"));
    std::int64_t ns = 0;
    if (fields >> ns) total += ns;
  }
  return total;
}

// Processes started on the machine since it booted (/proc/stat).
std::int64_t ForksSoFar() {
  std::istringstream stat(ReadFile("/proc/stat"));
  std::string word;
  while (stat >> word) {
    if (word == "processes") {
      std::int64_t forks = 0;
      stat >> forks;
      return forks;
    }
  }
  return 0;
}

int RunningProcesses() {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) ++count;
  }
  return count;
}

// A folder with the helper under a name of its own and a rule file that
// narrows it to the highest processor.
class Workspace {
 public:
  Workspace() {
    char folder[] = "/tmp/tarrowin-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    child_ = folder_ / ("tw-bench-" + std::to_string(getpid()));
    fs::copy_file(ThisFolder() / "cli_bench_child", child_);
    const std::uint64_t full = OwnMask();
    const std::uint64_t highest = std::uint64_t{1} << (63 - __builtin_clzll(full));
    char mask[32];
    std::snprintf(mask, sizeof(mask), "0x%08llx", static_cast<unsigned long long>(highest));
    std::ofstream(folder_ / "rules.ini")
        << "[tarrowin1]\nProcessName=" << child_.filename().string()
        << "\nCPUCount=1\nCPUMask=" << mask << "\n";
  }
  ~Workspace() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& folder() const { return folder_; }
  const fs::path& child() const { return child_; }

 private:
  fs::path folder_, child_;
};

// tarrowin-cli run in the normal cycle, ended with SIGTERM.
class CliRun {
 public:
  explicit CliRun(const Workspace& workspace) : err_(workspace.folder() / "cli.err") {
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = Spawn({CliPath().string(), "run", (workspace.folder() / "rules.ini").string(), "normal"},
                 null, null, err);
    close(err);
    close(null);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && ReadFile(err_).find('\n') == std::string::npos && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  ~CliRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  CliRun(const CliRun&) = delete;
  CliRun& operator=(const CliRun&) = delete;

  bool ok() const { return pid_ > 0 && !StartLine().empty(); }
  pid_t pid() const { return pid_; }
  std::string StartLine() const {
    const std::string text = ReadFile(err_);
    return text.substr(0, text.find('\n'));
  }

 private:
  fs::path err_;
  pid_t pid_ = -1;
};

// Helpers that report on one pipe, read by a thread of its own.
class Watchers {
 public:
  Watchers() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t length;
      while ((length = read(fds_[0], buffer, sizeof(buffer))) > 0) text_.append(buffer, length);
    });
  }
  ~Watchers() {
    CloseWriteEnd();
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    if (reader_.joinable()) reader_.join();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  Watchers(const Watchers&) = delete;
  Watchers& operator=(const Watchers&) = delete;

  bool Start(const fs::path& child, milliseconds life, std::chrono::microseconds poll,
             std::uint64_t full_mask) {
    const pid_t pid = Spawn({child.string(), "watch", std::to_string(life.count() * 1000),
                             std::to_string(poll.count()), std::to_string(full_mask)},
                            -1, fds_[1], -1);
    if (pid > 0) pids_.push_back(pid);
    return pid > 0;
  }

  // Waits for every helper to end; their reports, in milliseconds (infinite
  // for those never narrowed), sorted.
  std::vector<double> Finish() {
    CloseWriteEnd();
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    pids_.clear();
    reader_.join();
    std::vector<double> latencies;
    std::istringstream lines(text_);
    std::string word;
    while (lines >> word) {
      if (word == "narrowed") {
        long long ns = 0;
        lines >> ns;
        latencies.push_back(static_cast<double>(ns) / 1e6);
      } else {
        latencies.push_back(std::numeric_limits<double>::infinity());
      }
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
  }

 private:
  void CloseWriteEnd() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  std::vector<pid_t> pids_;
  std::thread reader_;
  std::string text_;
};

// Nearest rank: the smallest value that at least `share` of all are within.
double Percentile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void Report(benchmark::State& state, const std::vector<double>& latencies, std::size_t started) {
  const auto narrowed = std::count_if(latencies.begin(), latencies.end(),
                                      [](double ms) { return std::isfinite(ms); });
  state.counters["started"] = static_cast<double>(started);
  state.counters["narrowed"] = static_cast<double>(narrowed);
  state.counters["p50_ms"] = Percentile(latencies, 0.50);
  state.counters["p90_ms"] = Percentile(latencies, 0.90);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
}

// The part of the start line after the rule count: how the program learns
// of new processes.
std::string HowLabel(const CliRun& cli) {
  const std::string line = cli.StartLine();
  const std::size_t at = line.find("new processes: ");
  if (at == std::string::npos) return "polling only (no notice in the start line)";
  return line.substr(at, line.find(';', at) - at);
}

void BM_StartLatency(benchmark::State& state) {
  const auto processes = static_cast<int>(state.range(0));
  const milliseconds life(state.range(1));
  // Not a divisor of the period: the starts meet every phase of the cycle.
  const milliseconds interval(30);
  Workspace workspace;
  CliRun cli(workspace);
  if (!cli.ok()) {
    state.SkipWithError("tarrowin-cli run did not start");
    return;
  }
  std::this_thread::sleep_for(milliseconds(kNormalPeriodMs * 2));  // past the first pass
  const std::uint64_t full = OwnMask();
  for (auto _ : state) {
    Watchers watchers;
    int started = 0;
    for (int i = 0; i < processes; ++i) {
      if (watchers.Start(workspace.child(), life, std::chrono::microseconds(100), full)) ++started;
      std::this_thread::sleep_for(interval);
    }
    const std::vector<double> latencies = watchers.Finish();
    Report(state, latencies, static_cast<std::size_t>(started));
  }
  state.SetLabel(HowLabel(cli));
}

void BM_Burst(benchmark::State& state) {
  const auto processes = static_cast<int>(state.range(0));
  const milliseconds life(state.range(1));
  Workspace workspace;
  CliRun cli(workspace);
  if (!cli.ok()) {
    state.SkipWithError("tarrowin-cli run did not start");
    return;
  }
  std::this_thread::sleep_for(milliseconds(kNormalPeriodMs * 2));
  const std::uint64_t full = OwnMask();
  for (auto _ : state) {
    Watchers watchers;
    const std::int64_t cpu_before = CpuNs(cli.pid());
    const auto begin = Clock::now();
    int started = 0;
    for (int i = 0; i < processes; ++i) {
      if (watchers.Start(workspace.child(), life, std::chrono::milliseconds(5), full)) ++started;
    }
    const auto spawned = Clock::now();
    const std::vector<double> latencies = watchers.Finish();
    const std::int64_t cpu_after = CpuNs(cli.pid());
    Report(state, latencies, static_cast<std::size_t>(started));
    state.counters["spawn_ms"] = std::chrono::duration<double, std::milli>(spawned - begin).count();
    state.counters["cli_cpu_ms"] = static_cast<double>(cpu_after - cpu_before) / 1e6;
  }
  state.SetLabel(HowLabel(cli));
}

void BM_SteadyPass(benchmark::State& state) {
  const auto target = static_cast<int>(state.range(0));
  const std::chrono::seconds span(state.range(1));
  Workspace workspace;
  // Idle helpers under another name (no rule names them) up to the target.
  const fs::path idle = workspace.folder() / "tw-bench-idle";
  fs::copy_file(ThisFolder() / "cli_bench_child", idle);
  int hold[2];
  if (pipe2(hold, O_CLOEXEC) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  std::vector<pid_t> idlers;
  for (int count = RunningProcesses(); count < target; ++count) {
    const pid_t pid = Spawn({idle.string(), "idle"}, hold[0], -1, -1);
    if (pid > 0) idlers.push_back(pid);
  }
  close(hold[0]);
  {
    CliRun cli(workspace);
    if (!cli.ok()) {
      state.SkipWithError("tarrowin-cli run did not start");
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));  // past the first passes
      for (auto _ : state) {
        const std::int64_t before = CpuNs(cli.pid());
        const std::int64_t forks_before = ForksSoFar();
        std::this_thread::sleep_for(span);
        const std::int64_t used = CpuNs(cli.pid()) - before;
        state.counters["forks_per_s"] =
            static_cast<double>(ForksSoFar() - forks_before) / static_cast<double>(span.count());
        const double passes =
            static_cast<double>(std::chrono::milliseconds(span).count()) / kNormalPeriodMs;
        state.counters["processes"] = RunningProcesses();
        state.counters["cpu_us_per_pass"] = static_cast<double>(used) / 1e3 / passes;
        state.counters["cpu_ms_per_s"] = static_cast<double>(used) / 1e6 / span.count();
      }
      state.SetLabel(HowLabel(cli));
    }
  }
  close(hold[1]);
  for (const pid_t pid : idlers) waitpid(pid, nullptr, 0);
}

BENCHMARK(BM_StartLatency)
    ->ArgNames({"processes", "life_ms"})
    ->Args({100, 100})
    ->Args({100, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst)
    ->ArgNames({"processes", "life_ms"})
    ->Args({1000, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyPass)
    ->ArgNames({"processes", "seconds"})
    ->Args({200, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
