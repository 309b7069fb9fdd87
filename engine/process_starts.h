// How the engine hears of processes as they start, so that it can apply its
// rules to them at once instead of at the next pass: a listener of the
// system's own notices (process_starts_posix.cpp: the Linux process
// connector; process_starts_win32.cpp: a real-time trace session of the
// kernel's process provider) or, in tests, a scripted one. Without one the
// engine learns of new processes from its passes alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/process_source.h"

namespace tarrowin {

enum class NoticeKind : std::uint8_t {
  // The process has just started, or (Linux) has just executed another
  // program: the rules are to be applied to it.
  kStarted,
  // The id now names a new process that still runs its creator's program
  // (a Linux fork): what was known of an earlier process of that id is
  // stale, but no rule has anything new to judge.
  kCreated,
};

struct ProcessNotice {
  ProcessId Id = 0;
  // When the process started, in the units of IProcessSource::StartTime;
  // 0 when the notice does not tell.
  std::uint64_t StartTime = 0;
  NoticeKind Kind = NoticeKind::kStarted;
};

// Where a listener delivers notices, from a thread of the listener's own.
// Every call returns quickly.
class IProcessNoticeSink {
 public:
  virtual void Notice(const ProcessNotice& notice) = 0;
  // Some notices were lost (a full buffer, a failed receive); more follow.
  virtual void Lost() = 0;
  // No notice will follow: listening has ended by itself (the system ended
  // it, or receiving keeps failing).
  virtual void Ended() = 0;

 protected:
  ~IProcessNoticeSink() = default;
};

class IProcessStarts {
 public:
  virtual ~IProcessStarts() = default;

  // Starts listening: every process that starts from now on is told to
  // `sink` until Stop. False when the system will not tell; `why` then says
  // why, in a few words for a person, without a semicolon or parentheses.
  virtual bool Start(IProcessNoticeSink& sink, std::u16string& why) = 0;
  // Ends listening: the sink is not called once Stop returns. Never waits
  // long: a listener that does not end in time is left to end alone.
  virtual void Stop() = 0;
  // How the system tells, for a person: "process connector".
  virtual std::u16string_view Name() const = 0;
  // True when, while no notice is lost, every process that takes over an
  // id arrives as a notice (kStarted or kCreated): the engine may then keep
  // what it read of a process whose start time the process source cannot
  // tell, until a notice for its id.
  virtual bool TellsEveryNewId() const = 0;
};

// The running system's notices.
std::unique_ptr<IProcessStarts> MakeSystemProcessStarts();

}  // namespace tarrowin
