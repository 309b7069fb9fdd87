// A process for the start benchmarks of tarrowin-cli, copied under a name
// that a rule names. "watch": from its first instruction it watches its own
// affinity for its whole life and reports, on one line of standard output,
// whether and when it was narrowed. "idle": waits until standard input
// ends, so that passes have processes to look at.
//   cli_bench_child watch LIFE_US POLL_US FULL_MASK
//   cli_bench_child idle
// Linked statically, so that main is the program's first instruction for
// all that matters here.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace {

std::int64_t Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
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

void Pause(std::int64_t ns) {
  const timespec pause = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  nanosleep(&pause, nullptr);
}

// Writes "narrowed NS" (time from the start of main to the first look that
// saw a mask other than FULL_MASK) or "missed".
int Watch(std::int64_t life_ns, std::int64_t poll_ns, std::uint64_t full_mask) {
  const std::int64_t start = Now();
  std::int64_t narrowed_after = -1;
  for (;;) {
    const std::int64_t now = Now();
    if (OwnMask() != full_mask) {
      narrowed_after = now - start;
      break;
    }
    if (now - start >= life_ns) break;
    Pause(poll_ns);
  }
  char line[64];
  const int length = narrowed_after >= 0 ? snprintf(line, sizeof(line), "narrowed %lld\n",
                                                    static_cast<long long>(narrowed_after))
                                         : snprintf(line, sizeof(line), "missed\n");
  // One write of less than PIPE_BUF bytes: lines of many children never mix.
  if (write(1, line, static_cast<size_t>(length)) != length) return 1;
  const std::int64_t rest = life_ns - (Now() - start);
  if (rest > 0) Pause(rest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "idle") == 0) {
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "watch") == 0) {
    return Watch(strtoll(argv[2], nullptr, 10) * 1000, strtoll(argv[3], nullptr, 10) * 1000,
                 strtoull(argv[4], nullptr, 0));
  }
  fputs("usage: cli_bench_child watch LIFE_US POLL_US FULL_MASK | idle\n", stderr);
  return 2;
}
