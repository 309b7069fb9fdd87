// Processor classes from sysfs: the hybrid core lists, else the capacities.
#include "engine/processor_classes_sysfs.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cpu_list.h"

namespace tarrowin {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are one short line; a list of every processor of the
// largest machines stays far below this.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
// More processor folders than any machine has: the walk ends there.
constexpr int kMaxProcessors = 8192;

std::optional<std::string> ReadSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  const auto length = static_cast<std::size_t>(in.gcount());
  if (length > kMaxFileBytes) return std::nullopt;
  text.resize(length);
  return text;
}

std::optional<ProcessorSet> ReadCpuListFile(const fs::path& path) {
  const auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  return ParseCpuList(*text);
}

// "cpu12" -> 12; nothing for other names ("cpufreq", "cpuidle").
std::optional<int> ProcessorOfFolder(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return std::nullopt;
  int processor = 0;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, processor);
  if (error != std::errc() || end != last || processor < 0) return std::nullopt;
  return processor;
}

// A decimal number on one line, as sysfs writes it.
std::optional<std::uint32_t> ParseCapacity(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::uint32_t value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

ProcessorClasses FromCoreLists(const fs::path& devices) {
  const auto core = ReadCpuListFile(devices / "cpu_core" / "cpus");
  const auto atom = ReadCpuListFile(devices / "cpu_atom" / "cpus");
  if (!core || !atom) return {};
  const ProcessorClasses classes{*core, *atom & ~*core};
  return classes.Known() ? classes : ProcessorClasses{};
}

// Every processor must have a capacity: classes made from some of them
// would leave the others out of both.
ProcessorClasses FromCapacities(const fs::path& processors) {
  std::error_code error;
  fs::directory_iterator entry(processors, error);
  if (error) return {};
  std::vector<ProcessorRank> ranks;
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error || ranks.size() >= kMaxProcessors) return {};
    const auto processor = ProcessorOfFolder(entry->path().filename().string());
    if (!processor) continue;
    const auto text = ReadSmallFile(entry->path() / "cpu_capacity");
    const auto capacity = text ? ParseCapacity(*text) : std::nullopt;
    if (!capacity) return {};
    ranks.push_back({*processor, *capacity});
  }
  return ClassesFromRanks(ranks);
}

}  // namespace

ProcessorClasses ReadSysfsProcessorClasses(const fs::path& root) {
  const fs::path devices = root / "devices";
  const ProcessorClasses hybrid = FromCoreLists(devices);
  if (hybrid.Known()) return hybrid;
  return FromCapacities(devices / "system" / "cpu");
}

}  // namespace tarrowin
