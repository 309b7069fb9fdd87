// Processes whose paths could not be read, kept by identity for a while: a
// process that keeps refusing (a protected process, another user's) is not
// opened again in every pass, since on a machine that audits access to
// processes every opening is an entry in its log. Portable, so that the
// holding is tested everywhere; the Win32 source uses it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "engine/process_source.h"

namespace tarrowin {

class CUnreadablePaths {
 public:
  // How long a failure is kept, in milliseconds: long beside a pass, short
  // beside the life of a program whose rights change.
  static constexpr std::uint64_t kHoldMs = 30000;

  // Whether reading the path of `process` failed less than kHoldMs before
  // `now` (milliseconds of a steady clock).
  bool Holds(const ProcessIdentity& process, std::uint64_t now) const {
    const auto found = failed_.find(Key(process));
    return found != failed_.end() && now - found->second < kHoldMs;
  }

  // Keeps the failure to read the path of `process` at `now`; only for a
  // process whose start time is known, since without it a later process of
  // the id could not be told apart.
  void Keep(const ProcessIdentity& process, std::uint64_t now) {
    if (process.StartTime != 0) failed_[Key(process)] = now;
  }

  // Forgets the failures kept for kHoldMs: of processes that have ended,
  // or to be tried again.
  void Prune(std::uint64_t now) {
    std::erase_if(failed_, [now](const auto& item) { return now - item.second >= kHoldMs; });
  }

  std::size_t size() const { return failed_.size(); }

 private:
  static std::pair<ProcessId, std::uint64_t> Key(const ProcessIdentity& process) {
    return {process.Id, process.StartTime};
  }

  std::map<std::pair<ProcessId, std::uint64_t>, std::uint64_t> failed_;
};

}  // namespace tarrowin
