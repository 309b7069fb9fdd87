// Mount table and group file parsing for cpusets.
#include "engine/cgroup_cpuset.h"

#include <algorithm>

namespace tarrowin {
namespace {

// The next line of `text` (without its line end), taken off the front.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

// The next space-separated field of `line`, taken off the front.
std::string_view TakeField(std::string_view& line) {
  const std::size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
  return field;
}

// Mount table fields write a space, tab, line end or backslash as \ and
// three octal digits.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Whether a comma-separated list holds `item`.
bool ListHolds(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t end = list.find(',');
    if (list.substr(0, end) == item) return true;
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return false;
}

// The part of group `path` below a mount's root; false when it is not under
// it (a group outside this process's cgroup namespace reads as "/..").
bool BelowRoot(std::string_view path, std::string_view root, std::string_view& below) {
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t end = rest.find('/');
    if (rest.substr(0, end) == "..") return false;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (root == "/") {
    below = path == "/" ? std::string_view() : path;
    return path.starts_with('/');
  }
  if (!path.starts_with(root)) return false;
  below = path.substr(root.size());
  return below.empty() || below.starts_with('/');
}

}  // namespace

std::vector<CgroupMount> ParseCpusetMounts(std::string_view mountinfo) {
  std::vector<CgroupMount> mounts;
  while (!mountinfo.empty()) {
    std::string_view line = TakeLine(mountinfo);
    // id, parent id, device, root, mount point, options, optional fields up
    // to "-", then the file system type, the source and its options.
    for (int field = 0; field < 3; ++field) TakeField(line);
    const std::string_view root = TakeField(line);
    const std::string_view point = TakeField(line);
    const std::size_t separator = line.find(" - ");
    if (root.empty() || point.empty() || separator == std::string_view::npos) continue;
    line.remove_prefix(separator + 3);
    const std::string_view type = TakeField(line);
    TakeField(line);  // the source
    const std::string_view options = TakeField(line);
    const bool unified = type == "cgroup2";
    if (!unified && !(type == "cgroup" && ListHolds(options, "cpuset"))) continue;
    mounts.push_back({Unescape(root), Unescape(point), unified});
  }
  return mounts;
}

std::vector<std::string> CpusetFiles(std::string_view cgroup_file,
                                     const std::vector<CgroupMount>& mounts) {
  std::string_view v1_path, v2_path;
  bool v1 = false, v2 = false;
  while (!cgroup_file.empty()) {
    const std::string_view line = TakeLine(cgroup_file);
    // hierarchy id : controllers : group path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (ListHolds(controllers, "cpuset")) {
      v1 = true;
      v1_path = path;
    } else if (line.substr(0, first) == "0" && controllers.empty()) {
      v2 = true;
      v2_path = path;
    }
  }
  std::vector<std::string> files;
  for (const CgroupMount& mount : mounts) {
    std::string_view below;
    if (v1 && !mount.Unified && BelowRoot(v1_path, mount.Root, below)) {
      files.push_back(mount.Point + std::string(below) + "/cpuset.effective_cpus");
      return files;
    }
  }
  if (v1 || !v2) return files;
  for (const CgroupMount& mount : mounts) {
    std::string_view below;
    if (!mount.Unified || !BelowRoot(v2_path, mount.Root, below)) continue;
    for (;;) {
      files.push_back(mount.Point + std::string(below) + "/cpuset.cpus.effective");
      if (below.empty()) break;
      below = below.substr(0, below.rfind('/'));
    }
    break;
  }
  return files;
}

}  // namespace tarrowin
