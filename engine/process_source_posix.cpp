// The system's processes on Linux: /proc for the process list and the
// executable paths, sched_getaffinity and sched_setaffinity for the masks.
// The kernel keeps an affinity per thread, so a process is treated as the
// Win32 calls treat one: its mask is the union of its threads' masks, and
// setting it puts every thread inside. The system mask of a process is the
// set of processors it may be given: its cpuset, where that can be read,
// else the processors this process may use (what its container or cpuset
// grants); what a change puts in force is read back.
// Processes that cannot be read or changed (kernel threads, other users'
// processes) are skipped quietly. A program whose file was deleted while it
// runs keeps its path. A process's /proc folder is held open
// from the reading of its path to the setting of its mask: the kernel ties
// an open folder to the process it was opened for, so that a later process
// given the same id is never read or narrowed in its place.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cgroup_cpuset.h"
#include "engine/cpu_list.h"
#include "engine/name_compare.h"
#include "engine/proc_stat.h"
#include "engine/process_source.h"
#include "settings/utf8_strict.h"

namespace tarrowin {
namespace {

// Walks of a process's threads that SetMask makes at most: every walk puts
// the threads it finds outside the mask inside, until one finds none. More
// than two are needed only while threads come and go during the walks (a
// new thread inherits the mask of the thread that starts it, which may not
// be set yet) or widen themselves again.
constexpr int kMaxThreadWalks = 16;

// Longer link targets cannot fit in a path buffer of 2048 UTF-16 units.
constexpr std::size_t kLinkBytes = 8192;

// Bounds of the files read whole: a mount table, and a process's group
// file or a cpuset's processor list.
constexpr std::size_t kMaxMountTable = std::size_t{1} << 20;
constexpr std::size_t kMaxGroupFile = std::size_t{64} << 10;

class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(DIR* dir) : dir_(dir) {}
  ~DirHandle() { reset(); }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }
  void reset(DIR* dir = nullptr) {
    if (dir_ != nullptr) closedir(dir_);
    dir_ = dir;
  }

 private:
  DIR* dir_ = nullptr;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A /proc entry name that is a process or thread id.
bool ParseProcessId(const char* name, ProcessId* id) {
  if (*name == 0) return false;
  std::uint64_t value = 0;
  for (const char* p = name; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
  }
  *id = static_cast<ProcessId>(value);
  return true;
}

static_assert(ProcessorSet::kCapacity == CPU_SETSIZE, "a kernel CPU set fits a processor set");

ProcessorSet SetOf(const cpu_set_t& kernel_set) {
  ProcessorSet processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &kernel_set)) processors.Add(cpu);
  }
  return processors;
}

cpu_set_t KernelSetOf(const ProcessorSet& processors) {
  cpu_set_t kernel_set;
  CPU_ZERO(&kernel_set);
  for (int cpu = processors.Next(0); cpu >= 0; cpu = processors.Next(cpu + 1)) {
    CPU_SET(cpu, &kernel_set);
  }
  return kernel_set;
}

// Whether the kernel set allows a processor that `processors` does not.
bool Outside(const cpu_set_t& kernel_set, const ProcessorSet& processors) {
  return !processors.Contains(SetOf(kernel_set));
}

// The processors online, for a process that cannot read its own affinity.
ProcessorSet OnlineProcessors() {
  const FileDescriptor file(open("/sys/devices/system/cpu/online", O_RDONLY | O_CLOEXEC));
  if (file.get() >= 0) {
    char text[4096];
    const ssize_t length = read(file.get(), text, sizeof(text));
    if (length > 0 && static_cast<std::size_t>(length) < sizeof(text)) {
      if (const auto online = ParseCpuList({text, static_cast<std::size_t>(length)})) {
        return *online;
      }
    }
  }
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  ProcessorSet processors;
  for (long cpu = 0; cpu < (count > 0 ? count : 1); ++cpu) processors.Add(static_cast<int>(cpu));
  return processors;
}

// The processors the calling thread may use: the processors this process
// has to give.
ProcessorSet AllowedProcessors() {
  cpu_set_t kernel_set;
  CPU_ZERO(&kernel_set);
  if (sched_getaffinity(0, sizeof(kernel_set), &kernel_set) == 0) {
    if (const ProcessorSet allowed = SetOf(kernel_set); !allowed.Empty()) return allowed;
  }
  return OnlineProcessors();
}

// The text of a small file at `path` (relative to folder `at`); empty when
// it cannot be read or is longer than `limit`.
std::string ReadText(int at, const char* path, std::size_t limit) {
  const FileDescriptor file(openat(at, path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return {};
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t length = read(file.get(), chunk, sizeof(chunk));
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return {};
    if (length == 0) return text;
    if (text.size() + static_cast<std::size_t>(length) > limit) return {};
    text.append(chunk, static_cast<std::size_t>(length));
  }
}

// What the kernel appends to the link of a program whose file was deleted
// (replaced by an upgrade, say) while it runs.
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Whether `link`, the exe link of the process of a /proc folder, carries the
// suffix of a deleted program: only when the file it runs truly has no link
// left, so that a file that is really named "x (deleted)" keeps its name.
bool ProgramWasDeleted(int folder, std::string_view link) {
  if (!link.ends_with(kDeletedSuffix)) return false;
  struct stat program {};
  return fstatat(folder, "exe", &program, 0) == 0 && program.st_nlink == 0;
}

// A process's /proc folder; -1 when the process has ended.
int OpenProcessFolder(ProcessId pid) {
  char path[32];
  std::snprintf(path, sizeof(path), "/proc/%u", pid);
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// When the process of a /proc folder started; 0 when that cannot be read
// (it has ended).
std::uint64_t StartTimeOf(int folder) {
  const FileDescriptor file(openat(folder, "stat", O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return 0;
  char text[1024];
  const ssize_t length = read(file.get(), text, sizeof(text));
  if (length <= 0) return 0;
  return ParseStartTime({text, static_cast<std::size_t>(length)}).value_or(0);
}

// Opens the thread list of the process of a /proc folder; closed when the
// value goes. Empty once the process has ended.
DirHandle OpenTasks(int folder) {
  const int tasks = openat(folder, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return DirHandle();
  DIR* dir = fdopendir(tasks);
  if (dir == nullptr) close(tasks);
  return DirHandle(dir);
}

// The next thread of a list; 0 after the last one.
int NextThread(const DirHandle& tasks, pid_t* thread) {
  while (const dirent* entry = readdir(tasks.get())) {
    ProcessId id = 0;
    if (ParseProcessId(entry->d_name, &id)) {
      *thread = static_cast<pid_t>(id);
      return 1;
    }
  }
  return 0;
}

// What one walk over a process's threads found and did.
struct ThreadWalk {
  int threads = 0;  // threads whose affinity could be read
  int outside = 0;  // of them, those allowed a processor outside the mask
  // Threads that ended while the walk looked at them: each may have started
  // a thread after the list was read, with its own, possibly wider, mask.
  int vanished = 0;
  bool refused = false;  // a thread that this process may not change
  // The processors the threads may use, as the walk read them: for those
  // it found inside the mask, what is in force (the kernel keeps a thread
  // within its cpuset, whatever it is asked).
  ProcessorSet allowed;
};

ThreadWalk NarrowThreads(int folder, const ProcessorSet& mask) {
  ThreadWalk walk;
  const cpu_set_t wanted = KernelSetOf(mask);
  const DirHandle tasks = OpenTasks(folder);
  if (tasks.get() == nullptr) return walk;
  pid_t thread = 0;
  while (NextThread(tasks, &thread)) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(thread, sizeof(set), &set) != 0) {
      ++walk.vanished;
      continue;
    }
    ++walk.threads;
    walk.allowed |= SetOf(set);
    if (!Outside(set, mask)) continue;
    ++walk.outside;
    if (sched_setaffinity(thread, sizeof(wanted), &wanted) != 0) {
      if (errno == ESRCH) {
        ++walk.vanished;
      } else {
        walk.refused = true;
      }
    }
  }
  return walk;
}

class CPosixProcessSource final : public IProcessSource {
 public:
  int TakeSnapshot() override {
    proc_.reset(opendir("/proc"));
    system_mask_ = AllowedProcessors();
    mounts_read_ = false;
    return proc_.get() != nullptr ? 1 : 0;
  }

  int NextProcess(ProcessId* id) override {
    if (proc_.get() == nullptr) return 0;
    while (const dirent* entry = readdir(proc_.get())) {
      if (ParseProcessId(entry->d_name, id)) return 1;
    }
    return 0;
  }

  // Unknown: exec runs another program under the same id and start time
  // (a child between fork and exec, a wrapper script that execs the real
  // program), so a kept path could be wrong. Reading the link is one system
  // call, no dearer than reading a start time would be.
  std::uint64_t StartTime() override { return 0; }

  void CloseSnapshot() override {
    proc_.reset();
    held_.reset();
  }

  // A path that is not well-formed UTF-8, or that does not fit the buffer
  // with its terminator, is not read at all: a cut or patched path could
  // match a rule meant for another program. The process stays held for
  // OpenAffinity.
  std::size_t ReadPath(ProcessIdentity& process, char16_t* path, std::size_t capacity) override {
    if (capacity == 0) return 0;
    path[0] = 0;
    if (!Hold(process)) return 0;
    char target[kLinkBytes];
    const ssize_t length = readlinkat(held_.get(), "exe", target, sizeof(target));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(target)) return 0;
    std::string_view link(target, static_cast<std::size_t>(length));
    if (ProgramWasDeleted(held_.get(), link)) link.remove_suffix(kDeletedSuffix.size());
    return DecodeUtf8Exactly(link, path, capacity).value_or(0);
  }

  // The start time is read here, for the processes a rule names, rather
  // than with every path: reading it costs more than the path itself.
  int OpenAffinity(ProcessIdentity& process) override {
    open_ = false;
    const bool held = held_.get() >= 0 && held_id_ == process.Id &&
                      (process.StartTime == 0 || process.StartTime == HeldStart());
    if (!held && !Hold(process)) return 0;
    ProcessorSet mask;
    int threads = 0;
    if (const DirHandle tasks = OpenTasks(held_.get()); tasks.get() != nullptr) {
      pid_t thread = 0;
      while (NextThread(tasks, &thread)) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(thread, sizeof(set), &set) != 0) continue;
        mask |= SetOf(set);
        ++threads;
      }
    }
    if (threads == 0) return 0;  // ended, or not a process whose threads can be seen
    process.StartTime = HeldStart();
    open_ = true;
    process_mask_ = mask;
    process_system_ = CpusetOf(held_.get());
    return 1;
  }

  MaskRead ReadMasks(ProcessMasks* masks) override {
    if (!open_) return MaskRead::kUnreadable;
    masks->Process = process_mask_;
    masks->System = process_system_;
    return MaskRead::kRead;
  }

  // Walks the threads until a walk finds none outside the mask and none
  // ending under its eyes. Success means that the last walk found every
  // thread it could read inside the mask, and what they may use is in
  // force; a thread that escaped it leaves the process wider than the mask,
  // and the next pass narrows it again.
  int SetMask(const ProcessorSet& mask, ProcessorSet* in_force) override {
    if (!open_ || mask.Empty()) return 0;
    ThreadWalk walk;
    for (int round = 0; round < kMaxThreadWalks; ++round) {
      walk = NarrowThreads(held_.get(), mask);
      if (walk.refused || walk.threads + walk.vanished == 0) return 0;
      if (walk.outside == 0 && walk.vanished == 0) break;
    }
    if (walk.outside != 0) return 0;
    *in_force = walk.allowed;
    return 1;
  }

  void CloseAffinity() override { open_ = false; }

  bool SameName(const char16_t* a, const char16_t* b) override { return EqualNoCase(a, b); }

  void FoldNameCase(std::u16string& text) override {
    for (char16_t& c : text) c = FoldCase(c);
  }

 private:
  // Holds the /proc folder of the process `process` names; false when it
  // has ended, or when its id names a process of another start time.
  bool Hold(const ProcessIdentity& process) {
    held_.reset(OpenProcessFolder(process.Id));
    held_id_ = process.Id;
    held_start_ = 0;
    if (held_.get() < 0) return false;
    if (process.StartTime != 0 && HeldStart() != process.StartTime) {
      held_.reset();
      return false;
    }
    return true;
  }

  // When the held process started, read once; 0 once it has ended.
  std::uint64_t HeldStart() {
    if (held_start_ == 0 && held_.get() >= 0) held_start_ = StartTimeOf(held_.get());
    return held_start_;
  }

  // The processors of the cpuset of the process of a /proc folder, where
  // they can be read; else those this process may use, as its container
  // or cpuset grants them.
  ProcessorSet CpusetOf(int folder) {
    if (!mounts_read_) {
      mounts_ = ParseCpusetMounts(ReadText(AT_FDCWD, "/proc/self/mountinfo", kMaxMountTable));
      mounts_read_ = true;
    }
    const std::string group = ReadText(folder, "cgroup", kMaxGroupFile);
    for (const std::string& file : CpusetFiles(group, mounts_)) {
      const std::string cpus = ReadText(AT_FDCWD, file.c_str(), kMaxGroupFile);
      if (cpus.empty()) continue;  // no cpuset here: the group above
      const auto processors = ParseCpuList(cpus);
      if (processors && !processors->Empty()) return *processors;
      break;
    }
    return system_mask_;
  }

  DirHandle proc_;
  ProcessorSet system_mask_ = AllowedProcessors();
  // The cpuset hierarchies, read once a snapshot for the first process
  // opened.
  std::vector<CgroupMount> mounts_;
  bool mounts_read_ = false;
  // The process read or opened last: its /proc folder, and its start time
  // once read.
  FileDescriptor held_;
  ProcessId held_id_ = 0;
  std::uint64_t held_start_ = 0;
  bool open_ = false;
  ProcessorSet process_mask_;
  ProcessorSet process_system_;
};

}  // namespace

std::unique_ptr<IProcessSource> MakeSystemProcessSource() {
  return std::make_unique<CPosixProcessSource>();
}

}  // namespace tarrowin
