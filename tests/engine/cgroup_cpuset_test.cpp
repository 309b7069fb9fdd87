// Finding a process's cpuset file from recorded mount tables and group
// files: the cgroup v1 cpuset hierarchy (as on this machine), cgroup v2 (as
// on Debian 12) with the groups above, containers whose mounts show a group
// as their root, and groups outside the namespace.
#include "engine/cgroup_cpuset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarrowin {
namespace {

using Files = std::vector<std::string>;

constexpr std::string_view kHybrid =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "41 32 0:38 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,name=systemd\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

constexpr std::string_view kUnified =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

TEST(CgroupCpusetTest, FindsTheCpusetHierarchies) {
  const auto hybrid = ParseCpusetMounts(kHybrid);
  ASSERT_EQ(hybrid.size(), 2u);
  EXPECT_EQ(hybrid[0].Point, "/sys/fs/cgroup/cpuset");
  EXPECT_FALSE(hybrid[0].Unified);
  EXPECT_EQ(hybrid[1].Point, "/sys/fs/cgroup/unified");
  EXPECT_TRUE(hybrid[1].Unified);
  // Escaped spaces, a v1 hierarchy of several controllers, a broken line.
  const auto odd = ParseCpusetMounts(
      "50 1 0:40 /a\\040b /mnt/cg\\040set rw - cgroup none rw,cpu,cpuset\n"
      "51 1 0:41 / /mnt/x rw\n");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].Root, "/a b");
  EXPECT_EQ(odd[0].Point, "/mnt/cg set");
  EXPECT_TRUE(ParseCpusetMounts("").empty());
}

TEST(CgroupCpusetTest, NamesTheFilesOfTheProcesssGroup) {
  const auto hybrid = ParseCpusetMounts(kHybrid);
  const auto unified = ParseCpusetMounts(kUnified);
  const auto container_v1 = ParseCpusetMounts(
      "70 60 0:32 /docker/abc /sys/fs/cgroup/cpuset ro - cgroup cgroup rw,cpuset\n");
  const struct {
    const char* name;
    const std::vector<CgroupMount>& mounts;
    std::string_view cgroup;
    Files files;
  } cases[] = {
      {"HybridRoot",
       hybrid,
       "9:name=systemd:/\n3:cpuset:/\n0::/\n",
       {"/sys/fs/cgroup/cpuset/cpuset.effective_cpus"}},
      {"HybridGroup",
       hybrid,
       "3:cpuset:/tw/a\n0::/user.slice\n",
       {"/sys/fs/cgroup/cpuset/tw/a/cpuset.effective_cpus"}},
      {"UnifiedService",
       unified,
       "0::/system.slice/tarrowin.service\n",
       {"/sys/fs/cgroup/system.slice/tarrowin.service/cpuset.cpus.effective",
        "/sys/fs/cgroup/system.slice/cpuset.cpus.effective",
        "/sys/fs/cgroup/cpuset.cpus.effective"}},
      {"UnifiedRoot", unified, "0::/\n", {"/sys/fs/cgroup/cpuset.cpus.effective"}},
      {"ContainerV1",
       container_v1,
       "5:cpuset:/docker/abc\n",
       {"/sys/fs/cgroup/cpuset/cpuset.effective_cpus"}},
      {"ContainerV1Below",
       container_v1,
       "5:cpuset:/docker/abc/job\n",
       {"/sys/fs/cgroup/cpuset/job/cpuset.effective_cpus"}},
      // Not under any mount's root: no file.
      {"OtherContainer", container_v1, "5:cpuset:/docker/abcd\n", {}},
      {"OutsideTheNamespace", unified, "0::/../other.slice\n", {}},
      {"NoGroupFile", unified, "", {}},
      {"NoCpusetMount", std::vector<CgroupMount>{}, "3:cpuset:/\n0::/\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CpusetFiles(c.cgroup, c.mounts), c.files) << c.name;
}

}  // namespace
}  // namespace tarrowin
