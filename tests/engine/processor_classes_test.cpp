// Processor classes from recorded machines: the ranks Windows reports, the
// sysfs trees of Linux machines (Intel hybrid, ARM big.LITTLE, uniform).
#include "engine/processor_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cpu_set_records.h"
#include "engine/processor_classes_sysfs.h"
#include "tests/engine/processor_set_print.h"
#include "tests/files/temp_dir.h"

namespace tarrowin {

// Found by GoogleTest through the type's namespace.
void PrintTo(const ProcessorClasses& classes, std::ostream* out) {
  *out << "{performance ";
  PrintTo(classes.Performance, out);
  *out << ", efficiency ";
  PrintTo(classes.Efficiency, out);
  *out << "}";
}

namespace {

namespace fs = std::filesystem;
using testing_files::TempDir;
using testing_files::WriteBytes;

ProcessorSet Set(std::initializer_list<int> processors) {
  ProcessorSet set;
  for (const int processor : processors) set.Add(processor);
  return set;
}

TEST(ClassesFromRanksTest, HighestRankIsPerformanceEveryOtherEfficiency) {
  struct Case {
    const char* machine;
    std::vector<ProcessorRank> ranks;
    ProcessorClasses classes;
  };
  const Case cases[] = {
      {"no processors", {}, {}},
      {"uniform", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}},
      {"uniform, rank not 0", {{0, 7}, {1, 7}}, {}},
      {"two classes", {{0, 1}, {1, 1}, {2, 0}, {3, 0}}, {0x3, 0xC}},
      // Three classes: only the fastest are performance cores.
      {"three classes", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, {0x30, 0xF}},
      {"listed out of order", {{3, 0}, {0, 5}, {2, 0}, {1, 5}}, {0x3, 0xC}},
      // Every processor of a large machine counts; those beyond the
      // capacity of a processor set are left out.
      {"efficiency above 31", {{0, 1}, {31, 1}, {32, 0}, {40, 0}}, {0x80000001u, 0x10100000000u}},
      {"performance above 63", {{0, 0}, {1, 1}, {64, 1}}, {Set({1, 64}), 0x1}},
      {"beyond the capacity", {{0, 1}, {ProcessorSet::kCapacity, 0}}, {}},
      {"negative processor", {{-1, 0}, {0, 1}, {1, 0}}, {0x1, 0x2}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassesFromRanks(c.ranks), c.classes) << c.machine;
}

// A record as GetSystemCpuSetInformation writes it: 32 bytes, little-endian.
std::vector<unsigned char> CpuSetRecord(int group, int index, int efficiency_class,
                                        std::uint32_t size = kCpuSetRecordSize,
                                        std::uint32_t type = kCpuSetInformationType) {
  std::vector<unsigned char> record(size >= 8 ? size : 8, 0);
  for (int i = 0; i < 4; ++i) {
    record[kCpuSetSizeOffset + i] = static_cast<unsigned char>(size >> (8 * i));
    record[kCpuSetTypeOffset + i] = static_cast<unsigned char>(type >> (8 * i));
  }
  if (record.size() > kCpuSetClassOffset) {
    record[8] = static_cast<unsigned char>(0x100 + group * 64 + index);  // Id, low byte
    record[kCpuSetGroupOffset] = static_cast<unsigned char>(group);
    record[kCpuSetGroupOffset + 1] = static_cast<unsigned char>(group >> 8);
    record[kCpuSetIndexOffset] = static_cast<unsigned char>(index);
    record[15] = static_cast<unsigned char>(index / 2);  // CoreIndex
    record[kCpuSetClassOffset] = static_cast<unsigned char>(efficiency_class);
  }
  return record;
}

std::vector<unsigned char> Join(const std::vector<std::vector<unsigned char>>& records) {
  std::vector<unsigned char> bytes;
  for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

TEST(CpuSetRecordsTest, ThreeClassMachine) {
  // Two performance processors (class 2), four middle ones (class 1) and
  // two efficiency ones (class 0).
  std::vector<std::vector<unsigned char>> records;
  const int classes[] = {2, 2, 1, 1, 1, 1, 0, 0};
  for (int processor = 0; processor < 8; ++processor) {
    records.push_back(CpuSetRecord(0, processor, classes[processor]));
  }
  const auto ranks = RanksFromCpuSetRecords(Join(records));
  ASSERT_EQ(ranks.size(), 8u);
  EXPECT_EQ(ranks[3].Processor, 3);
  EXPECT_EQ(ranks[3].Rank, 1u);
  EXPECT_EQ(ClassesFromRanks(ranks), (ProcessorClasses{0x03, 0xFC}));
}

TEST(CpuSetRecordsTest, WalksBySizeAndStopsAtBrokenRecords) {
  struct Case {
    const char* records;
    std::vector<unsigned char> bytes;
    std::vector<int> processors;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one", CpuSetRecord(0, 5, 1), {5}},
      {"a second group", Join({CpuSetRecord(0, 1, 0), CpuSetRecord(1, 2, 0)}), {1, 66}},
      // A later Windows may write longer records: the size says where the
      // next one starts.
      {"longer records", Join({CpuSetRecord(0, 0, 1, 48), CpuSetRecord(0, 1, 0, 48)}), {0, 1}},
      {"another type skipped",
       Join({CpuSetRecord(0, 0, 1), CpuSetRecord(0, 9, 1, 24, 7), CpuSetRecord(0, 1, 0)}),
       {0, 1}},
      {"size 0 ends the walk", Join({CpuSetRecord(0, 0, 1), CpuSetRecord(0, 1, 0, 0)}), {0}},
      {"shorter than its fields", Join({CpuSetRecord(0, 0, 1), CpuSetRecord(0, 1, 0, 16)}), {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> processors;
    for (const ProcessorRank& rank : RanksFromCpuSetRecords(c.bytes)) {
      processors.push_back(rank.Processor);
    }
    EXPECT_EQ(processors, c.processors) << c.records;
  }
  // A record that runs past the bytes written, and one cut inside its
  // header.
  const auto two = Join({CpuSetRecord(0, 0, 1), CpuSetRecord(0, 1, 0)});
  EXPECT_EQ(RanksFromCpuSetRecords(std::span(two).first(2 * kCpuSetRecordSize - 1)).size(), 1u);
  EXPECT_TRUE(RanksFromCpuSetRecords(std::span(two).first(6)).empty());
}

// A sysfs tree in a temporary folder.
class SysfsTree {
 public:
  const fs::path& root() const { return dir_.dir(); }

  void Write(const fs::path& relative, const std::string& text) {
    const fs::path path = root() / relative;
    fs::create_directories(path.parent_path());
    WriteBytes(path, text);
  }
  // Processor folders cpu0 ... cpuN-1, with a cpu_capacity file where a
  // text is given.
  void Processors(const std::vector<const char*>& capacities) {
    const fs::path cpu = fs::path("devices") / "system" / "cpu";
    fs::create_directories(root() / cpu / "cpufreq");
    fs::create_directories(root() / cpu / "cpuidle");
    Write(cpu / "online", "0-" + std::to_string(capacities.size() - 1) + "\n");
    for (std::size_t i = 0; i < capacities.size(); ++i) {
      const fs::path folder = cpu / ("cpu" + std::to_string(i));
      fs::create_directories(root() / folder);
      if (capacities[i] != nullptr) Write(folder / "cpu_capacity", capacities[i]);
    }
  }

 private:
  TempDir dir_;
};

TEST(SysfsProcessorClassesTest, IntelHybridCoreLists) {
  // A 12th-generation desktop part: 8 performance cores with two threads
  // each (0-15), 4 efficiency cores (16-19).
  SysfsTree sys;
  sys.Processors(std::vector<const char*>(20, nullptr));
  sys.Write("devices/cpu_core/cpus", "0-15\n");
  sys.Write("devices/cpu_atom/cpus", "16-19\n");
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0xFFFF, 0xF0000}));
}

TEST(SysfsProcessorClassesTest, IntelHybridWithEveryProcessorOfTheFirst32) {
  // A 14th-generation desktop part: 8 performance cores with two threads
  // (0-15), 16 efficiency cores (16-31); and a made-up larger one whose
  // efficiency cores lie beyond the first 64 processors.
  SysfsTree sys;
  sys.Write("devices/cpu_core/cpus", "0-15\n");
  sys.Write("devices/cpu_atom/cpus", "16-31\n");
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0xFFFF, 0xFFFF0000u}));
  sys.Write("devices/cpu_core/cpus", "0-63\n");
  sys.Write("devices/cpu_atom/cpus", "64-79\n");
  ProcessorSet efficiency;
  for (int processor = 64; processor < 80; ++processor) efficiency.Add(processor);
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()),
            (ProcessorClasses{~std::uint64_t{0}, efficiency}));
}

TEST(SysfsProcessorClassesTest, CoreListsWinOverCapacities) {
  SysfsTree sys;
  sys.Processors({"1024\n", "1024\n", "1024\n", "1024\n"});
  sys.Write("devices/cpu_core/cpus", "0-1\n");
  sys.Write("devices/cpu_atom/cpus", "2-3\n");
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0x3, 0xC}));
}

TEST(SysfsProcessorClassesTest, ArmBigLittleByCapacity) {
  // Four little cores, then two big ones.
  SysfsTree sys;
  sys.Processors({"485\n", "485\n", "485\n", "485\n", "1024\n", "1024\n"});
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0x30, 0x0F}));
}

TEST(SysfsProcessorClassesTest, ArmThreeClustersByCapacity) {
  // One prime core, four middle cores, three little cores: only the prime
  // core is a performance core.
  SysfsTree sys;
  sys.Processors({"325\n", "325\n", "325\n", "870\n", "870\n", "870\n", "870\n", "1024\n"});
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0x80, 0x7F}));
}

TEST(SysfsProcessorClassesTest, MachinesWithoutClasses) {
  struct Case {
    const char* machine;
    std::vector<const char*> capacities;  // nullptr: no cpu_capacity file
    const char* core;                     // nullptr: no such list
    const char* atom;
  };
  const std::vector<const char*> none(4, nullptr);
  const Case cases[] = {
      {"uniform x86, no capacities", none, nullptr, nullptr},
      {"uniform ARM", {"1024\n", "1024\n", "1024\n", "1024\n"}, nullptr, nullptr},
      {"a processor without capacity", {"512\n", "1024\n", nullptr, "1024\n"}, nullptr, nullptr},
      {"a capacity that is not a number", {"512\n", "big\n"}, nullptr, nullptr},
      {"an empty capacity", {"512\n", ""}, nullptr, nullptr},
      {"hybrid lists, all performance", none, "0-3\n", ""},
      {"only the core list", none, "0-1\n", nullptr},
      {"a list that is not a list", none, "0-1\n", "x\n"},
      {"the same processors twice", none, "0-1\n", "0-1\n"},
  };
  for (const Case& c : cases) {
    SysfsTree sys;
    sys.Processors(c.capacities);
    if (c.core != nullptr) sys.Write("devices/cpu_core/cpus", c.core);
    if (c.atom != nullptr) sys.Write("devices/cpu_atom/cpus", c.atom);
    EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), ProcessorClasses{}) << c.machine;
  }
  // Nothing there at all.
  SysfsTree empty;
  EXPECT_EQ(ReadSysfsProcessorClasses(empty.root() / "missing"), ProcessorClasses{});
}

TEST(SysfsProcessorClassesTest, EmptyListFallsBackToCapacities) {
  // A hybrid machine with its efficiency cores switched off in the firmware
  // may keep both lists; the capacities still tell the classes.
  SysfsTree sys;
  sys.Processors({"1024\n", "1024\n", "400\n", "400\n"});
  sys.Write("devices/cpu_core/cpus", "0-3\n");
  sys.Write("devices/cpu_atom/cpus", "\n");
  EXPECT_EQ(ReadSysfsProcessorClasses(sys.root()), (ProcessorClasses{0x3, 0xC}));
}

}  // namespace
}  // namespace tarrowin
