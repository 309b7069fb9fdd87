// tarrowin-cli on POSIX: SIGINT and SIGTERM stop the worker, SIGHUP reloads
// its settings. The three are blocked in every thread and taken by sigwait,
// so no handler runs in the middle of a pass. SIGPIPE is ignored: a reader
// who goes away is a write that fails, which ends the worker as any other
// failure to write does.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "tools/cli/cli_system.h"

namespace tarrowin {
namespace {

// The thread that waits for the requests.
pthread_t g_waiter;

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

ProcessId CurrentProcessId() { return static_cast<ProcessId>(getpid()); }

CControlRequests::CControlRequests() {
  const sigset_t set = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  g_waiter = pthread_self();
}

// The signals stay blocked: one that arrives while the process ends must
// not end it another way.
CControlRequests::~CControlRequests() = default;

ControlRequest CControlRequests::Wait() {
  const sigset_t set = ControlSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGHUP) return ControlRequest::kReload;
    return ControlRequest::kStop;
  }
}

// Sent to the waiting thread alone, so that nothing else sees it.
void CControlRequests::RequestStop() { pthread_kill(g_waiter, SIGTERM); }

std::u16string_view CControlRequests::Help() {
  return u"SIGHUP reloads the file, Ctrl+C, SIGINT or SIGTERM stops";
}

}  // namespace tarrowin
