// Where Linux keeps the processors a process may be given: the cpuset of its
// control group, found through the mount table (/proc/self/mountinfo) and
// the process's own group file (/proc/PID/cgroup), for the cgroup v1 cpuset
// hierarchy and for cgroup v2. Portable text handling: the process source
// reads the files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarrowin {

// A mounted control-group hierarchy that holds cpusets.
struct CgroupMount {
  std::string Root;      // the group the mount shows at its mount point
  std::string Point;     // where it is mounted
  bool Unified = false;  // cgroup v2; else a v1 hierarchy with the cpuset controller
};

// The cpuset hierarchies of a mount table, in its order.
std::vector<CgroupMount> ParseCpusetMounts(std::string_view mountinfo);

// The files that may hold the processors a process may use, most specific
// first: for a process in a v1 cpuset group, that group's
// cpuset.effective_cpus; else, in cgroup v2, cpuset.cpus.effective of its
// group and then of each group above it up to the mount's root (a group
// without the cpuset controller has no such file). Empty when the group
// file names no group under a mount (another namespace's, say).
std::vector<std::string> CpusetFiles(std::string_view cgroup_file,
                                     const std::vector<CgroupMount>& mounts);

}  // namespace tarrowin
